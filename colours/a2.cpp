// a2: alpha alone, 2 bits a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {

extern const ColourFormat kA2 = alphaFormat<2>("a2");

}  // namespace bmp565
