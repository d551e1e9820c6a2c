// Gives the transparent pixels of a picture the colour of their
// neighbourhood, so that a display that scales or filters the picture mixes
// no stray colour (often black) into the edges of what is shown.
#pragma once

#include "export/picture.h"

namespace bmp565 {

// In passes: each pixel of alpha 0 that is not yet filled but has filled
// pixels among its 8 neighbours takes their mean colour, each channel's sum
// over their count rounded to the nearest whole number (a half up), and is
// filled from the next pass on. Pixels of alpha above 0 are filled from the
// start. The passes go on until every pixel is filled; a picture with no
// pixel above alpha 0 is left as it is. Alpha itself is never changed.
// Takes time in proportion to the pixels, each pass looking only at the
// pixels next to those the pass before filled. Throws std::bad_alloc where
// its working memory (about 1 byte a pixel and 4 a transparent pixel)
// cannot be had.
void bleedAlpha(Picture& picture);

}  // namespace bmp565
