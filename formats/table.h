// Many pictures in one output, and the tables of them. Each picture is
// written into the output as it is read (export/collection.cpp); what is
// here is what goes around them.
//
// A raw table is one blob, every field 4 bytes, little-endian, in the layout
// B5T2 (device/unpack565.h reads it, and the B565 of earlier versions):
//   offset 0            magic "B5T2"
//   offset 4            the version, 1
//   offset 8            H, the header's size: 20
//   offset 12           E, an entry's size: 28
//   offset 16           N, the number of pictures
//   offset H + E * i    picture i: the offset of its data from the blob's
//                       start, its data's byte size, width, height, format,
//                       the offset of its row index (0: none) and R, the rows
//                       between two rows of the index (0: none)
//   then each picture's data, in the order given, at an offset that is a
//   multiple of the alignment (--align, 4 by default), and after a coded
//   picture's data, with --row-index, its row index at the next multiple of
//   4: for each plane the offsets of rows 0, R, 2R ... from its data's
//   start; zero bytes fill the gaps.
// The format's bits: 0-7 the kind of value (1: RGB565, 2 bytes each; 2: the
// same, then an alpha plane of 1 byte a pixel; 3: each value followed by its
// alpha byte; 4 and on: the rows of another colour format, blobKindOf), 8
// each value high byte first, 9 rows bottom-up, 10 rows run-length coded;
// the others are 0. A colour format's rows each take its stride,
// ceil(width * bits / 8) bytes.
//
// A c or lvgl table is one C file: every picture as its own export would
// define it (each under its own identifier), then the enum IDENT_index of
// their places and the table IDENT_images[] of their names, widths,
// heights, data sizes and data (and each alpha plane, and each row index;
// of a colour format other than RGB565, each stride and format field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/options.h"

namespace bmp565 {

constexpr std::uint8_t kBlobMagic[4] = {'B', '5', 'T', '2'};
constexpr std::uint32_t kBlobVersion = 1;
constexpr std::size_t kBlobHeadBytes = 20;
constexpr std::size_t kBlobEntryBytes = 28;
constexpr unsigned kBlobAlignment = 4;
constexpr unsigned kRowIndexAlignment = 4;
constexpr std::uint32_t kBlobRgb565 = 1;
constexpr std::uint32_t kBlobRgb565AlphaPlane = 2;
constexpr std::uint32_t kBlobRgb565AlphaInterleaved = 3;
// The kinds of the other colour formats, in the order --help lists them.
constexpr std::uint32_t kBlobRgb332 = 4;
constexpr std::uint32_t kBlobRgb666 = 5;
constexpr std::uint32_t kBlobRgb888 = 6;
constexpr std::uint32_t kBlobXrgb8888 = 7;
constexpr std::uint32_t kBlobArgb8888 = 8;
constexpr std::uint32_t kBlobL8 = 9;
constexpr std::uint32_t kBlobAl88 = 10;
constexpr std::uint32_t kBlobA8 = 11;
constexpr std::uint32_t kBlobA4 = 12;
constexpr std::uint32_t kBlobA2 = 13;
constexpr std::uint32_t kBlobA1 = 14;
constexpr std::uint32_t kBlobMono = 15;
constexpr std::uint32_t kBlobBigEndianValues = 1u << 8;
constexpr std::uint32_t kBlobBottomUp = 1u << 9;
constexpr std::uint32_t kBlobRunLengthCoded = 1u << 10;
// Where a table's 32-bit offsets and sizes end.
constexpr std::uint64_t kLargestBlob = 0xFFFFFFFFu;

// One picture of a table: in a c or lvgl table its identifier; in a raw
// table the fields of its entry.
struct CollectedPicture {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t offset = 0;       // of its data from the blob's start
    std::uint64_t dataBytes = 0;    // its values' bytes, coded or not
    std::uint64_t indexOffset = 0;  // of its row index, or 0
    std::uint32_t interval = 0;     // R, or 0
};

// The kind of value of a colour format's rows (bits 0-7 of the format field),
// with no alpha asked for beside them.
std::uint32_t blobKindOf(const ColourFormat& colour);

// The format field of a raw table's entries (and of a c table's, for a
// colour format other than RGB565).
std::uint32_t blobFormat(const ExportOptions& options);

// The bytes of a raw table's header and entries, before its first picture.
std::uint64_t blobTableBytes(std::size_t count);

// `offset` moved up to the next multiple of `align`.
std::uint64_t alignedUp(std::uint64_t offset, unsigned align);

// The header and the entries of a raw table of `pictures`, whose fields are
// known; what starts the blob.
std::vector<std::uint8_t> blobTable(const std::vector<CollectedPicture>& pictures, std::uint32_t format);

// A row index as a raw table holds it: each row start, 4 bytes, little-endian.
std::vector<std::uint8_t> rowIndexOf(const std::vector<std::uint64_t>& rowStarts);

// What opens a c or lvgl table named `ident`, before its first picture,
// and what closes it after the last one.
std::string tableOpening(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options);
std::string tableClosing(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options);

// The names that a picture named `name` takes in a table named `ident` of
// `options`: its identifier, its macros, its arrays and its place in the enum.
std::vector<std::string> namesOfPicture(const std::string& ident, const std::string& name,
                                        const ExportOptions& options);

// The names that a table named `ident` takes for its own.
std::vector<std::string> namesOfTable(const std::string& ident);

}  // namespace bmp565
