// The kinds of value that bmp565-export's options take, each with the words
// of its error and the expression that CMake checks a keyword's value with.
// A new kind goes here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/cli/flags.h"
#include "steps/steps.h"

namespace bmp565 {

// An option that takes no value (--table).
ValueKind noValue();

// One of these words (--rows=top-down|bottom-up).
ValueKind choiceOf(std::vector<std::string> words);

// RRGGBB or #RRGGBB, hex digits in any case.
ValueKind colourValue();
// The colour of such a value, red first.
std::array<std::uint8_t, 3> colourOf(const std::string& value);

// A power of two from 1 to `largest`, in decimal digits.
ValueKind powerOfTwoValue(unsigned largest);
unsigned numberOf(const std::string& value);

// A whole number from 0 to `largest`, in decimal digits (leading zeros
// taken, no sign).
ValueKind numberValue(unsigned largest);

// A whole number from 1 to `largest`, in decimal digits (leading zeros
// taken, no sign).
ValueKind countValue(std::uint32_t largest);

// A linker section's name (isSectionName).
ValueKind sectionValue();

// Any text, shown as `shown`: a rule judges it once the command line is read.
ValueKind textValue(std::string shown);

// The largest side of a size that --resize, --fit, --fill and --tiles take:
// a picture of 16384 x 16384 holds the most pixels that the export holds
// (kPictureLimit), so that no size given is too large to be held.
constexpr std::uint32_t kLargestGivenSide = 16384;

// A size WxH in pixels, each side from 1 to kLargestGivenSide in decimal
// digits; where `keptAspect`, Wx or xH too, the side left out 0.
ValueKind sizeValue(bool keptAspect);
PixelSize sizeOf(const std::string& value);

// A rectangle X,Y,W,H in pixels: X and Y from 0, W and H from 1, each at
// most kPictureLimit (no picture held is wider or taller).
ValueKind rectangleValue();
PixelRect rectangleOf(const std::string& value);

}  // namespace bmp565
