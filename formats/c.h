// The text of a c export around its values, for the c format and for coded
// rows written as C (formats/coded.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "formats/options.h"
#include "picture/picture.h"

namespace bmp565 {

// The comment, guard, includes, defines and declarations that open a c
// export of the picture of `info`, up to the line after which the values
// come; `codedBytes`, with coded rows, the bytes they take.
std::string headerPreamble(const PictureInfo& info, const ExportOptions& options, std::uint64_t codedBytes = 0);

// With --alpha=plane, what closes the array of values and opens the alpha
// plane's array.
std::string alphaPlaneStart(const ExportOptions& options);

// With a row index of coded rows, what closes the array of values and opens
// the row index's array.
std::string rowIndexStart(const ExportOptions& options);

// What closes a c export after its last value.
std::string headerEnd(const ExportOptions& options);

}  // namespace bmp565
