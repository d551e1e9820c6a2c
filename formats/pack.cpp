/*
 * Turns picture rows, handed over one at a time and in order, into rows of one plane: colour
 * values, alpha bytes, or the two interleaved. The constructor sizes the buffers for that plane,
 * and each pack() call fills them and counts the row, so one PlanePacker serves a single pass over
 * one picture.
 */
#include "formats/pack.h"

#include <algorithm>

namespace bmp565 {
namespace {

std::size_t rowBytes(Plane plane, const PictureInfo& info, const ExportOptions& options) {
    if (plane == Plane::values) return rowBytesOf(*options.colour, info.width, options.packing.monoLayout);
    if (plane == Plane::valuesWithAlpha) return (options.colour->itemBytes + 1) * std::size_t{info.width};
    return std::size_t{info.width};
}

}  // namespace

// values_ stays null for the alpha plane, whose case in pack() does not touch it; valueRow_ and
// alpha_ take up room only when interleaving.
PlanePacker::PlanePacker(Plane plane, const PictureInfo& info, const ExportOptions& options)
    : plane_(plane), layout_(info.layout), width_(info.width), height_(info.height),
      pages_(plane == Plane::values && options.packing.monoLayout == MonoLayout::pages),
      valueBytes_(options.colour->itemBytes),
      values_(plane == Plane::alpha ? nullptr
                                    : options.colour->makePacker(info.layout, info.width, options.byteOrder,
                                                                 options.packing)),
      valueRow_(plane == Plane::valuesWithAlpha ? rowBytesOf(*options.colour, info.width) : 0),
      alpha_(plane == Plane::valuesWithAlpha ? info.width : 0), out_(rowBytes(plane, info, options)) {}

const std::uint8_t* PlanePacker::pack(const std::uint8_t* row) {
    const std::uint64_t y = taken_++;
    switch (plane_) {
    case Plane::values:
        if (!pages_) return values_->pack(row, y, out_.data());
        // Eight rows share one output row, so the buffer is cleared only before the first of them.
        if (y % 8 == 0) std::fill(out_.begin(), out_.end(), 0);
        values_->pack(row, y, out_.data());
        // With 20 rows the buffer is handed out after rows 7, 15 and 19, the last because the
        // height is reached.
        return y % 8 == 7 || taken_ == height_ ? out_.data() : nullptr;
    case Plane::alpha: takeAlpha(layout_, row, width_, out_.data()); break;
    case Plane::valuesWithAlpha: {
        const std::uint8_t* values = values_->pack(row, y, valueRow_.data());
        takeAlpha(layout_, row, width_, alpha_.data());
        // Each value (RGB565's two bytes, or an RGB332 byte), then its alpha.
        const std::size_t step = valueBytes_ + 1;
        for (std::size_t x = 0; x < width_; ++x) {
            for (unsigned b = 0; b < valueBytes_; ++b) out_[step * x + b] = values[valueBytes_ * x + b];
            out_[step * x + valueBytes_] = alpha_[x];
        }
        break;
    }
    }
    return out_.data();
}

}  // namespace bmp565
