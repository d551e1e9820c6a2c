// The text of an lvgl export around its bytes: a C file that includes LVGL
// as the images of LVGL's own converter do, stops the build in words where
// LVGL is not built to draw what it holds, holds the pixel bytes in a static
// array IDENT_map, and defines the descriptor IDENT that points at them.
//
// The bytes are in memory order, so that the file means the same on every
// processor: RGB565 low byte first; its bytes swapped (high byte first) for
// --byte-order=big, which LVGL 9 names RGB565_SWAPPED and LVGL 8 takes when
// built with LV_COLOR_16_SWAP 1. LVGL 9 also takes the colour formats that
// its software renderer draws, their rows as the raw export packs them;
// LVGL 8 its masks of alpha alone and the colours of its lv_color_t at the
// depth that the build names, which the file checks.
#include <cstring>
#include <string>
#include <vector>

#include "formats/c_text.h"
#include "formats/format.h"
#include "formats/names.h"

namespace bmp565 {
namespace {

// LVGL 8 holds width and height in 11 bits; LVGL 9 in 16, and a row's bytes too.
constexpr std::uint64_t kLvgl8Largest = 2047;
constexpr std::uint64_t kLvgl9Largest = 65535;
constexpr unsigned kBytesPerPixel = 2;

std::string check(const std::string& condition, const std::string& sentence) {
    return chosen({{condition, errorLine(sentence)}});
}

unsigned version(ExportFormat format) { return format == ExportFormat::lvgl8 ? 8 : 9; }

bool rgb565(const ExportOptions& o) { return o.colour == &kRgb565; }

// LVGL 8's name of the image, without its LV_IMG_CF_: the colour format's,
// RGB565's with its alpha, or the keyed one of a colour.
std::string lvgl8Format(const ExportOptions& o) {
    if (o.alpha == AlphaLayout::plane) return "RGB565A8";
    if (o.alpha == AlphaLayout::interleaved) return "TRUE_COLOR_ALPHA";
    if (o.packing.keyed) return "TRUE_COLOR_CHROMA_KEYED";
    return lvgl8ColourFormat(*o.colour)->name;
}

// The LV_COLOR_DEPTH that the image is drawn at; 0 for any.
unsigned lvgl8Depth(const ExportOptions& o) { return lvgl8ColourFormat(*o.colour)->depth; }

// The colour format of the descriptor, as the version's enum names it.
std::string colourFormat(const ExportOptions& o) {
    if (o.format == ExportFormat::lvgl8) return "LV_IMG_CF_" + lvgl8Format(o);
    if (!rgb565(o)) return std::string("LV_COLOR_FORMAT_") + lvgl9ColourFormat(*o.colour);
    if (o.alpha == AlphaLayout::plane) return "LV_COLOR_FORMAT_RGB565A8";
    return o.byteOrder == ByteOrder::little ? "LV_COLOR_FORMAT_RGB565" : "LV_COLOR_FORMAT_RGB565_SWAPPED";
}

// Where the alpha bytes are, as the comment says it.
std::string alphaNote(const ExportOptions& o) {
    if (o.alpha == AlphaLayout::plane) return " * Then the alpha of every pixel, one byte each, rows top-down.\n";
    if (o.alpha == AlphaLayout::interleaved) {
        return std::string(" * Each pixel's ") + (rgb565(o) ? "two bytes are" : "byte is") + " followed by its alpha.\n";
    }
    return "";
}

std::string hexDigits(std::uint32_t value, unsigned digits) {
    std::string hex;
    for (unsigned i = digits; i-- > 0;) hex += "0123456789ABCDEF"[(value >> (4 * i)) & 15];
    return hex;
}

// LVGL 8 compares each pixel with LV_COLOR_CHROMA_KEY, which lv_conf.h sets
// and no preprocessor test can read: the comment names the colour.
std::string keyNote(const ExportOptions& o) {
    if (!o.packing.keyed) return "";
    const auto& k = o.packing.key;
    const std::string rgb = hexDigits(std::uint32_t{k[0]} << 16 | std::uint32_t{k[1]} << 8 | k[2], 6);
    return " * Pixels whose alpha was below 128 hold the key colour 0x" + rgb +
           ", and no other pixel\n * does: build LVGL with LV_COLOR_CHROMA_KEY lv_color_hex(0x" + rgb +
           ") in lv_conf.h.\n";
}

// LVGL 8.3 at 8-bit colour draws without anti-aliasing by default, and then
// rounds an ALPHA_8BIT mask to 0 or 255 in the image's own bytes: a const
// array stops the program.
std::string maskNote(const ExportOptions& o) {
    if (o.format != ExportFormat::lvgl8 || !alphaAlone(*o.colour) || o.colour->bits != 8) return "";
    return " * At LV_COLOR_DEPTH 8, draw it with a widget on a display whose driver has\n"
           " * anti-aliasing on (disp_drv.antialiasing = 1), not on a canvas: without it\n"
           " * LVGL 8.3 rounds the mask in place, and this array is const.\n";
}

std::string mapName(const ExportOptions& o) { return o.name + "_map"; }

// The array's first line: C11's _Alignas among its specifiers, attributes
// after its declarator.
std::string definition(const ExportOptions& o, const std::string& among, const std::string& after) {
    return "static const " + among + "LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t " + mapName(o) + "[]" +
           after + " = {\n";
}

// The array's definition, placed as the options ask; an LVGL image is C alone.
std::string arrayDefinition(const ExportOptions& o) {
    const ArrayPlacement placement{mapName(o), o.section, o.align, 1, false, false};
    return placedDefinition(placement, [&](const std::string&, const std::string& among, const std::string& after) {
        return definition(o, among, after);
    });
}

std::string placementNote(const ExportOptions& o) {
    std::string note;
    if (o.align > 1) note += " * The pixels aligned to " + std::to_string(o.align) + " bytes.\n";
    if (!o.section.empty()) note += " * The pixels in the linker section " + o.section + ".\n";
    return note;
}

// What each pixel holds: RGB565 in its byte order, or the colour format's
// rule, each of its lines after " * ", with the bytes of its rows.
std::string pixelNote(const ExportOptions& o) {
    if (rgb565(o)) {
        const std::string order = o.byteOrder == ByteOrder::little ? "low" : "high";
        return " * Each pixel is ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3), " + order +
               " byte first, rows top-down.\n";
    }
    std::string lines = commentLines(o.colour->rule(o.packing)) + ", rows top-down.\n";
    if (o.colour->bits < 8) {
        lines += " * " + std::to_string(8 / o.colour->bits) +
                 " pixels a byte, the leftmost in its most significant bits; each row\n * starts on a byte.\n";
    } else if (o.colour->byteOrdered) {
        const char* const last = o.colour->bits == 24 ? "" : holdsAlpha(*o.colour) ? ", A" : ", 0xFF";
        lines += std::string(" * Each value's bytes low first: B, G, R") + last + " in memory.\n";
    }
    return lines;
}

std::string comment(const PictureInfo& layout, const ExportOptions& o) {
    const std::string declare = o.format == ExportFormat::lvgl8 ? "LV_IMG_DECLARE" : "LV_IMAGE_DECLARE";
    return "/* " + shownInComment(o.sourceName) + ": " + std::to_string(layout.width) + " x " +
           std::to_string(layout.height) + " pixels as an LVGL " + std::to_string(version(o.format)) +
           " image (" + colourFormat(o) + "), written by bmp565-export.\n" + pixelNote(o) + alphaNote(o) +
           keyNote(o) + maskNote(o) + placementNote(o) +
           " * Compile this file as C99 or later; other files declare the image with\n * " + declare + "(" +
           o.name + "). */\n";
}

const char kIncludes[] =
    "#if defined(LV_LVGL_H_INCLUDE_SIMPLE)\n#include \"lvgl.h\"\n#else\n#include \"lvgl/lvgl.h\"\n#endif\n\n";

const char kAttributes[] =
    "#ifndef LV_ATTRIBUTE_MEM_ALIGN\n#define LV_ATTRIBUTE_MEM_ALIGN\n#endif\n"
    "#ifndef LV_ATTRIBUTE_LARGE_CONST\n#define LV_ATTRIBUTE_LARGE_CONST\n#endif\n\n";

// LVGL 8 draws a colour's bytes as its lv_color_t holds them, of the
// build's depth: 16 bits swapped or not, 8 or 32; a mask at any depth.
std::string lvgl8Checks(const ExportOptions& o) {
    const unsigned depth = lvgl8Depth(o);
    if (depth == 0) return "";
    const std::string bits = std::to_string(depth);
    const std::string depthCheck = check("LV_COLOR_DEPTH != " + bits, o.name + " holds " + bits +
                                                                          "-bit pixels: build LVGL with LV_COLOR_DEPTH " +
                                                                          bits);
    if (depth != 16) return depthCheck;
    const bool little = o.byteOrder == ByteOrder::little;
    return depthCheck +
           check(little ? "LV_COLOR_16_SWAP" : "!LV_COLOR_16_SWAP",
                 o.name + " holds its pixels " + (little ? "low" : "high") + " byte first: build LVGL with " +
                     "LV_COLOR_16_SWAP " + (little ? "0" : "1") + ", or export the picture with --byte-order=" +
                     (little ? "big" : "little"));
}

std::string buildChecks(const ExportOptions& o) {
    const unsigned v = version(o.format), other = v == 9 ? 8 : 9;
    const std::string checks =
        check("defined(__cplusplus)", o.name + " is defined with C99's designated initialisers: compile it as C") +
        check("LVGL_VERSION_MAJOR != " + std::to_string(v), o.name + " is an image of LVGL " + std::to_string(v) +
                                                                  ": export it with --lvgl=" +
                                                                  std::to_string(other) + " for LVGL " +
                                                                  std::to_string(other));
    return v == 8 ? checks + lvgl8Checks(o) : checks;
}

std::string field(const std::string& name, const std::string& value) {
    return "    ." + name + " = " + value + ",\n";
}

// The bytes of a row: RGB565's two a pixel (its alpha plane's rows are
// LVGL's to work out), or the colour format's rows.
std::uint64_t strideOf(std::uint64_t width, const ExportOptions& o) {
    return rgb565(o) ? kBytesPerPixel * width : rowBytesOf(*o.colour, width);
}

std::string lvgl9Fields(const PictureInfo& layout, const ExportOptions& o) {
    return field("header.magic", "LV_IMAGE_HEADER_MAGIC") + field("header.cf", colourFormat(o)) +
           field("header.flags", "0") + field("header.w", std::to_string(layout.width)) +
           field("header.h", std::to_string(layout.height)) +
           field("header.stride", std::to_string(strideOf(layout.width, o)));
}

std::string lvgl8Fields(const PictureInfo& layout, const ExportOptions& o) {
    return field("header.cf", colourFormat(o)) + field("header.always_zero", "0") + field("header.reserved", "0") +
           field("header.w", std::to_string(layout.width)) + field("header.h", std::to_string(layout.height));
}

}  // namespace

bool isLvgl(ExportFormat format) { return format == ExportFormat::lvgl9 || format == ExportFormat::lvgl8; }

const char* lvgl9ColourFormat(const ColourFormat& format) {
    // LVGL 9.5's names of the formats whose pixels it lays out as ours: it
    // draws no RGB332 or RGB666, and its 1-bit images are masks (A1).
    static const char* const kNames[][2] = {{"rgb565", "RGB565"}, {"rgb888", "RGB888"},
                                            {"xrgb8888", "XRGB8888"}, {"argb8888", "ARGB8888"},
                                            {"l8", "L8"}, {"al88", "AL88"}, {"a8", "A8"},
                                            {"a4", "A4"}, {"a2", "A2"}, {"a1", "A1"}};
    for (const auto& name : kNames) {
        if (std::strcmp(name[0], format.name) == 0) return name[1];
    }
    return nullptr;
}

const Lvgl8Image* lvgl8ColourFormat(const ColourFormat& format) {
    // LVGL 8.3's images of the formats whose pixels it lays out as ours: an
    // lv_color_t of the build's depth (RGB332, RGB565, or B, G, R and a byte
    // that TRUE_COLOR_ALPHA takes as the alpha), and the masks of alpha
    // alone, rows starting on a byte and filled from the most significant
    // bit (lv_img_decoder.c, lv_img_decoder_built_in_line_alpha).
    struct Named {
        const char* format;
        Lvgl8Image image;
    };
    static const Named kImages[] = {{"rgb565", {"TRUE_COLOR", 16}}, {"rgb332", {"TRUE_COLOR", 8}},
                                    {"xrgb8888", {"TRUE_COLOR", 32}}, {"argb8888", {"TRUE_COLOR_ALPHA", 32}},
                                    {"a8", {"ALPHA_8BIT", 0}},        {"a4", {"ALPHA_4BIT", 0}},
                                    {"a2", {"ALPHA_2BIT", 0}},        {"a1", {"ALPHA_1BIT", 0}}};
    for (const Named& named : kImages) {
        if (std::strcmp(named.format, format.name) == 0) return &named.image;
    }
    return nullptr;
}

namespace {

constexpr unsigned kBytesPerLine = 16;

std::string preamble(const PictureInfo& layout, const ExportOptions& options) {
    return comment(layout, options) + kIncludes + buildChecks(options) + "\n" + kAttributes +
           arrayDefinition(options);
}

std::string ending(const PictureInfo& layout, const ExportOptions& options) {
    const std::string type = options.format == ExportFormat::lvgl8 ? "lv_img_dsc_t" : "lv_image_dsc_t";
    const std::string fields =
        options.format == ExportFormat::lvgl8 ? lvgl8Fields(layout, options) : lvgl9Fields(layout, options);
    return "};\n\nconst " + type + " " + options.name + " = {\n" + fields +
           field("data_size", "sizeof(" + mapName(options) + ")") + field("data", mapName(options)) + "};\n";
}

// The bytes of every plane: RGB565's two a pixel and its alpha byte, or the
// colour format's rows, with an alpha byte a pixel where it is interleaved.
std::uint64_t pixelBytes(const PictureInfo& info, const ExportOptions& o) {
    const std::uint64_t alpha = o.alpha == AlphaLayout::interleaved ? std::uint64_t{info.width} * info.height : 0;
    if (!rgb565(o)) return rowBytesOf(*o.colour, info.width) * info.height + alpha;
    return (o.alpha == AlphaLayout::none ? 2 : 3) * static_cast<std::uint64_t>(info.width) * info.height;
}

// The preamble, every byte of every plane in memory order, sixteen to a
// line, and the descriptor.
class LvglFormat : public Format {
public:
    LvglFormat(const PictureInfo& info, const ExportOptions& options)
        : info_(info), options_(options), items_(1, kBytesPerLine, pixelBytes(info, options)) {}

