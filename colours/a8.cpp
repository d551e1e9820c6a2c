// a8: alpha alone, a byte a pixel: a mask that firmware recolours.
#include "colours/pack.h"

namespace bmp565 {

extern const ColourFormat kA8 = alphaFormat<8>("a8");

}  // namespace bmp565
