// Rows of pixels of 3 or 4 bytes (bgr8, rgb8, bgrx8, rgba8) made into a byte
// a pixel by the vector units, where the CPU has them, from the pairs of
// channels of bitmap/pairs.h: the luma, and RGB332; and into the bits of
// mono. Each is exactly its rule's plain loop, which is what a CPU without
// them runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colours/colour.h"
#include "picture/layout.h"

namespace bmp565 {

using ByteRow = void (*)(const std::uint8_t* row, std::size_t width, std::uint8_t* out);

// The fastest version of each that this CPU runs for `layout`; null for a
// layout that none reads (rgb565).
ByteRow lumaRow(PixelLayout layout);
ByteRow rgb332Row(PixelLayout layout);

// A row of mono as laid out: 1 where the luma is at least the threshold, 0
// and 1 swapped where inverted, eight pixels a byte from the bit order's
// end, the bits past the last pixel 0.
using BitRow = void (*)(const std::uint8_t* row, std::size_t width, const PackOptions& options, std::uint8_t* out);
BitRow monoRow(PixelLayout layout);

// Every version of each that this build has and this CPU runs, the plain
// loop first and the fastest last, for the tests that hold them to it.
struct ByteRowVersion {
    const char* name;
    ByteRow row;
};
std::vector<ByteRowVersion> lumaVersions(PixelLayout layout);
std::vector<ByteRowVersion> rgb332Versions(PixelLayout layout);
struct BitRowVersion {
    const char* name;
    BitRow row;
};
std::vector<BitRowVersion> monoVersions(PixelLayout layout);

}  // namespace bmp565
