// Conversion of 24-bit Windows bitmaps into RGB565 pixel data.
//
// Source, as read:
//   offset  0  14 bytes  file header  "BM", file size, 2 reserved, pixel-data offset
//   offset 14  40 bytes  info header  size, width, height, planes, bit count (24), ...
//   offset 54  ...       pixel stream: groups of three bytes, blue green red, to the
//                        end of the file; row padding and anything between byte 54
//                        and the real pixel data are taken as pixel bytes too
//
// Converted file:
//   offset  0  54 bytes  the source's two headers, unchanged (they still say 24 bits)
//   offset 54  2 x N     one 16-bit value per complete source group, low byte first,
//                        N = (source size - 54) / 3 rounded down
//
// One RGB565 value:
//   bit  15 14 13 12 11 | 10  9  8  7  6  5 |  4  3  2  1  0
//        R7 R6 R5 R4 R3 | G7 G6 G5 G4 G3 G2 | B7 B6 B5 B4 B3
// The low bits are dropped: no rounding, no dithering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace bmp565 {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;

struct _bitmapFileHeader {
    std::uint8_t type[2];
    std::uint32_t size;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint32_t offBits;
};

struct _bitmapInfoHeader {
    std::uint32_t size;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes;
    std::int16_t bitCount;
    std::uint32_t compression;
    std::uint32_t sizeImage;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    std::uint32_t clrUsed;
    std::uint32_t clrImportant;
};

// The headers of the source being converted; every conversion overwrites them.
extern _bitmapFileHeader bitmapFileHeader;
extern _bitmapInfoHeader bitmapInfoHeader;

// Little-endian fields, as every bitmap header stores them.
std::uint16_t readLe16(const std::uint8_t* bytes);
std::uint32_t readLe32(const std::uint8_t* bytes);
void putLe16(std::uint8_t* bytes, std::uint16_t value);
void putLe32(std::uint8_t* bytes, std::uint32_t value);

_bitmapFileHeader decodeFileHeader(const std::uint8_t* bytes);
_bitmapInfoHeader decodeInfoHeader(const std::uint8_t* bytes);

enum class SourceKind { bitmap24, notBitmap, notTwentyFourBit };

// Judges the first `count` bytes of a source; fewer than 54 is never a bitmap.
SourceKind classifySource(const std::uint8_t* bytes, std::size_t count);

// Keeps a source's headers in bitmapFileHeader and bitmapInfoHeader.
void keepHeaders(const std::uint8_t* bytes);

// Bytes of one row of a 24-bit bitmap: three a pixel, padded to four.
std::uint64_t sourceRowBytes(std::int32_t width);

// True when a converted file's rows start on a pixel: a display reads
// `width` values a row, and the source's rows carry no padding.
bool rowsStartOnPixels(std::int32_t width);

// True for the first `count` bytes of a file of `size` bytes that hold a
// whole 24-bit picture: every row that its header promises is there. A file
// converted from it is shorter, two bytes for every three, unless its source
// carried trailing data of half its pixel data or more.
bool isWholePicture(const std::uint8_t* bytes, std::size_t count, std::uint64_t size);

// A 16-bit bitmap of RGB565 values, as image viewers open it:
//   offset  0  14 bytes  file header  "BM", file size, 0, 0, 66
//   offset 14  40 bytes  info header  width, height (negative: rows top-down),
//                        1 plane, 16 bits, BI_BITFIELDS, image size, resolution
//   offset 54  12 bytes  masks F800 07E0 001F (red, green, blue)
//   offset 66  ...       rows of `width` values, low byte first, padded to four bytes
constexpr std::size_t kRgb565HeaderSize = kHeaderSize + 12;

struct Rgb565Bitmap {
    std::uint32_t width = 0;
    std::int64_t height = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

// Bytes of one row of a 16-bit bitmap: two a pixel, padded to four.
std::uint64_t rgb565RowBytes(std::uint32_t width);

// The 66 header bytes of `bitmap`. Sizes are held in 32 bits: the caller
// makes sure that the picture fits in them.
std::array<std::uint8_t, kRgb565HeaderSize> rgb565BitmapHeader(const Rgb565Bitmap& bitmap);

constexpr std::uint16_t packRgb565(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return static_cast<std::uint16_t>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) | (blue >> 3));
}

