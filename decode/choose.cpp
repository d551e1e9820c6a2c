/*
 * Tries stored rows first, then decoded rows, and falls back to the whole picture.
 */
#include "decode/choose.h"

namespace bmp565 {

RowPlan chooseRows(const SourceFacts& facts, const RowsWanted& wanted, const std::function<bool()>& publishesWhole) {
    if (facts.plainRows && !(facts.plainAccepted && wanted.wholePicture)) return RowPlan::storedRows;
    // Orientations 3 and 4 need the last row first, 5 to 8 swap rows and columns.
    const bool aRowAtATime = facts.orientation <= 2;
    const bool streams =
        facts.decodesRows && aRowAtATime && wanted.onceTopDown && !wanted.wholePicture && !wanted.anyOrder;
    return streams && publishesWhole() ? RowPlan::decodedRows : RowPlan::wholePicture;
}

}  // namespace bmp565
