// Every text the tool writes on the console. A name or number goes after a
// text that ends in a space or a colon, and the line ends after it.
#pragma once

#include "platform/console.h"

namespace bmp565 {
namespace text {

extern const LocalText notBitmap;
extern const LocalText notTwentyFourBit;
extern const LocalText foundTotal;
extern const LocalText rejectedTotal;

extern const char* const cantOpenSource;
extern const char* const pressAnyKeyToExit;
extern const char* const cantCreateOutput;
extern const char* const failToWriteOutput;
extern const char* const failToReadSource;
extern const char* const outputIsSource;
extern const char* const haveFound;
extern const char* const failToOpenFound;
extern const char* const cantFindBitmap;

}  // namespace text
}  // namespace bmp565
