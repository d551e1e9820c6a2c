/*
 * Scales colours in place by their alpha, so a second run would scale them again.
 */
#include "steps/steps.h"

namespace bmp565 {

std::uint8_t premultipliedChannel(std::uint8_t c, std::uint8_t alpha) {
    // 200 at alpha 128 gives 25727 / 255 = 100.
    return static_cast<std::uint8_t>((c * alpha + 127) / 255);
}

void premultiplyPicture(Picture& picture) {
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::uint8_t* pixel = &picture.rgba[i];
        for (unsigned c = 0; c < 3; ++c) pixel[c] = premultipliedChannel(pixel[c], pixel[3]);
    }
}

}  // namespace bmp565
