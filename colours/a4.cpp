// a4: alpha alone, 4 bits a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {

extern const ColourFormat kA4 = alphaFormat<4>("a4");

}  // namespace bmp565
