// The kinds of value that bmp565-export's options take, each with the words
// of its error and the expression that CMake checks a keyword's value with.
// A new kind (a size WxH, a rectangle, a range of integers) goes here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/cli/flags.h"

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

// A whole number from 0 to `largest`, in decimal digits.
ValueKind numberValue(unsigned largest);

// A linker section's name (isSectionName).
ValueKind sectionValue();

// Any text, shown as `shown`: a rule judges it once the command line is read.
ValueKind textValue(std::string shown);

}  // namespace bmp565
