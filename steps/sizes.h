// The sizes that --resize, --fit and --fill give a picture, worked out in
// whole numbers. A side worked out from the other keeps the source's aspect
// ratio: it is the source's side times the given side over the source's
// other side, rounded to the nearest pixel (a half rounds up), and at
// least 1. The sizes given are a picture's and a box's, each side from 1 to
// 2^32 - 1; the sizes worked out are 64-bit, so that one too large to be
// held is seen as it is and refused by whoever asks for it.
#pragma once

#include <cstdint>

#include "steps/crop.h"

namespace bmp565 {

struct PixelSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// --resize=Wx or xH: `wanted` with one side 0 is that side worked out from
// the other. A size with both sides given is kept as it is.
PixelSize keptAspectSize(PixelSize source, PixelSize wanted);

// --fit=WxH: the largest size within the box whose other side keeps the
// aspect ratio. Where the box is relatively wider than the source
// (W * source height > H * source width), the height is H and the width
// worked out from it; otherwise the width is W and the height worked out
// from it (no more than H). A picture smaller than the box is enlarged.
PixelSize fitSize(PixelSize source, PixelSize box);

// --fill=WxH: the picture is resized to cover the box and then cut to it.
// Where the box is relatively wider than the source (W * source height >=
// H * source width), the width is W and the height worked out from it (at
// least H); otherwise the height is H and the width worked out from it (at
// least W). The cut is centred: it starts (resized width - W) / 2 columns
// and (resized height - H) / 2 rows in, rounded down, so that an odd pixel
// left over goes from the right or the bottom. The cut's place is exact
// where the resized size can be held (its sides below 2^32).
struct FillPlan {
    PixelSize resized;
    PixelRect crop;
};
FillPlan fillPlan(PixelSize source, PixelSize box);

// A size turned clockwise by 90, 180 or 270 degrees: a quarter turn swaps
// the sides. A --fit or --fill box is in the orientation of the picture as
// it goes out, after its rotation: turned back by the same degrees, it is a
// box for the picture before the rotation (--rotate=90 --fit=240x320 makes
// a landscape photo 240 x 320 once turned).
PixelSize turnedSize(PixelSize size, unsigned degrees);

}  // namespace bmp565
