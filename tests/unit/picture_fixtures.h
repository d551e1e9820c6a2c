// Decoded pictures for the tests of the steps, written as lists of pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "export/picture.h"

namespace bmp565::test {

// Pixels as 0xRRGGBBAA, rows top-down.
using Pixels = std::vector<std::uint32_t>;

// The list must not be longer than width * height, since its length alone sets how many pixels are
// written; a shorter one leaves the rest as allocated.
inline Picture pictureOf(std::uint32_t width, std::uint32_t height, const Pixels& pixels) {
    Picture picture;
    std::string reason;
    EXPECT_TRUE(allocatePicture(picture, width, height, reason));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (unsigned c = 0; c < 4; ++c) picture.rgba[4 * i + c] = static_cast<std::uint8_t>(pixels[i] >> (24 - 8 * c));
    }
    return picture;
}

inline Pixels pixelsOf(const Picture& picture) {
    Pixels pixels(std::size_t{picture.width} * picture.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Each channel pushes the earlier ones up by 8 bits, so red ends on top, which undoes
        // pictureOf.
        for (unsigned c = 0; c < 4; ++c) pixels[i] = pixels[i] << 8 | picture.rgba[4 * i + c];
    }
    return pixels;
}

// The standard fixes what mt19937 gives for a seed, so a failure can be repeated on another
// platform. Alpha is random too.
inline Picture randomPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 gen(seed);
    Pixels pixels(std::size_t{width} * height);
    for (auto& p : pixels) p = static_cast<std::uint32_t>(gen());
    return pictureOf(width, height, pixels);
}

}  // namespace bmp565::test
