// Rotating and flipping as one turn of a picture's rows and columns, and the
// rows of a turned picture, made as they are asked for. A turn that keeps
// rows rows (a flip, 180 degrees) takes each row from the source's rows in
// the order the turn needs, reversed where left and right swap: a bitmap's
// rows, which come in any order, need no picture held. A turn across (90
// and 270 degrees) takes columns for rows, from pixels held: a band of rows
// at a time, turned in tiles that stay in the cache.
#pragma once

#include <cstdint>
#include <memory>

#include "picture/picture.h"
#include "steps/steps.h"

namespace bmp565 {

// The turned picture's pixel (x, y), of a picture turned to W x H pixels,
// is the source's pixel (x', y'), or (y', x') where the turn goes across,
// with x' = W - 1 - x where it mirrors left and right, x' = x where not, and
// y' = H - 1 - y where it mirrors top and bottom, y' = y where not.
struct Turn {
    bool across = false;
    bool mirrorX = false;
    bool mirrorY = false;
    bool any() const { return across || mirrorX || mirrorY; }
};

// Rotating clockwise by `degrees` (0, 90, 180 or 270), then flipping.
Turn turnOf(unsigned degrees, Flip flip);

// The description of the picture of `info` turned: its size and resolution
// swapped where the turn goes across, and the layout its rows come in. A
// row reversed keeps its layout, but that blue, green, red reversed is red,
// green, blue (its bytes are reversed); a turn across hands a bitmap's blue,
// green, red on as blue, green, red and a byte that is no alpha.
PictureInfo turnedInfo(const PictureInfo& info, Turn turn);

// The rows of the picture of `info` turned by a turn that does not go across,
// from its `rows`, which are asked for in the order the turn takes them.
// Both must outlive the turned rows; a row that cannot be had is null.
std::unique_ptr<RowSource> turnedRows(RowSource& rows, const PictureInfo& info, Turn turn);

// The rows of the picture of `info` turned by any turn, from its `pixels`,
// which must outlive them. Throws std::bad_alloc where a band of rows
// cannot be had.
std::unique_ptr<RowSource> turnedRows(const HeldPixels& pixels, const PictureInfo& info, Turn turn);

}  // namespace bmp565
