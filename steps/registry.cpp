// Every step of a picture held whole, a line each in the order in which they
// run: whether the options ask for it, and what it does. A new step is a
// file of its own that defines what its line calls, declared in
// steps/steps.h, and its line here at its place in the order.
#include "steps/steps.h"

namespace bmp565 {

const std::vector<PictureStep>& pictureSteps() {
    static const std::vector<PictureStep> steps = {
        {"rotate", [](const PictureSteps& s) { return s.rotation != 0; },
         [](Picture& p, const PictureSteps& s) { rotatePicture(p, s.rotation); }},
        {"flip", [](const PictureSteps& s) { return s.flip != Flip::none; },
         [](Picture& p, const PictureSteps& s) { flipPicture(p, s.flip); }},
        {"background", [](const PictureSteps& s) { return s.blend; },
         [](Picture& p, const PictureSteps& s) { blendPicture(p, s.background); }},
        {"quantize", [](const PictureSteps& s) { return s.quantize != Quantize::truncate && quantizes(s.levels); },
         [](Picture& p, const PictureSteps& s) { quantizePicture(p, s.quantize, s.levels); }},
    };
    return steps;
}

bool changesPixels(const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        if (step.asked(steps)) return true;
    }
    return false;
}

void applySteps(Picture& picture, const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        if (step.asked(steps)) step.apply(picture, steps);
    }
}

}  // namespace bmp565
