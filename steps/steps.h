// What bmp565-export does to a picture's pixels before packing them, in this
// order: turn it as its Exif orientation says, rotate, flip, blend onto a
// background, quantise. The row order and the byte order come after, as the
// values are written.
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

// Whether a picture is shown as its Exif orientation says, or its rows kept as stored.
enum class Orientation { shown, stored };
enum class Flip { none, horizontal, vertical };
enum class Quantize { truncate, round, ordered, diffusion };

struct PictureSteps {
    Orientation orientation = Orientation::shown;
    unsigned rotation = 0;  // clockwise: 0, 90, 180 or 270 degrees
    Flip flip = Flip::none;
    bool blend = false;
    std::array<std::uint8_t, 3> background{};  // red, green, blue, for blend
    Quantize quantize = Quantize::truncate;
};

// Whether any step changes the pixels of every source: only then is a
// source that streams as rows decoded whole. (Turning a picture as its Exif
// orientation says changes only those that say they are turned, which the
// choice of rows judges, decode/choose.h.)
bool changesPixels(const PictureSteps& steps);

// Turns the picture as its Exif orientation says (picture.exifOrientation,
// decode/exif.h), so that it is shown as its camera saw it; its orientation
// is 1 then. Throws std::bad_alloc where a turned copy cannot be had.
void orientPicture(Picture& picture);

// Turns the picture clockwise by 90, 180 or 270 degrees (a resolution turns
// with it). Throws std::bad_alloc where the turned copy cannot be had.
void rotatePicture(Picture& picture, unsigned degrees);

// Mirrors left and right (horizontal) or top and bottom (vertical).
void flipPicture(Picture& picture, Flip flip);

// (c * a + b * (255 - a) + 127) / 255 for every channel, alpha made 255.
std::uint8_t blendChannel(std::uint8_t c, std::uint8_t alpha, std::uint8_t background);
void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background);

// Chooses the code of every red, green and blue with `rule`
// (steps/quantize.h), x left to right and y from the top row.
void quantizePicture(Picture& picture, Quantize rule);

// A step as the registry of steps (steps/registry.cpp) holds it, in the
// order in which the steps run: whether `steps` ask for it, what it does to
// a picture, and whether what it does follows from the source too (it does
// nothing to a source that says nothing), so that asking for it has no
// source decoded whole by itself.
struct PictureStep {
    const char* name;
    bool (*asked)(const PictureSteps& steps);
    void (*apply)(Picture& picture, const PictureSteps& steps);
    bool bySource = false;
};

// Every step, in its order.
const std::vector<PictureStep>& pictureSteps();

// Every step that `steps` ask for, in their order.
void applySteps(Picture& picture, const PictureSteps& steps);

}  // namespace bmp565
