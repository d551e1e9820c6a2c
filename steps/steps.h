// What bmp565-export does to a picture's pixels before packing them, in this
// order: rotate, flip, blend onto a background, quantise. The row order and
// the byte order come after, as the values are written.
//
// Every step works on a picture held whole (picture/picture.h), rows
// top-down, red, green, blue and alpha at 8 bits each. Quantising leaves
// each channel at the code it chose shifted back up (k << 3 for red and
// blue, k << 2 for green), so that bmp565's truncating packing gives
// exactly that code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace bmp565 {

enum class Flip { none, horizontal, vertical };
enum class Quantize { truncate, round, ordered, diffusion };

// The bits kept of each channel (0: none, 8: the channel as it is); grey is
// the luma of red, green and blue (lumaOf).
struct ChannelBits {
    unsigned red = 0, green = 0, blue = 0, grey = 0, alpha = 0;
};

// RGB565's: 5, 6 and 5 bits of red, green and blue.
constexpr ChannelBits kRgb565Bits{5, 6, 5, 0, 0};

struct PictureSteps {
    unsigned rotation = 0;  // clockwise: 0, 90, 180 or 270 degrees
    Flip flip = Flip::none;
    bool blend = false;
    std::array<std::uint8_t, 3> background{};  // red, green, blue, for blend
    Quantize quantize = Quantize::truncate;
    ChannelBits levels = kRgb565Bits;  // what quantising chooses, for the colour format's pixels
};

// Whether any step changes pixels: only then is a source that streams as
// rows decoded whole.
bool changesPixels(const PictureSteps& steps);

// Turns the picture clockwise by 90, 180 or 270 degrees (a resolution turns
// with it). Throws std::bad_alloc where the turned copy cannot be had.
void rotatePicture(Picture& picture, unsigned degrees);

// Mirrors left and right (horizontal) or top and bottom (vertical).
void flipPicture(Picture& picture, Flip flip);

// (c * a + b * (255 - a) + 127) / 255 for every channel, alpha made 255.
std::uint8_t blendChannel(std::uint8_t c, std::uint8_t alpha, std::uint8_t background);
void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background);

// Chooses the code of every red, green and blue with `rule`
// (steps/quantize.h), x left to right and y from the top row, at 5, 6 and 5
// bits, or at `levels`: each channel of fewer than 8 bits, and with grey
// levels, the picture's luma, which its red, green and blue are made first.
void quantizePicture(Picture& picture, Quantize rule, const ChannelBits& levels = kRgb565Bits);

// Whether quantising at `levels` changes anything: a channel of 8 bits
// keeps every value.
bool quantizes(const ChannelBits& levels);

// A step as the registry of steps (steps/registry.cpp) holds it, in the
// order in which the steps run: whether `steps` ask for it, and what it
// does to a picture.
struct PictureStep {
    const char* name;
    bool (*asked)(const PictureSteps& steps);
    void (*apply)(Picture& picture, const PictureSteps& steps);
};

// Every step, in its order.
const std::vector<PictureStep>& pictureSteps();

// Every step that `steps` ask for, in their order.
void applySteps(Picture& picture, const PictureSteps& steps);

}  // namespace bmp565
