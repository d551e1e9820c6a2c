#include "steps/steps.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace bmp565 {

const std::uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Red, green and blue keep 5, 6 and 5 bits.
constexpr unsigned kChannelBits[3] = {5, 6, 5};

std::uint8_t* pixelAt(Picture& picture, std::uint32_t x, std::uint32_t y) {
    return &picture.rgba[4 * (static_cast<std::size_t>(y) * picture.width + x)];
}

// Where the pixel (x, y) of the picture turned by `degrees` comes from.
std::pair<std::uint32_t, std::uint32_t> turnedFrom(const Picture& source, unsigned degrees, std::uint32_t x,
                                                   std::uint32_t y) {
    if (degrees == 90) return {y, source.height - 1 - x};
    if (degrees == 180) return {source.width - 1 - x, source.height - 1 - y};
    return {source.width - 1 - y, x};
}

std::uint8_t channelCode(std::uint8_t c, unsigned bits) { return static_cast<std::uint8_t>(c >> (8 - bits)); }

// The channel that bmp565's truncating packing turns into `code`.
std::uint8_t shownAs(unsigned code, unsigned bits) { return static_cast<std::uint8_t>(code << (8 - bits)); }

unsigned orderedCode(std::uint8_t c, unsigned bits, std::uint32_t x, std::uint32_t y) {
    if (isExactLevel(c, bits)) return roundedCode(c, bits);
    const unsigned step = 1u << (8 - bits);
    const unsigned raised = std::min(255u, c + kBayer8[y % 8][x % 8] * step / 64);
    return channelCode(static_cast<std::uint8_t>(raised), bits);
}

void quantizeEach(Picture& picture, Quantize rule) {
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            std::uint8_t* pixel = pixelAt(picture, x, y);
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned bits = kChannelBits[c];
                const unsigned code = rule == Quantize::round ? roundedCode(pixel[c], bits)
                                                              : orderedCode(pixel[c], bits, x, y);
                pixel[c] = shownAs(code, bits);
            }
        }
    }
}

// a / 16, rounded towards minus infinity.
int flooredSixteenth(int a) { return a >= 0 ? a / 16 : -((15 - a) / 16); }

// The errors carried to one row and to the next, three channels a pixel,
// with a pixel of room at either end for the shares that fall outside.
class CarriedErrors {
public:
    explicit CarriedErrors(std::uint32_t width) : current_(3 * (std::size_t{width} + 2)), next_(current_.size()) {}

    int at(std::uint32_t x, unsigned c) const { return current_[3 * (std::size_t{x} + 1) + c]; }

    // 7/16 to the right, 3/16 below left, 5/16 below, 1/16 below right.
    void spread(std::uint32_t x, unsigned c, int error) {
        const std::size_t here = 3 * (std::size_t{x} + 1) + c;
        current_[here + 3] += flooredSixteenth(7 * error);
        next_[here - 3] += flooredSixteenth(3 * error);
        next_[here] += flooredSixteenth(5 * error);
        next_[here + 3] += flooredSixteenth(error);
    }

    void nextRow() {
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0);
    }

private:
    std::vector<int> current_, next_;
};

// A channel that is exactly a level keeps its code; every other takes the
// code nearest to its target. What the code shows falls short of the target
// by the error that is passed on.
unsigned diffusedCode(std::uint8_t c, unsigned bits, int carried, int& error) {
    const int target = std::clamp(c + carried, 0, 255);
    const auto nearest = static_cast<std::uint8_t>(isExactLevel(c, bits) ? c : target);
    const unsigned code = roundedCode(nearest, bits);
    error = target - widenChannel(code, bits);
    return code;
}

void diffuse(Picture& picture) {
    CarriedErrors errors(picture.width);
    for (std::uint32_t y = 0; y < picture.height; ++y, errors.nextRow()) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            std::uint8_t* pixel = pixelAt(picture, x, y);
            for (unsigned c = 0; c < 3; ++c) {
                int error = 0;
                pixel[c] = shownAs(diffusedCode(pixel[c], kChannelBits[c], errors.at(x, c), error), kChannelBits[c]);
                errors.spread(x, c, error);
            }
        }
    }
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
    return static_cast<std::uint8_t>((c * alpha + background * (255 - alpha) + 127) / 255);
}

void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background) {
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::uint8_t* pixel = &picture.rgba[i];
        for (unsigned c = 0; c < 3; ++c) pixel[c] = blendChannel(pixel[c], pixel[3], background[c]);
        pixel[3] = 255;
    }
}

unsigned roundedCode(std::uint8_t c, unsigned bits) {
    const unsigned top = (1u << bits) - 1;
    return (c * top + 127) / 255;
}

bool isExactLevel(std::uint8_t c, unsigned bits) { return widenChannel(roundedCode(c, bits), bits) == c; }

void quantizePicture(Picture& picture, Quantize rule) {
    switch (rule) {
    case Quantize::truncate: return;
    case Quantize::diffusion: diffuse(picture); return;
    case Quantize::round:
    case Quantize::ordered: quantizeEach(picture, rule); return;
    }
}

}  // namespace bmp565
