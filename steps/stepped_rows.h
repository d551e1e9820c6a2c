// The steps done on rows as they are asked for, where every step asked for
// runs so (stepsRunOnRows, steps/steps.h): the rotation and the flip as one
// turn (steps/turn.h); the background, which changes no opaque pixel,
// nothing on rows that have no alpha (a picture that has is held whole and
// blended first, applyHeldSteps); then each row quantised in its
// place and in its own layout (steps/quantize.h). No row is turned into
// another layout for it: the rows come in the layout their description says.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/picture.h"
#include "steps/quantize.h"
#include "steps/steps.h"
#include "steps/turn.h"

namespace bmp565 {

// The rotation, then the flip, that `steps` ask for.
Turn turnOfSteps(const PictureSteps& steps);

// Whether a step carries something from each row to the next (diffusion's
// errors), so that the rows are to be asked for from the top down: each the
// row after the one before, or the top row, which starts again.
bool rowsInOrder(const PictureSteps& steps);

// The description of the picture of `info` with its steps done.
PictureInfo steppedInfo(const PictureInfo& info, const PictureSteps& steps);

class SteppedRows : public RowSource {
public:
    // From `rows` of the picture of `info`, asked for in the order the turn
    // takes them, which must not go across. `rows` must outlive these.
    SteppedRows(RowSource& rows, const PictureInfo& info, const PictureSteps& steps);
    // From the picture's `pixels` held, which must outlive these; any turn.
    // Throws std::bad_alloc where a band of rows cannot be had.
    SteppedRows(const HeldPixels& pixels, const PictureInfo& info, const PictureSteps& steps);

    // The description of the rows: steppedInfo.
    const PictureInfo& info() const { return info_; }

    // Row `y`, valid until the next call; null where the source's row
    // cannot be had.
    const std::uint8_t* row(std::uint64_t y) override;

private:
    void quantizeRows(const PictureSteps& steps);

    std::unique_ptr<RowSource> turned_;
    RowSource* rows_;
    PictureInfo info_;
    std::unique_ptr<LayoutQuantizer> quantizer_;
    std::vector<std::uint8_t> row_;
};

}  // namespace bmp565
