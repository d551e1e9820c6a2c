// bmp565-export: a picture's pixels, packed with bmp565's rule, as firmware
// takes them: a C header, raw values, or a 16-bit bitmap.
//
// PNG, JPEG, GIF, WebP and every other kind of bitmap are decoded whole
// (export/picture.h) and handed over as top-down 24-bit rows. The sources
// streamed row by row:
//   offset  0  14 bytes  file header  "BM", file size, 2 reserved, pixel-data offset
//   offset 14  40, 52, 56, 108 or 124 bytes  info header: width, height (negative
//                        for rows top-down), 24 bits (BI_RGB) or 32 bits (BI_RGB,
//                        or BI_BITFIELDS with masks 00FF0000 0000FF00 000000FF,
//                        after a 40-byte header or inside a longer one)
//   offset bfOffBits     rows of blue, green, red (and an ignored fourth byte at
//                        32 bits), each padded to four bytes
//
// Everything here is free of files and of the platform: the program around it
// reads the source, asks for its rows and writes what comes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "export/steps.h"

namespace bmp565 {

// lvgl9 and lvgl8: a C file that defines an LVGL image descriptor, for
// LVGL 9 (lv_image_dsc_t) or LVGL 8 (lv_img_dsc_t).
enum class ExportFormat { c, raw, bmp, lvgl9, lvgl8 };
enum class ByteOrder { little, big };
enum class RowOrder { topDown, bottomUp };
// static: the header defines the array for the file that includes it.
// extern: it declares the array, and defines it for the one file that
// defines IDENT_IMPLEMENTATION before including it.
enum class Linkage { internal, external };
// rle: each row's values run-length coded (export/rle.h).
enum class Compression { none, rle };

// What C compilers see as a uint16_t array's own alignment: at or below it,
// --align writes nothing.
constexpr unsigned kNaturalAlignment = 2;
constexpr unsigned kLargestAlignment = 4096;

// Enough of a source to judge any header it may have: the file header, the
// longest info header, and masks after it.
constexpr std::size_t kSourceHeadBytes = 14 + 124 + 12;

// A source that passed its checks.
struct SourceLayout {
    std::uint32_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    unsigned bytesPerPixel = 3;
    std::uint64_t dataOffset = 0;
    std::uint64_t rowBytes = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

// Accepted, or the reason in plain words why not.
struct SourceJudgement {
    bool accepted = false;
    std::string reason;
    SourceLayout layout;
};

// Judges the first `count` bytes of a source of `size` bytes.
SourceJudgement judgeSource(const std::uint8_t* head, std::size_t count, std::uint64_t size);

// Why `format` cannot hold the picture of `layout`; empty when it can.
std::string formatRefusal(const SourceLayout& layout, ExportFormat format);

// The source row (in file order) that goes out as row `outputRow`.
std::uint64_t sourceRowFor(const SourceLayout& layout, RowOrder rows, std::uint64_t outputRow);

// Packs one source row into `width` values, two bytes each, low byte first.
// `scratch` holds 3 * width bytes: a 32-bit row is gathered there first.
void packRow(const SourceLayout& layout, const std::uint8_t* row, std::uint8_t* scratch, std::uint8_t* values);

// The source's rows, each `rowBytes` long, by their place in the file. The
// row stays valid until the next call; null means it could not be read.
class RowSupply {
public:
    virtual ~RowSupply() = default;
    virtual const std::uint8_t* row(std::uint64_t index) = 0;
};

struct ExportOptions {
    ExportFormat format = ExportFormat::c;
    ByteOrder byteOrder = ByteOrder::little;
    RowOrder rows = RowOrder::topDown;
    std::string name;        // c: the array's identifier; lvgl: the descriptor's
    std::string sourceName;  // c, lvgl: the source's base name, for the comment
    unsigned align = 1;      // c, lvgl: the array's alignment in bytes, a power of two
    std::string section;     // c, lvgl: the linker section of the array, or empty
    bool progmem = false;    // c: PROGMEM on AVR
    Linkage linkage = Linkage::internal;
    PictureSteps steps;      // what is done to the pixels before packing
    AlphaLayout alpha = AlphaLayout::none;
    Compression compression = Compression::none;
};

// Writes the whole picture of an accepted `layout` in `options`' format.
// The sink is open already; only write() is called.
WriteResult exportPicture(const SourceLayout& layout, const ExportOptions& options, RowSupply& rows,
                          ByteSink& sink);

// The 66 header bytes of a bmp export.
std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const SourceLayout& layout, RowOrder rows);

// The comment, guard, includes, defines and declarations that open a c
// export, up to the line after which the values come. `codedBytes`: with
// --compress, the bytes of the coded rows that follow (NAME_BYTES).
std::string headerPreamble(const SourceLayout& layout, const ExportOptions& options, std::uint64_t codedBytes = 0);

// What closes a c export after its last value.
std::string headerEnd(const ExportOptions& options);

// With --alpha=plane, what closes the array of values and opens the alpha
// plane's array.
std::string alphaPlaneStart(const ExportOptions& options);

// --- LVGL image descriptors ---

bool isLvgl(ExportFormat format);

// Why the descriptor of `format` cannot hold the picture of `layout`: LVGL 8
// holds width and height in 11 bits, LVGL 9 in 16, with a row's bytes
// (its stride) in 16 bits too. Empty when it can.
std::string lvglRefusal(const SourceLayout& layout, ExportFormat format);

// The comment, the includes, the checks of LVGL's build and the pixel
// array's definition that open an lvgl export, up to its first byte.
std::string lvglPreamble(const SourceLayout& layout, const ExportOptions& options);

// What closes an lvgl export after its last byte: the array's end and the
// descriptor that points at it.
std::string lvglEnd(const SourceLayout& layout, const ExportOptions& options);

// What a c export prints for the value whose bytes are `low` and `high`.
std::uint16_t printedValue(std::uint8_t low, std::uint8_t high, ByteOrder order);

// --- identifiers ---

enum class NameProblem { none, notIdentifier, keyword, reserved, taken };

// Why `ident` cannot name the array: no C identifier, a C or C++ keyword, a
// name that it or one of its macros (NAME_WIDTH, NAME_HEIGHT, NAME_H,
// NAME_IMPLEMENTATION) would take from what C and C++ reserve for the
// compiler (a leading underscore before a capital or another underscore, two
// underscores in a row), or a name that one of them would share with what
// <stdio.h>, <stdint.h>, <limits.h>, C++'s std or the compiler defines.
NameProblem identifierProblem(const std::string& ident);

// Whether an lvgl export may not take `ident`, a name of LVGL's own kind:
// one that starts with lv_ in any case (lv_color_white, LV_COLOR_FORMAT_RGB565),
// or lv, whose array lv_map would be one.
bool isLvglName(const std::string& ident);

// Why --name cannot name an lvgl export, or nothing where it can.
std::string lvglNameError(const std::string& ident);

// The identifier made from a file's base name: its last extension dropped,
// every byte outside [A-Za-z0-9_] made '_', runs of '_' made one and none
// left at either end, "img_" before a leading digit and, for the lvgl
// formats, before a name of LVGL's, "image" for nothing left, and "_img"
// added to a name that cannot serve.
std::string defaultIdentifier(const std::string& baseName, ExportFormat format);

std::string upperCase(const std::string& ident);

// A linker section's name as a header may quote it: letters, digits and
// . _ $ - , only (".ext_flash", "__DATA,__pictures").
bool isSectionName(const std::string& name);

// The name as a C comment may hold it: control bytes, bytes outside ASCII
// and the bytes of a comment's start or end shown as '?'.
std::string shownInComment(const std::string& name);

// --- what the command line asks for (export/cli/) ---

enum class Request { exportPicture, help, version, usageError };

struct Arguments {
    Request request = Request::usageError;
    std::string error;  // for usageError, unless only the usage line is due
    std::string source;
    int sourceIndex = 0;  // its place in argv
    // Every SOURCE, the first one as `source`, and their places in argv.
    std::vector<std::string> sources;
    std::vector<int> sourceIndexes;
    bool table = false;  // --table, or more than one SOURCE
    std::string output;   // "-" for standard output
    int outputIndex = -1;  // its place in argv, where it is named there
    ExportOptions options;
    bool nameGiven = false;  // options.name is --name's, else it follows from the files' names
};

}  // namespace bmp565
