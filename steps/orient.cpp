// A picture turned as its Exif orientation says, by the steps that rotate
// and flip: each orientation is a turn clockwise and then, for the mirrored
// ones, a mirror left to right (5: the transpose, 7: the transverse).
#include "steps/steps.h"

namespace bmp565 {

void orientPicture(Picture& picture) {
    static const struct {
        unsigned rotation;
        Flip flip;
    } turns[9] = {{0, Flip::none},         {0, Flip::none},         {0, Flip::horizontal},
                  {180, Flip::none},       {0, Flip::vertical},     {90, Flip::horizontal},
                  {90, Flip::none},        {270, Flip::horizontal}, {270, Flip::none}};
    const auto& turn = turns[picture.exifOrientation <= 8 ? picture.exifOrientation : 1];
    rotatePicture(picture, turn.rotation);
    if (turn.flip != Flip::none) flipPicture(picture, turn.flip);
    picture.exifOrientation = 1;
}

}  // namespace bmp565
