// Many pictures in one output, and pictures whose rows are run-length coded
// (export/rle.h): each picture is read and turned into what the output holds
// of it before the output is opened, so that a picture that cannot be read
// leaves nothing written.
//
// A raw table is one blob, every field little-endian:
//   offset 0            4 bytes   magic "B565"
//   offset 4            4 bytes   N, the number of pictures
//   offset 8 + 20 * i   20 bytes  picture i: offset of its data from the
//                                 blob's start, its data's byte size, width,
//                                 height, format (4 bytes each)
//   then each picture's data, in the order given, at an offset that is a
//   multiple of the alignment (--align, 4 by default), zero bytes between.
// The format's bits: 0-7 the kind of value (1: RGB565, 2 bytes each; 2: the
// same, then an alpha plane of 1 byte a pixel; 3: each value followed by its
// alpha byte), 8 each value high byte first, 9 rows bottom-up, 10 rows
// run-length coded; the others are 0.
//
// A c or lvgl table is one C file: every picture as its own export would
// define it (each under its own identifier), then the enum IDENT_index of
// their places and the table IDENT_images[] of their names, widths,
// heights, data sizes and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "export/export.h"

namespace bmp565 {

constexpr std::uint8_t kBlobMagic[4] = {'B', '5', '6', '5'};
constexpr std::size_t kBlobHeadBytes = 8;
constexpr std::size_t kBlobEntryBytes = 20;
constexpr unsigned kBlobAlignment = 4;
constexpr std::uint32_t kBlobRgb565 = 1;
constexpr std::uint32_t kBlobRgb565AlphaPlane = 2;
constexpr std::uint32_t kBlobRgb565AlphaInterleaved = 3;
constexpr std::uint32_t kBlobBigEndianValues = 1u << 8;
constexpr std::uint32_t kBlobBottomUp = 1u << 9;
constexpr std::uint32_t kBlobRunLengthCoded = 1u << 10;

// One picture as its output holds it.
struct CollectedPicture {
    std::string name;                  // c, lvgl: its identifier
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t dataBytes = 0;       // its values' bytes, coded or not
    std::vector<std::uint8_t> output;  // raw: its values; c, lvgl: its text
};

// The format field of a raw table's entries.
std::uint32_t blobFormat(const ExportOptions& options);

// The blob's size with its pictures aligned to `align` bytes.
std::uint64_t blobSize(const std::vector<CollectedPicture>& pictures, unsigned align);

// Writes the table and the pictures of a raw table.
bool writeBlob(const std::vector<CollectedPicture>& pictures, unsigned align, std::uint32_t format, ByteSink& sink);

// What opens a c or lvgl table named `ident`, before its first picture,
// and what closes it after the last one.
std::string tableOpening(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options);
std::string tableClosing(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options);

// The names that a picture named `name` takes in a table named `ident`:
// its identifier, its macros, its pixel array and its place in the enum.
std::vector<std::string> namesOfPicture(const std::string& ident, const std::string& name);

// The names that a table named `ident` takes for its own.
std::vector<std::string> namesOfTable(const std::string& ident);

// Whether the pictures go out as one collection rather than one picture
// written as it is read: a table, or coded rows.
bool isCollection(const Arguments& args);

// Every picture as a table or coded rows, in args' format, to args' output;
// the exit status.
int exportCollection(const Arguments& args);

}  // namespace bmp565
