// The size that a source's header gives, read without decoding its pixels:
// what a table of many pictures adds up before it decodes any of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp565 {

struct DeclaredSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Both below 2^31, as every kind gives them; false for a kind not known,
    // a header cut short, or one that the decoder refuses.
    bool known = false;
    // The Exif orientation that its rows are to be shown in (decode/exif.h),
    // as a PNG's eXIf chunk or a JPEG's APP1 gives it before the pixels; 1
    // where none does.
    unsigned orientation = 1;
};

// The width and height of the picture whose file starts with the `size`
// bytes at `bytes`, by its first bytes: a bitmap's info header and a PNG's
// IHDR lie within its first 150 bytes; a JPEG's frame header may lie
// anywhere before its pixel data, which `bytes` are to hold.
DeclaredSize declaredSize(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
