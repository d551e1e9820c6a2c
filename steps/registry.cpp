// Every step of a picture held whole, a line each in the order in which they
// run: whether the options ask for it, what it does, and how it runs on rows
// where it can (steps/stepped_rows.h). A new step is a file of its own that
// defines what its line calls, declared in steps/steps.h, and its line here
// at its place in the order.
#include "steps/stepped_rows.h"
#include "steps/steps.h"

namespace bmp565 {

const std::vector<PictureStep>& pictureSteps() {
    static const std::vector<PictureStep> steps = {
        {"rotate", [](const PictureSteps& s) { return s.rotation != 0; },
         [](Picture& p, const PictureSteps& s) { rotatePicture(p, s.rotation); }, OnRows::turn},
        {"flip", [](const PictureSteps& s) { return s.flip != Flip::none; },
         [](Picture& p, const PictureSteps& s) { flipPicture(p, s.flip); }, OnRows::turn},
        {"background", [](const PictureSteps& s) { return s.blend; },
         [](Picture& p, const PictureSteps& s) { blendPicture(p, s.background); }, OnRows::translucent},
        {"quantize", [](const PictureSteps& s) { return s.quantize != Quantize::truncate; },
         [](Picture& p, const PictureSteps& s) { quantizePicture(p, s.quantize); }, OnRows::eachRow},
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

bool stepsRunOnRows(const PictureSteps& steps, bool topDown) {
    bool afterEachRow = false;
    for (const PictureStep& step : pictureSteps()) {
        if (!step.asked(steps)) continue;
        if (step.onRows == OnRows::no || (afterEachRow && step.onRows != OnRows::eachRow)) return false;
        afterEachRow = afterEachRow || step.onRows == OnRows::eachRow;
    }
    return topDown || !rowsInOrder(steps);
}

void applyTranslucentSteps(Picture& picture, const PictureSteps& steps) {
    for (const PictureStep& step : pictureSteps()) {
        if (step.onRows == OnRows::translucent && step.asked(steps)) step.apply(picture, steps);
    }
}

}  // namespace bmp565
