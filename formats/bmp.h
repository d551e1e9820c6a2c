// bmp: a bitmap that image viewers open, its rows in the row order asked
// for: RGB565 as a 16-bit bitmap (bitmap/bitmap.h's Rgb565Bitmap), and the
// colour formats that a bitmap holds as they are packed: rgb888 as 24 bits,
// xrgb8888 and argb8888 as 32 bits with a 108-byte header and masks of red,
// green, blue and alpha, l8 with a palette of 256 greys, mono with one of
// black and white.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/options.h"
#include "picture/picture.h"

namespace bmp565 {

// The 66 header bytes of a bmp export of RGB565 values of the picture of
// `info`: a negative height for rows top-down.
std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const PictureInfo& info, RowOrder rows);

// Everything before the pixels of a bmp export of the picture of `info` in
// `options`' colour format, which a bitmap must hold (BitmapKind). A bitmap
// of any colour format but RGB565 carries kExportMark in the file header's
// reserved bytes (6 to 9), which viewers pass over, so that a later export
// knows it for one of its own and may overwrite it.
std::vector<std::uint8_t> bitmapHeaderOf(const PictureInfo& info, const ExportOptions& options);

constexpr std::uint8_t kExportMark[4] = {'b', '5', '6', '5'};

// Whether the first `count` bytes of a file are those of such a bitmap.
bool carriesExportMark(const std::uint8_t* head, std::size_t count);

}  // namespace bmp565
