// What the output formats of bmp565-export are asked for: the format, the
// colour format and how it packs, the order of the bytes and rows, the
// alpha, the coding, and where and how a C array is placed. Whoever reads
// the command line fills it in.
#pragma once

#include <cstdint>
#include <string>

#include "colours/colour.h"
#include "steps/steps.h"

namespace bmp565 {

// lvgl9 and lvgl8: a C file that defines an LVGL image descriptor, for
// LVGL 9 (lv_image_dsc_t) or LVGL 8 (lv_img_dsc_t).
enum class ExportFormat { c, raw, bmp, lvgl9, lvgl8 };
enum class RowOrder { topDown, bottomUp };
// static: the header defines the array for the file that includes it.
// extern: it declares the array, and defines it for the one file that
// defines IDENT_IMPLEMENTATION before including it.
enum class Linkage { internal, external };
// rle: each row's values run-length coded (formats/rle.h).
enum class Compression { none, rle };
// plane: every alpha byte after every colour value; interleaved: each
// pixel's colour value then its alpha byte.
enum class AlphaLayout { none, plane, interleaved };

// What C compilers see as a uint16_t array's own alignment: at or below it,
// --align writes nothing.
constexpr unsigned kNaturalAlignment = 2;
constexpr unsigned kLargestAlignment = 4096;

struct ExportOptions {
    ExportFormat format = ExportFormat::c;
    const ColourFormat* colour = &kRgb565;
    PackOptions packing;     // how the colour format packs, beyond its rule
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
    // rle, c and raw tables: the offset of every rowInterval-th coded row,
    // so that a reader starts at a row without decoding those above it; 0
    // for no row index.
    std::uint32_t rowInterval = 0;
};

// The most rows between two rows of an index.
constexpr std::uint32_t kLongestRowInterval = 65535;

bool isLvgl(ExportFormat format);
// LVGL 9's name of a colour format that it draws as packed ("L8"), without
// its LV_COLOR_FORMAT_; null for one it does not.
const char* lvgl9ColourFormat(const ColourFormat& format);
// LVGL 8's image of a colour format: its LV_IMG_CF_ name without the
// prefix, and the LV_COLOR_DEPTH that it is drawn at (0: any, as the masks
// of alpha alone are); none for a format that LVGL 8 has no image of.
struct Lvgl8Image {
    const char* name;
    unsigned depth;
};
const Lvgl8Image* lvgl8ColourFormat(const ColourFormat& format);

// Whether the alpha of the source is written: with --alpha, or in a colour
// format that holds it, unless it is made of the luma; or it marks the
// pixels of a chroma key.
inline bool writesAlpha(const ExportOptions& options) {
    if (options.alpha != AlphaLayout::none || options.packing.keyed) return true;
    return holdsAlpha(*options.colour) && !options.packing.alphaFromLuma;
}

// The steps asked for, quantising at the levels of the colour format.
inline PictureSteps stepsOf(const ExportOptions& options) {
    PictureSteps steps = options.steps;
    steps.levels = quantizedLevels(*options.colour, options.packing);
    return steps;
}

}  // namespace bmp565
