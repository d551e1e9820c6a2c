#include "steps/sizes.h"

#include <algorithm>
#include <utility>

namespace bmp565 {
namespace {

// given * other / side, rounded to the nearest whole number (a half up),
// at least 1. Each factor is below 2^32, so the product fits.
std::uint64_t keptSide(std::uint64_t given, std::uint64_t other, std::uint64_t side) {
    const std::uint64_t product = given * other;
    const std::uint64_t rounded = product / side + (2 * (product % side) >= side ? 1 : 0);
    return std::max<std::uint64_t>(rounded, 1);
}

PixelSize byWidth(PixelSize source, std::uint64_t width) {
    return {width, keptSide(width, source.height, source.width)};
}

PixelSize byHeight(PixelSize source, std::uint64_t height) {
    return {keptSide(height, source.width, source.height), height};
}

// Whether the box is relatively wider than the source: W / H > w / h.
bool widerThan(PixelSize box, PixelSize source) { return box.width * source.height > box.height * source.width; }

}  // namespace

PixelSize keptAspectSize(PixelSize source, PixelSize wanted) {
    if (wanted.height == 0) return byWidth(source, wanted.width);
    if (wanted.width == 0) return byHeight(source, wanted.height);
    return wanted;
}

PixelSize fitSize(PixelSize source, PixelSize box) {
    return widerThan(box, source) ? byHeight(source, box.height) : byWidth(source, box.width);
}

FillPlan fillPlan(PixelSize source, PixelSize box) {
    const bool byTheWidth = !widerThan(source, box);
    FillPlan plan;
    plan.resized = byTheWidth ? byWidth(source, box.width) : byHeight(source, box.height);
    plan.crop.x = static_cast<std::uint32_t>((plan.resized.width - box.width) / 2);
    plan.crop.y = static_cast<std::uint32_t>((plan.resized.height - box.height) / 2);
    plan.crop.width = static_cast<std::uint32_t>(box.width);
    plan.crop.height = static_cast<std::uint32_t>(box.height);
    return plan;
}

PixelSize turnedSize(PixelSize size, unsigned degrees) {
    if (degrees == 90 || degrees == 270) std::swap(size.width, size.height);
    return size;
}

}  // namespace bmp565
