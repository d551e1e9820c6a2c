#pragma once

#include <cstdint>

namespace bmp565 {

// Sources found by the directory scan.
extern std::int32_t FileCount;
// Sources rejected: not openable, not a 24-bit bitmap, or not convertible.
extern std::int32_t UnlawFileCount;

}  // namespace bmp565
