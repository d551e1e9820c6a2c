// a1: alpha alone, 1 bit a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {

extern const ColourFormat kA1 = alphaFormat<1>("a1");

}  // namespace bmp565
