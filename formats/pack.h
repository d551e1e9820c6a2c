// Rows packed by their layout: each pixel of a row, wherever its layout
// keeps its channels (picture/layout.h), made into bmp565's RGB565 value
// ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3) by the codec's kernels,
// and its alpha taken from where the layout keeps it (255 where it keeps
// none). No row is converted into another layout first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/format.h"
#include "picture/layout.h"

namespace bmp565 {

// The values of `width` pixels of `row`, two bytes each, low byte first.
void packValues(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* values);

// The alpha of `width` pixels of `row`, one byte each.
void takeAlpha(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* alpha);

// Makes rows of a picture into the rows of one plane of its pixel data
// (formats/format.h), values in `order`.
class PlanePacker {
public:
    PlanePacker(Plane plane, PixelLayout layout, std::uint32_t width, ByteOrder order);

    // The plane's row of `row`, bytes() long, valid until the next call.
    const std::uint8_t* pack(const std::uint8_t* row);
    std::size_t bytes() const { return out_.size(); }

private:
    Plane plane_;
    PixelLayout layout_;
    std::uint32_t width_;
    ByteOrder order_;
    std::vector<std::uint8_t> values_, alpha_;  // with alpha interleaved: each apart first
    std::vector<std::uint8_t> out_;
};

}  // namespace bmp565
