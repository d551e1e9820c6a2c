// bmp565-preview: a converted file as a display shows it, written as an
// ordinary 16-bit bitmap that image viewers open.
//
// A display reads a converted file without looking at the pixel-data offset
// or the row padding of its source: `width` values a row from byte 54, in the
// row order of the header (bottom-up unless the height is negative). The
// picture holds exactly those values, so a skew or shift the display would
// show is in the picture too.
//
// Picture written:
//   offset  0  14 bytes  file header  "BM", file size, 0, 0, 66
//   offset 14  40 bytes  info header  the converted file's width and height,
//                        16 bits, BI_BITFIELDS, its resolution
//   offset 54  12 bytes  masks F800 07E0 001F (red, green, blue)
//   offset 66  ...       rows of `width` values, low byte first, padded to
//                        four bytes; values the converted file lacks are black
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "bitmap/bitmap.h"

namespace bmp565 {

// No display is wider or taller.
constexpr std::int32_t kMaxDisplaySide = 65535;

constexpr std::size_t kPictureHeaderSize = kHeaderSize + 12;

enum class ConvertedKind { converted, tooShort, notBitmap, notTwentyFourBit, badWidth, badHeight, tooLarge };

// What the headers of a converted file say.
struct ConvertedLayout {
    ConvertedKind kind;
    _bitmapFileHeader file;
    _bitmapInfoHeader info;
};

// Judges the first `count` bytes of a file as a converted file.
ConvertedLayout readConvertedLayout(const std::uint8_t* bytes, std::size_t count);

std::uint64_t pixelCount(const ConvertedLayout& layout);

std::array<std::uint8_t, kPictureHeaderSize> pictureHeader(const ConvertedLayout& layout);

enum class PictureStatus { written, readFailed, writeFailed };

struct PictureResult {
    PictureStatus status;
    std::uint64_t missing;  // values the converted file lacked, shown black
};

// Writes the picture of an accepted `layout` to `out`, taking the values from
// `in`, which stands just after the 54 header bytes. Row by row: memory use
// depends on the width only.
PictureResult writePicture(const ConvertedLayout& layout, std::istream& in, std::ostream& out);

// The whole program: arguments, files, messages and exit status (0 written,
// 1 a file that is no converted file or cannot be read or written, 2 wrong
// arguments). Notes on the picture go to `out`, failures to `err`.
int runPreview(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace bmp565
