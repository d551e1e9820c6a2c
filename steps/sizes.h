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

// How the picture takes the size asked for: exactly (--resize, where a side
// of 0 keeps the aspect ratio), within the box (--fit) or covering it
// (--fill).
enum class Sizing { none, resize, fit, fill };

// The size that `sizing` resizes a picture of `source` pixels to for
// `wanted`, and the rectangle of the resized picture then kept: all of it,
// but for --fill.
FillPlan sizingPlan(Sizing sizing, PixelSize source, PixelSize wanted);

}  // namespace bmp565
