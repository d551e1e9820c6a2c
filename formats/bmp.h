// bmp: a 16-bit bitmap of RGB565 values (bitmap/bitmap.h's Rgb565Bitmap),
// as image viewers open it, its rows in the row order asked for.
#pragma once

#include <array>

#include "bitmap/bitmap.h"
#include "formats/options.h"
#include "picture/picture.h"

namespace bmp565 {

// The 66 header bytes of a bmp export of the picture of `info`: a negative
// height for rows top-down.
std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const PictureInfo& info, RowOrder rows);

}  // namespace bmp565
