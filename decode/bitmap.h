// The pixels of every kind of bitmap that Windows and OS/2 write, once its
// headers passed the reader of bitmap/headers.h, which lays the kinds out:
// palette indices of 1 to 8 bits, masked channels of 16 and 32 bits, blue,
// green and red of 24; RLE8, RLE4 and OS/2's RLE24; OS/2's Huffman 1D; and a
// whole PNG or JPEG picture as the pixel data. Pixels that RLE codes skip
// are black with alpha 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/headers.h"
#include "decode/decode.h"
#include "picture/picture.h"

namespace bmp565 {

// The pixels of a bitmap whose format passed, into a picture of its size.
// Empty, or why the pixels are refused.
std::string decodeBitmapRows(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapRuns(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapHuffman(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size,
                                Picture& picture);

}  // namespace bmp565
