// bmp565-preview: a converted file as a display shows it, written as an
// ordinary 16-bit bitmap that image viewers open.
//
// A display reads a converted file without looking at the pixel-data offset
// or the row padding of its source: `width` values a row from byte 54, in the
// row order of the header (bottom-up unless the height is negative). The
// picture holds exactly those values, so a skew or shift the display would
// show is in the picture too.
//
// Picture written: a 16-bit bitmap of RGB565 values, bmp565-export's bmp
// format (formats/bmp.h), with the converted file's width, height, row order
// and resolution; values the converted file lacks are black.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap.h"

namespace bmp565 {

// No display is wider or taller.
constexpr std::int32_t kMaxDisplaySide = 65535;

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

std::array<std::uint8_t, kRgb565HeaderSize> pictureHeader(const ConvertedLayout& layout);

struct PictureResult {
    WriteResult status;
    std::uint64_t missing;  // values the converted file lacked, shown black
};

// Writes the picture of an accepted `layout` to `out`, which is open, taking
// the values from `in`, which stands just after the 54 header bytes. Row by
// row: memory use depends on the width only.
PictureResult writePreview(const ConvertedLayout& layout, ByteSource& in, ByteSink& out);

// The whole program: arguments, files, messages and exit status (0 written,
// 1 a file that is no converted file or cannot be read or written, 2 wrong
// arguments). Failures and notes on the picture go to standard error.
int runPreview(int argc, char** argv);

}  // namespace bmp565
