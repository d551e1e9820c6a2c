// The bitmap reader of bmp565-export: every kind of bitmap that Windows and
// OS/2 write, read whole from its bytes.
//
//   offset  0  14 bytes  file header  "BM", file size, 2 reserved, pixel-data offset
//   offset 14  12 bytes  OS/2 1.x: 16-bit width and height, planes, bit count;
//                        palette entries of 3 bytes (blue, green, red)
//           or 16/64     OS/2 2.x: as Windows' first 16 or 40 bytes; compression 3
//                        is Huffman 1D there and 4 is RLE24
//           or 40..124   Windows: 40, 52 (red, green, blue masks), 56 (and alpha),
//                        108 (V4) or 124 (V5); palette entries of 4 bytes
//   then                 the masks of a 40-byte header with BI_BITFIELDS (3 of
//                        them) or BI_ALPHABITFIELDS (4), then the palette
//   offset bfOffBits     rows bottom-up (top-down for a negative height), each
//                        padded to four bytes; RLE8, RLE4 or (OS/2) RLE24 codes;
//                        OS/2's Huffman 1D codes; or a whole PNG or JPEG picture
//
// 1-, 2-, 4- and 8-bit pixels index the palette, which may be shorter than
// the bit count allows; 16- and 32-bit pixels hold contiguous channel masks;
// 24-bit pixels are blue, green, red. The fourth byte of a 32-bit BI_RGB
// pixel is never alpha. Pixels that RLE codes skip are black with alpha 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/headers.h"
#include "export/picture.h"

namespace bmp565 {

// The pixels of a bitmap whose format passed, into a picture of its size.
// Empty, or why the pixels are refused.
std::string decodeBitmapRows(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapRuns(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture);
std::string decodeBitmapHuffman(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size,
                                Picture& picture);

}  // namespace bmp565
