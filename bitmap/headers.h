// The one reader of bitmap headers: every kind that Windows and OS/2 write,
// read once from the first bytes of a file, and every question the tools ask
// of them answered from what it read.
//
//   offset  0  14 bytes  file header  "BM", file size, 2 reserved, pixel-data offset
//   offset 14  12 bytes  OS/2 1.x: 16-bit width and height, planes, bit count;
//                        palette entries of 3 bytes (blue, green, red)
//           or 16/64     OS/2 2.x: as Windows' first 16 or 40 bytes; compression 3
//                        is Huffman 1D there and 4 is RLE24
//           or 40..124   Windows: 40, 52 (red, green, blue masks), 56 (and alpha),
//                        108 (V4) or 124 (V5); palette entries of 4 bytes
//   then                 the masks of a 40-byte header with BI_BITFIELDS (3 of
//                        them) or BI_ALPHABITFIELDS (4), then the palette
//   offset bfOffBits     rows bottom-up (top-down for a negative height), each
//                        padded to four bytes; RLE8, RLE4 or (OS/2) RLE24 codes;
//                        OS/2's Huffman 1D codes; or a whole PNG or JPEG picture
//
// The converter and the preview take the info header as the 40-byte Windows
// header lays its bytes out, whatever its size says (BitmapHeaders::info);
// the export reads each header by its own size (BitmapHeaders::fields).
//
// Who asks what:
//   classifySource, isWholePicture   the converter's 24-bit check (bitmap/bitmap.h)
//   judgePlainRows                   the export: rows streamed as stored
//   readBitmapFormat                 the export: every kind, decoded whole
//   bitmapBitCount                   whether an existing output is a picture
//   the preview's judge              a converted file (preview/preview.h)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace bmp565 {

// At most this many pixels of a picture are held in memory, 1 GiB at four
// bytes each; a larger picture is refused before anything is allocated.
constexpr std::uint64_t kPictureLimit = std::uint64_t{1} << 28;

// Why a picture of `width` x `height` pixels is not held; empty when it is.
std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height);

// Enough of a file to read any header it may have: the file header, the
// longest info header, and masks after it.
constexpr std::size_t kBitmapHeadBytes = 14 + 124 + 12;

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;

// A size of info header that is taken.
struct InfoHeaderKind {
    std::uint32_t size;
    bool windows;      // Windows' own: rows of 24 and 32 bits may be streamed
    bool os2Version2;  // compression 3 is Huffman 1D, 4 is RLE24
};

// The kind of an info header of `size` bytes; null for a size not taken.
const InfoHeaderKind* infoHeaderKind(std::uint32_t size);

// The fields of every kind of info header, in Windows' terms.
struct InfoFields {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
};

// What the first bytes of a file hold, before any judgement. Bytes beyond
// `count` read as zero.
struct BitmapHeaders {
    std::size_t count = 0;
    bool signature = false;  // "BM"
    _bitmapFileHeader file{};
    _bitmapInfoHeader info{};  // the bytes at offset 14 as the 40-byte header lays them out
    const InfoHeaderKind* kind = nullptr;  // null: a size not taken
    bool complete = false;  // the info header of that size is within `count`
    InfoFields fields;      // read by the header's own size, where it is taken
};

BitmapHeaders readBitmapHeaders(const std::uint8_t* bytes, std::size_t count);

// The bits per pixel that a bitmap's info header gives at offset 28; 0 where
// the bytes end before it.
unsigned bitmapBitCount(const std::uint8_t* head, std::size_t count);

// --- rows streamed as they are stored ---

// The rows of a plain 24- or 32-bit bitmap in its file: blue, green, red
// (and at 32 bits a fourth byte that is no alpha), each row padded to four
// bytes.
struct PlainRows {
    std::uint32_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    unsigned bytesPerPixel = 3;
    std::uint64_t dataOffset = 0;
    std::uint64_t rowBytes = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

// Whether a bitmap is read as a stream of its rows, never held whole: a
// Windows header with 24 or 32 bits of BI_RGB, or of BI_BITFIELDS with the
// masks of blue, green and red bytes and no alpha mask. Of BI_RGB rows the
// refusals are this judgement's own (`reason`); BI_BITFIELDS rows that are
// refused are no plain rows, and are read whole.
struct PlainRowsJudgement {
    bool plain = false;
    std::string reason;  // empty: accepted
    PlainRows rows;
};

// Judges the first `count` bytes of a file of `size` bytes.
PlainRowsJudgement judgePlainRows(const std::uint8_t* head, std::size_t count, std::uint64_t size);

// --- every kind, read whole ---

struct ChannelMask {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;  // 0: the channel is absent (an alpha that is absent is opaque)
};

// How the pixel data holds the pixels: rows, run-length codes (RLE4, RLE8
// and OS/2's RLE24), OS/2's Huffman 1D codes, or a whole PNG or JPEG
// picture (BI_PNG, BI_JPEG).
enum class PixelCoding { rows, runs, huffman, png, jpeg };

// What the headers say, once they passed every check. 1-, 2-, 4- and 8-bit
// pixels index the palette, which may be shorter than the bit count allows;
// 16- and 32-bit pixels hold contiguous channel masks; 24-bit pixels are
// blue, green, red. The fourth byte of a 32-bit BI_RGB pixel is never alpha.
struct BitmapFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = 0;
    PixelCoding coding = PixelCoding::rows;
    ChannelMask red, green, blue, alpha;   // 16 and 32 bits
    std::vector<std::uint8_t> palette;      // four bytes a colour: red, green, blue, 255
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;  // the header's, or 0 where it gives none
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

struct BitmapFormatJudgement {
    BitmapFormat format;
    std::string reason;  // empty: accepted
};

// Reads and judges every header of the bitmap held whole in `bytes`.
BitmapFormatJudgement readBitmapFormat(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
