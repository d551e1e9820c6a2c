/*
 * Rotates, mirrors and blends a picture held whole at four bytes a pixel. Rotation fills a second
 * picture, looking up for each target pixel the source pixel that lands there, and then replaces
 * the original; mirroring and blending work in place.
 */
#include "steps/steps.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace bmp565 {

namespace {

std::uint8_t* pixelAt(Picture& picture, std::uint32_t x, std::uint32_t y) {
    return &picture.rgba[4 * (static_cast<std::size_t>(y) * picture.width + x)];
}

// Where the pixel (x, y) of the picture turned by `degrees` comes from.
std::pair<std::uint32_t, std::uint32_t> turnedFrom(const Picture& source, unsigned degrees, std::uint32_t x,
                                                   std::uint32_t y) {
    // With a 3x2 source turned by 90, the new top left pixel (0, 0) comes from (0, 1), the old
    // bottom left. The last return serves 270, where it comes from (2, 0), the old top right.
    if (degrees == 90) return {y, source.height - 1 - x};
    if (degrees == 180) return {source.width - 1 - x, source.height - 1 - y};
    return {source.width - 1 - y, x};
}

}  // namespace

void rotatePicture(Picture& picture, unsigned degrees) {
    if (degrees == 0) return;
    const bool across = degrees != 180;
    Picture turned;
    std::string reason;
    if (!allocatePicture(turned, across ? picture.height : picture.width, across ? picture.width : picture.height,
                         reason)) {
        throw std::bad_alloc();
    }
    turned.xPelsPerMeter = across ? picture.yPelsPerMeter : picture.xPelsPerMeter;
    turned.yPelsPerMeter = across ? picture.xPelsPerMeter : picture.yPelsPerMeter;
    for (std::uint32_t y = 0; y < turned.height; ++y) {
        for (std::uint32_t x = 0; x < turned.width; ++x) {
            const auto from = turnedFrom(picture, degrees, x, y);
            std::memcpy(pixelAt(turned, x, y), pixelAt(picture, from.first, from.second), 4);
        }
    }
    picture = std::move(turned);
}

void flipPicture(Picture& picture, Flip flip) {
    const std::uint32_t w = picture.width, h = picture.height;
    std::uint8_t swapped[4];
    // Only half of the mirrored axis is walked, as going on would swap the pairs back. Of 3 rows,
    // 3 / 2 = 1 is swapped with the last and the middle one stays.
    for (std::uint32_t y = 0; y < (flip == Flip::vertical ? h / 2 : h); ++y) {
        for (std::uint32_t x = 0; x < (flip == Flip::horizontal ? w / 2 : w); ++x) {
            std::uint8_t* a = pixelAt(picture, x, y);
            std::uint8_t* b =
                flip == Flip::horizontal ? pixelAt(picture, w - 1 - x, y) : pixelAt(picture, x, h - 1 - y);
            std::memcpy(swapped, a, 4);
            std::memcpy(a, b, 4);
            std::memcpy(b, swapped, 4);
        }
    }
}

std::uint8_t blendChannel(std::uint8_t c, std::uint8_t alpha, std::uint8_t background) {
    // Adding 127 rounds to the nearest: 1 at alpha 128 over 0 gives (128 + 127) / 255 = 1, not 0.
    // The two weights add up to 255, so the result fits a byte.
    return static_cast<std::uint8_t>((c * alpha + background * (255 - alpha) + 127) / 255);
}

void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background) {
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::uint8_t* pixel = &picture.rgba[i];
        // Reads the alpha for all three colours, so it must run before the alpha is set to 255.
        for (unsigned c = 0; c < 3; ++c) pixel[c] = blendChannel(pixel[c], pixel[3], background[c]);
        pixel[3] = 255;
    }
}

}  // namespace bmp565
