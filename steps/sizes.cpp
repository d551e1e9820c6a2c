/*
 * Works out in whole numbers what size a picture is resized to and which rectangle of the result
 * is kept. Both sizingRefusal and sizePicture get their plan through planOf, so the size judged is
 * the size made as long as the picture and steps stay the same between the two calls.
 * sizingRefusal has to come first and return an empty string, because sizePicture narrows the
 * sizes to 32 bits unchecked.
 */
#include "steps/sizes.h"

#include <algorithm>

#include "steps/steps.h"

namespace bmp565 {
namespace {

// given * other / side, rounded to the nearest whole number (a half up),
// at least 1. Each factor is below 2^32, so the product fits.
std::uint64_t keptSide(std::uint64_t given, std::uint64_t other, std::uint64_t side) {
    const std::uint64_t product = given * other;
    // Comparing the doubled remainder with the side keeps the half exact for odd sides too: 800 *
    // 4000 / 3000 is 1066 with 2000 left over, and 4000 >= 3000 makes it 1067.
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
    // Neither difference can fall below 0, since the side worked out is at least the box's before
    // rounding and so after it. A 4000x3000 source filling 800x800 becomes 1067x800, cut from
    // column 133.
    plan.crop.x = static_cast<std::uint32_t>((plan.resized.width - box.width) / 2);
    plan.crop.y = static_cast<std::uint32_t>((plan.resized.height - box.height) / 2);
    plan.crop.width = static_cast<std::uint32_t>(box.width);
    plan.crop.height = static_cast<std::uint32_t>(box.height);
    return plan;
}

FillPlan sizingPlan(Sizing sizing, PixelSize source, PixelSize wanted) {
    if (sizing == Sizing::fill) return fillPlan(source, wanted);
    FillPlan plan;
    plan.resized = sizing == Sizing::fit ? fitSize(source, wanted) : keptAspectSize(source, wanted);
    plan.crop.width = static_cast<std::uint32_t>(plan.resized.width);
    plan.crop.height = static_cast<std::uint32_t>(plan.resized.height);
    return plan;
}

namespace {

const char* sizingOption(Sizing sizing) {
    if (sizing == Sizing::fit) return "--fit";
    return sizing == Sizing::fill ? "--fill" : "--resize";
}

FillPlan planOf(const Picture& picture, const PictureSteps& steps) {
    return sizingPlan(steps.sizing, {picture.width, picture.height}, steps.size);
}

}  // namespace

std::string sizingRefusal(const Picture& picture, const PictureSteps& steps) {
    // The sizes stay 64-bit up to resizeRefusal: a 1x65536 picture widened to 65536 gets a height
    // of 2^32, which would be 0 in 32 bits.
    const PixelSize resized = planOf(picture, steps).resized;
    const std::string refusal = resizeRefusal(picture.width, picture.height, resized.width, resized.height);
    return refusal.empty() ? refusal : sizingOption(steps.sizing) + (": " + refusal);
}

void sizePicture(Picture& picture, const PictureSteps& steps) {
    const FillPlan plan = planOf(picture, steps);
    resizePicture(picture, static_cast<std::uint32_t>(plan.resized.width),
                  static_cast<std::uint32_t>(plan.resized.height), steps.filter, steps.space);
    cropPicture(picture, plan.crop);
}

}  // namespace bmp565
