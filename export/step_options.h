// The options of bmp565-export that choose what is done to the pixels
// (--rotate, --flip, --background, --quantize) and whether alpha goes out
// (--alpha).
#pragma once

#include <string>

#include "export/export.h"

namespace bmp565 {

// Sets one of them (`option` is its long name without the dashes); the error in words, or nothing.
std::string setStepOption(ExportOptions& options, const std::string& option, const std::string& value);

// The combinations of them that make no sense with the format and the byte
// order; empty where there is none.
std::string stepCombinationError(const ExportOptions& options);

// Whether the picture must be held whole: a step that changes pixels, or alpha.
bool needsWholePicture(const ExportOptions& options);

}  // namespace bmp565
