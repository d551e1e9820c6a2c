// The rows of a plain 24- or 32-bit bitmap (bitmap/headers.h) as they are
// stored, handed out by their place from the top: a bottom-up file's last
// row is the picture's first. Nothing is converted: the rows are bgr8 or
// bgrx8 (picture/layout.h).
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap/bitmap.h"
#include "bitmap/headers.h"
#include "picture/picture.h"

namespace bmp565 {

// The description of such a bitmap.
PictureInfo plainRowsInfo(const PlainRows& rows);

// The place in the file of the picture's row `y`.
std::uint64_t storedRowFor(const PlainRows& rows, std::uint64_t y);

// The rows of a bitmap held whole in `bytes`, which must outlive them.
std::unique_ptr<RowSource> heldBitmapRows(const std::uint8_t* bytes, const PlainRows& rows);

// The pixels of a bitmap held whole in `bytes`, which must outlive them.
HeldPixels heldBitmapPixels(const std::uint8_t* bytes, const PlainRows& rows);

// The rows of a bitmap read from `file` a window at a time, about 256 KiB or
// one row: forwards from a row asked for after the window, backwards from
// one asked for before it, so that a picture read from its last row to its
// first costs no more reads than one read in file order. `file` must
// outlive them, and says why a row could not be read.
std::unique_ptr<RowSource> windowedBitmapRows(SeekableSource& file, const PlainRows& rows);

}  // namespace bmp565
