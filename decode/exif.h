// The orientation that a picture's Exif data gives it: how its stored rows
// are turned to show the picture as its camera saw it. A pure reader of the
// TIFF structure that Exif is, for JPEG's APP1 segment and PNG's eXIf chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp565 {

// Exif's orientation of the stored rows, 1 to 8 (1: they are as shown; 2: mirrored left to right; 3: turned by
// 180 degrees; 4: mirrored top to bottom; 5: mirrored across the diagonal from the top left; 6: to be turned 90
// degrees clockwise; 7: mirrored across the other diagonal; 8: to be turned 90 degrees anticlockwise).
//
// `tiff` holds `size` bytes of a TIFF structure ("II*\0" or "MM\0*", then the offset of IFD0), in either byte
// order; the orientation is IFD0's tag 0x0112, a SHORT of count 1. Whatever else the bytes hold (no such tag, a
// value outside 1 to 8, another type, an offset or an entry outside the bytes) gives 1, the rows as stored: Exif
// is a camera's note beside the picture, and a note that cannot be read leaves the picture as it is stored, as
// viewers show it. Nothing outside the bytes is read.
unsigned exifOrientation(const std::uint8_t* tiff, std::size_t size);

// Whether a JPEG's APP1 segment (its bytes after the length) is an Exif one, which starts with "Exif" and two zero
// bytes before its TIFF structure; if so, `orientation` is that structure's.
bool jpegExifOrientation(const std::uint8_t* segment, std::size_t size, unsigned& orientation);

}  // namespace bmp565
