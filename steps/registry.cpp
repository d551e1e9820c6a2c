// Every step of a picture held whole, a line each in the order in which they
// run: whether the options ask for it, why it cannot be done to the picture
// as it stands, what it does, and how it runs on rows where it can
// (steps/stepped_rows.h). A new step is a file of its own that defines what
// its line calls, declared in steps/steps.h, and its line here at its place
// in the order.
#include "steps/stepped_rows.h"
#include "steps/steps.h"

#include <algorithm>

namespace bmp565 {
namespace {

bool cutIntoTiles(const PictureSteps& s) { return s.tiles.width != 0; }

// The refusal in words that name the option, or nothing where there is none.
std::string named(const char* option, const std::string& refusal) {
    return refusal.empty() ? refusal : option + (": " + refusal);
}

}  // namespace

const std::vector<PictureStep>& pictureSteps() {
    static const std::vector<PictureStep> steps = {
        {"orientation", [](const PictureSteps& s) { return s.orientation == Orientation::shown; }, nullptr,
         [](Picture& p, const PictureSteps&) { orientPicture(p); }, OnRows::no, true},
        {"crop", [](const PictureSteps& s) { return s.crop; },
         [](const Picture& p, const PictureSteps& s) {
             return named("--crop", cropRefusal(s.cropRect, p.width, p.height));
         },
         [](Picture& p, const PictureSteps& s) { cropPicture(p, s.cropRect); }},
        {"tiles", cutIntoTiles,
         [](const Picture& p, const PictureSteps& s) {
             return named("--tiles", tilesRefusal(p.width, p.height, static_cast<std::uint32_t>(s.tiles.width),
                                                  static_cast<std::uint32_t>(s.tiles.height)));
         },
         nullptr},
        {"rotate", [](const PictureSteps& s) { return s.rotation != 0; }, nullptr,
         [](Picture& p, const PictureSteps& s) { rotatePicture(p, s.rotation); }, OnRows::turn},
        {"flip", [](const PictureSteps& s) { return s.flip != Flip::none; }, nullptr,
         [](Picture& p, const PictureSteps& s) { flipPicture(p, s.flip); }, OnRows::turn},
        {"resize", [](const PictureSteps& s) { return s.sizing != Sizing::none; }, sizingRefusal, sizePicture},
        {"alpha bleed", [](const PictureSteps& s) { return s.alphaBleed; }, nullptr,
         [](Picture& p, const PictureSteps&) { bleedAlpha(p); }},
        {"premultiply", [](const PictureSteps& s) { return s.premultiply; }, nullptr,
         [](Picture& p, const PictureSteps&) { premultiplyPicture(p); }},
        {"background", [](const PictureSteps& s) { return s.blend; }, nullptr,
         [](Picture& p, const PictureSteps& s) { blendPicture(p, s.background); }, OnRows::translucent},
        {"quantize", [](const PictureSteps& s) { return s.quantize != Quantize::truncate && quantizes(s.levels); },
         nullptr, [](Picture& p, const PictureSteps& s) { quantizePicture(p, s.quantize, s.levels); }, OnRows::eachRow},
    };
    return steps;
}

bool changesPixels(const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        if (step.asked(steps) && !step.bySource) return true;
    }
    return false;
}

namespace {

// The steps asked for from line `first` on, up to the cut into tiles, or to
// the end.
std::string applyFrom(std::size_t first, Picture& picture, const PictureSteps& steps) {
    const std::vector<PictureStep>& all = pictureSteps();
    for (std::size_t i = first; i < all.size(); ++i) {
        const PictureStep& step = all[i];
        if (!step.asked(steps)) continue;
        if (step.refusal) {
            const std::string refusal = step.refusal(picture, steps);
            if (!refusal.empty()) return refusal;
        }
        if (!step.apply) return {};
        step.apply(picture, steps);
    }
    return {};
}

// The line after the cut into tiles, the one line that does nothing to the picture.
std::size_t afterTheCut() {
    const std::vector<PictureStep>& all = pictureSteps();
    const auto cut = std::find_if(all.begin(), all.end(), [](const PictureStep& step) { return !step.apply; });
    return static_cast<std::size_t>(cut - all.begin()) + 1;
}

}  // namespace

std::string applySteps(Picture& picture, const PictureSteps& steps) { return applyFrom(0, picture, steps); }

TileGrid tilesOf(const Picture& picture, const PictureSteps& steps) {
    if (!cutIntoTiles(steps)) return tileGrid(picture.width, picture.height, picture.width, picture.height);
    return tileGrid(picture.width, picture.height, static_cast<std::uint32_t>(steps.tiles.width),
                    static_cast<std::uint32_t>(steps.tiles.height));
}

std::string tileOf(const Picture& picture, const PictureSteps& steps, std::uint64_t i, Picture& tile) {
    tile = croppedPicture(picture, tilesOf(picture, steps).tile(i));
    return applyFrom(afterTheCut(), tile, steps);
}

bool stepsRunOnRows(const PictureSteps& steps, bool topDown) {
    bool afterEachRow = false;
    for (const PictureStep& step : pictureSteps()) {
        if (!step.asked(steps) || step.bySource) continue;
        if (step.onRows == OnRows::no || (afterEachRow && step.onRows != OnRows::eachRow)) return false;
        afterEachRow = afterEachRow || step.onRows == OnRows::eachRow;
    }
    return topDown || !rowsInOrder(steps);
}

bool changesTranslucentPixels(const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        if (step.onRows == OnRows::translucent && step.asked(steps)) return true;
    }
    return false;
}

void applyHeldSteps(Picture& picture, const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        const bool held = step.bySource || step.onRows == OnRows::translucent;
        if (held && step.asked(steps)) step.apply(picture, steps);
    }
}

}  // namespace bmp565
