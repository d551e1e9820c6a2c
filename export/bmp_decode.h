// The bitmap reader of bmp565-export: every kind of bitmap that Windows and
// OS/2 write, read whole from its bytes.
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
// 1-, 2-, 4- and 8-bit pixels index the palette, which may be shorter than
// the bit count allows; 16- and 32-bit pixels hold contiguous channel masks;
// 24-bit pixels are blue, green, red. The fourth byte of a 32-bit BI_RGB
// pixel is never alpha. Pixels that RLE codes skip are black with alpha 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/picture.h"

namespace bmp565 {

struct ChannelMask {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;  // 0: the channel is absent (an alpha that is absent is opaque)
};

// How the pixel data holds the pixels: rows, run-length codes (RLE4, RLE8
// and OS/2's RLE24), OS/2's Huffman 1D codes, or a whole PNG or JPEG
// picture (BI_PNG, BI_JPEG).
enum class PixelCoding { rows, runs, huffman, png, jpeg };

// What the headers say, once they passed every check.
struct BitmapFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = 0;
    PixelCoding coding = PixelCoding::rows;
    ChannelMask red, green, blue, alpha;       // 16 and 32 bits
    std::vector<std::uint8_t> palette;          // four bytes a colour: red, green, blue, 255
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;  // the header's, or 0 where it gives none
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

struct BitmapFormatJudgement {
    BitmapFormat format;
    std::string reason;  // empty: accepted
};

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;

BitmapFormatJudgement readBitmapFormat(const std::uint8_t* bytes, std::size_t size);

// The pixels of a bitmap whose format passed, into a picture of its size.
// Empty, or why the pixels are refused.
std::string decodeBitmapRows(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapRuns(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapHuffman(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size,
                                Picture& picture);

// True for the bitmaps that are read as a stream of rows, never held whole:
// 24 and 32 bits of BI_RGB (and BI_BITFIELDS with blue, green, red bytes and
// no alpha mask), the refusals of `judgement` included.
bool streamsAsRows(const std::uint8_t* head, std::size_t count, const SourceJudgement& judgement);

}  // namespace bmp565