// Packs `groups` three-byte groups from `src` into 2 * groups bytes at `dst`.
void packPixels(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst);

// The plain loop that every faster version of packPixels must match.
void packPixelsReference(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst);

using PackKernel = void (*)(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst);

struct PackVersion {
    const char* name;
    PackKernel pack;
};

// Every version of packPixels that this build has and this CPU runs, the
// portable loop first and the fastest, which packPixels runs, last.
std::vector<PackVersion> packPixelsVersions();

// The same rule for pixels laid out otherwise, `pixels` of them from `src`
// into 2 * pixels bytes at `dst`: red, green, blue (3 bytes a pixel); blue,
// green, red and a byte that is not read (4); red, green, blue and a byte
// that is not read (4). Each in the versions of packPixels, the fastest
// that the CPU runs chosen.
enum class PixelBytes { bgr, rgb, bgrx, rgbx };
void packRgbPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst);
void packBgrxPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst);
void packRgbxPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst);

// Every version of the packing of `bytes` that this build has and this CPU
// runs, as packPixelsVersions gives them (bgr: packPixels' own).
std::vector<PackVersion> packVersions(PixelBytes bytes);

// Where a conversion reads its source. Fewer bytes than asked for mean the
// end of the source, or an error when failed() says so.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* buf, std::size_t size) = 0;
    virtual bool failed() const = 0;
};

// A source that stays where it is, read at any offset: the rows of a
// bitmap taken in any order. False where the `size` bytes at `offset`
// cannot all be had; the source keeps why.
class SeekableSource {
public:
    virtual ~SeekableSource() = default;
    virtual bool readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t size) = 0;
};

// Where a conversion writes. It is opened only once the source has passed
// its checks, so a rejected source creates nothing; write() is called only
// after open() succeeded.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool open() = 0;
    virtual bool write(const std::uint8_t* buf, std::size_t size) = 0;
    // Whether what was written may be gone back over: a file that nobody sees
    // before it is published whole. seek() sets where the next write() or
    // readBack() goes, an offset within what was written; readBack() reads
    // `size` bytes there. A sink that cannot go back refuses both.
    virtual bool revisits() const { return false; }
    virtual bool seek(std::uint64_t offset) {
        (void)offset;
        return false;
    }
    virtual bool readBack(std::uint8_t* buf, std::size_t size) {
        (void)buf, (void)size;
        return false;
    }
};

// How a copy from a source to a sink ended: a failure names its side, whose
// cause the source or the sink keeps.
enum class WriteResult { written, readFailed, writeFailed };

enum class Outcome { converted, notBitmap, notTwentyFourBit, noOutput, readFailed, writeFailed };

// The whole conversion of one source, from its first byte to its end. It
// neither prints nor counts: the outcome says what happened, and the sink
// holds a complete output only when it is `converted`.
Outcome convertBitmap(ByteSource& in, ByteSink& out);

// "photo.bmp" -> "photo_s.bmp": the last four bytes of the file name give way
// to "_s.bmp", whatever they are; the directory part is never cut, and a file
// name shorter than four bytes keeps all of them.
std::string deriveOutputName(const std::string& filename);

class WrittenOutputs;

// One run of the tool: an output written earlier in it is never overwritten
// by a later source. analyBmp keeps to the run that exists while it is
// called, or, where none does, to that one call.
class ConversionRun {
public:
    ConversionRun();
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    static WrittenOutputs* currentOutputs();

private:
    std::unique_ptr<WrittenOutputs> written_;
    ConversionRun* outer_;
};

// Converts the open source `bmpfp` and closes it. The output is argv[2] when
// given, else derived from `filename`. Rejections go to the console and to
// UnlawFileCount.
void analyBmp(std::FILE* bmpfp, const char* filename, int argc, char** argv);

}  // namespace bmp565
