#include "formats/pack.h"

#include <cstring>
#include <utility>

#include "bitmap/bitmap.h"

namespace bmp565 {
namespace {

// Swaps the two bytes of each value: high byte first in memory.
void swapValueBytes(std::uint8_t* values, std::uint32_t width) {
    for (std::size_t i = 0; i < 2 * std::size_t{width}; i += 2) std::swap(values[i], values[i + 1]);
}

}  // namespace

void packValues(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* values) {
    const LayoutChannels c = channelsOf(layout);
    if (c.packed) {
        std::memcpy(values, row, 2 * std::size_t{width});
    } else if (c.bytes == 3) {
        (c.red == 2 ? packPixels : packRgbPixels)(row, width, values);
    } else {
        (c.red == 2 ? packBgrxPixels : packRgbxPixels)(row, width, values);
    }
}

void takeAlpha(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* alpha) {
    const LayoutChannels c = channelsOf(layout);
    if (c.alpha < 0) {
        std::memset(alpha, 255, width);
        return;
    }
    const std::uint8_t* pixel = row + c.alpha;
    for (std::uint32_t x = 0; x < width; ++x, pixel += c.bytes) alpha[x] = *pixel;
}

PlanePacker::PlanePacker(Plane plane, PixelLayout layout, std::uint32_t width, ByteOrder order)
    : plane_(plane), layout_(layout), width_(width), order_(order),
      values_(plane == Plane::valuesWithAlpha ? 2 * std::size_t{width} : 0), alpha_(values_.size() / 2),
      out_(planeBytes(plane) * std::size_t{width}) {}

const std::uint8_t* PlanePacker::pack(const std::uint8_t* row) {
    switch (plane_) {
    case Plane::values:
        // Values as the plane holds them are handed on as they are.
        if (channelsOf(layout_).packed && order_ == ByteOrder::little) return row;
        packValues(layout_, row, width_, out_.data());
        if (order_ == ByteOrder::big) swapValueBytes(out_.data(), width_);
        break;
    case Plane::alpha: takeAlpha(layout_, row, width_, out_.data()); break;
    case Plane::valuesWithAlpha: {
        packValues(layout_, row, width_, values_.data());
        if (order_ == ByteOrder::big) swapValueBytes(values_.data(), width_);
        takeAlpha(layout_, row, width_, alpha_.data());
        for (std::size_t x = 0; x < width_; ++x) {
            out_[3 * x] = values_[2 * x];
            out_[3 * x + 1] = values_[2 * x + 1];
            out_[3 * x + 2] = alpha_[x];
        }
        break;
    }
    }
    return out_.data();
}

}  // namespace bmp565
