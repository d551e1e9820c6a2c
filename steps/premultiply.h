// Colour values multiplied by their alpha, for displays and libraries that
// blend premultiplied pixels (out = colour + background * (1 - alpha)).
#pragma once

#include <cstdint>

#include "export/picture.h"

namespace bmp565 {

// (c * a + 127) / 255: c * a / 255 rounded to the nearest whole number.
std::uint8_t premultipliedChannel(std::uint8_t c, std::uint8_t alpha);

// Red, green and blue premultiplied by the pixel's alpha, which is kept.
void premultiplyPicture(Picture& picture);

}  // namespace bmp565