    bool begin(WriteBuffer& out) override { return out.put(preamble(info_, options_)); }
    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override {
        return items_.put(out, bytes, count);
    }
    bool end(WriteBuffer& out) override { return out.put(ending(info_, options_)); }

private:
    PictureInfo info_;
    const ExportOptions& options_;
    HexItems items_;
};

}  // namespace

std::unique_ptr<Format> makeLvglFormat(const PictureInfo& info, const ExportOptions& options) {
    return std::make_unique<LvglFormat>(info, options);
}

// LVGL 8 holds width and height in 11 bits; LVGL 9 in 16, with a row's bytes
// (its stride) in 16 bits too.
std::string lvglRefusal(const PictureInfo& layout, const ExportOptions& options) {
    const ExportFormat format = options.format;
    const std::string pixels = std::to_string(layout.width) + " x " + std::to_string(layout.height) + " pixels";
    if (format == ExportFormat::lvgl8 && (layout.width > kLvgl8Largest || layout.height > kLvgl8Largest)) {
        return "its " + pixels + " are more than an LVGL 8 image holds: at most 2047 x 2047";
    }
    const bool tooWide = layout.width > kLvgl9Largest || strideOf(layout.width, options) > kLvgl9Largest;
    if (format == ExportFormat::lvgl9 && (tooWide || layout.height > kLvgl9Largest) && rgb565(options)) {
        return "its " + pixels + " are more than an LVGL 9 image holds: at most 32767 x 65535, a row's 2 bytes a "
               "pixel counted in 16 bits";
    }
    if (format == ExportFormat::lvgl9 && (tooWide || layout.height > kLvgl9Largest)) {
        return "its " + pixels + " are more than an LVGL 9 image holds: at most 65535 x 65535 and 65535 bytes a "
               "row, which here takes " + std::to_string(strideOf(layout.width, options));
    }
    return {};
}

}  // namespace bmp565
