/*
 * Hands out a picture's rows one at a time, turned first and quantised last. rows_ points at the
 * caller's rows or at the turning reader that turned_ owns, and row() pulls from it, so nothing is
 * computed until a row is asked for.
 */
#include "steps/stepped_rows.h"

#include <cstring>

namespace bmp565 {

Turn turnOfSteps(const PictureSteps& steps) { return turnOf(steps.rotation, steps.flip); }

bool rowsInOrder(const PictureSteps& steps) { return steps.quantize == Quantize::diffusion; }

PictureInfo steppedInfo(const PictureInfo& info, const PictureSteps& steps) {
    return turnedInfo(info, turnOfSteps(steps));
}

SteppedRows::SteppedRows(RowSource& rows, const PictureInfo& info, const PictureSteps& steps)
    : rows_(&rows), info_(steppedInfo(info, steps)) {
    const Turn turn = turnOfSteps(steps);
    if (turn.any()) {
        turned_ = turnedRows(rows, info, turn);
        rows_ = turned_.get();
    }
    quantizeRows(steps);
}

// turned_ is declared before rows_ in the class and so is built first, which turned_.get() relies
// on.
SteppedRows::SteppedRows(const HeldPixels& pixels, const PictureInfo& info, const PictureSteps& steps)
    : turned_(turnedRows(pixels, info, turnOfSteps(steps))), rows_(turned_.get()), info_(steppedInfo(info, steps)) {
    // Comes after info_ is set, because the quantiser and its row buffer take the turned width and
    // layout from it.
    quantizeRows(steps);
}

// Each row is quantised in a copy: the source's rows may be the file's own
// bytes, and may be asked for again.
void SteppedRows::quantizeRows(const PictureSteps& steps) {
    if (steps.quantize == Quantize::truncate || !quantizes(steps.levels)) return;
    quantizer_ = std::make_unique<LayoutQuantizer>(steps.quantize, info_.width, info_.layout, steps.levels);
    row_.resize(std::size_t{bytesPerPixel(info_.layout)} * info_.width);
}

const std::uint8_t* SteppedRows::row(std::uint64_t y) {
    const std::uint8_t* from = rows_->row(y);
    if (!from || !quantizer_) return from;
    std::memcpy(row_.data(), from, row_.size());
    quantizer_->quantize(row_.data(), static_cast<std::uint32_t>(y));
    return row_.data();
}

}  // namespace bmp565
