/*
 * Lays a picture over a plain background colour in place and leaves it opaque.
 */
#include "steps/steps.h"

namespace bmp565 {

std::uint8_t blendChannel(std::uint8_t c, std::uint8_t alpha, std::uint8_t background) {
    return static_cast<std::uint8_t>((c * alpha + background * (255 - alpha) + 127) / 255);
}

void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background) {
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::uint8_t* pixel = &picture.rgba[i];
        // All three channels are blended while pixel[3] still holds the alpha they need.
        for (unsigned c = 0; c < 3; ++c) pixel[c] = blendChannel(pixel[c], pixel[3], background[c]);
        pixel[3] = 255;
    }
}

}  // namespace bmp565
