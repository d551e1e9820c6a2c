// c: a C header of the values, around them the comment, the guard, the
// macros, and the array's declaration and definition, each placed as the
// options ask through the one writer of C text (formats/c_text.h).
#include "formats/c.h"

#include <limits>
#include <vector>

#include "formats/c_text.h"
#include "formats/format.h"
#include "formats/names.h"

namespace bmp565 {

namespace {

// One array of the header: its element type, name and size.
struct CArray {
    std::string type;
    std::string name;
    std::string size;
};

std::string arraySize(const ExportOptions& o, const char* bytesPerPixel) {
    const std::string upper = upperCase(o.name);
    return "[" + upper + "_WIDTH * " + upper + "_HEIGHT" + bytesPerPixel + "]";
}

bool coded(const ExportOptions& o) { return o.compression != Compression::none; }
bool pages(const ExportOptions& o) { return o.packing.monoLayout == MonoLayout::pages; }

// RGB565's header is as it has always been: its rows are its width's values,
// and it defines no stride.
bool definesStride(const ExportOptions& o) { return o.colour != &kRgb565; }

const char* itemType(unsigned bytes) { return bytes == 4 ? "uint32_t" : bytes == 2 ? "uint16_t" : "uint8_t"; }

// The pixels: values of the format's item, three bytes a pixel with
// interleaved alpha, or the bytes of coded rows (a control byte, then
// values). Bytes go a row's stride to a row, a row of pages to eight rows.
CArray pixelArray(const ExportOptions& o) {
    const std::string upper = upperCase(o.name);
    if (coded(o)) return {"uint8_t", o.name, "[" + upper + "_BYTES]"};
    if (o.alpha == AlphaLayout::interleaved) return {"uint8_t", o.name, arraySize(o, " * 3")};
    const unsigned item = o.colour->itemBytes;
    if (item > 1) return {itemType(item), o.name, arraySize(o, "")};
    const std::string rows = pages(o) ? "((" + upper + "_HEIGHT + 7) / 8)" : upper + "_HEIGHT";
    return {"uint8_t", o.name, "[" + upper + "_STRIDE * " + rows + "]"};
}

// The alpha plane beside the pixels, one byte a pixel.
CArray alphaArray(const ExportOptions& o) { return {"uint8_t", o.name + "_alpha", arraySize(o, "")}; }

bool indexed(const ExportOptions& o) { return coded(o) && o.rowInterval != 0; }

// Where every rowInterval-th coded row starts, 4 bytes each, low byte first.
CArray rowIndexArray(const ExportOptions& o) {
    return {"uint8_t", o.name + "_row_index", "[" + upperCase(o.name) + "_ROW_INDEX_BYTES]"};
}

// The definition's first line: C++'s alignas goes before the declaration,
// C11's _Alignas among its specifiers after static, attributes after it.
std::string definition(const ExportOptions& o, const CArray& a, const std::string& before, const std::string& among,
                       const std::string& after) {
    const std::string storage = o.linkage == Linkage::internal ? "static " : "";
    return before + storage + among + "const " + a.type + " " + a.name + a.size + after + " = {\n";
}

// Its definition, placed as the options ask.
std::string definitionOf(const ExportOptions& o, const CArray& a) {
    const ArrayPlacement placement{a.name, o.section, o.align, kNaturalAlignment, o.progmem, true};
    return placedDefinition(placement, [&](const std::string& before, const std::string& among, const std::string& after) {
        return definition(o, a, before, among, after);
    });
}

// How the bytes of each value lie, where the byte order orders them.
std::string byteOrderNote(const ExportOptions& o) {
    const bool little = o.byteOrder == ByteOrder::little;
    if (!o.colour->byteOrdered) return "";
    switch (o.colour->bits) {
    case 24:
        return little ? " * Byte order little: each value's bytes low first, B, G, R in memory.\n"
                      : " * Byte order big: each value's bytes high first, R, G, B in memory.\n";
    case 32:
        return little ? " * Byte order little: each value as packed, B, G, R, A in a little-endian\n"
                        " * processor's memory.\n"
                      : " * Byte order big: each value with its four bytes reversed, so that a\n"
                        " * little-endian processor holds A, R, G, B in memory.\n";
    default: break;
    }
    return little ? " * Byte order little: each value as packed.\n"
                  : " * Byte order big: each value with its two bytes swapped, so that a\n"
                    " * little-endian processor holds it high byte first, as SPI displays take it.\n";
}

// How pixels below a byte fill their bytes, and where the pages lie.
std::string packingNote(const ExportOptions& o) {
    const std::string upper = upperCase(o.name);
    if (pages(o)) {
        return " * Pages of eight rows, a byte a column, the page's top row in bit 0:\n"
               " * pixel (x, y) is bit y & 7 of byte x + (y / 8) * " + upper + "_STRIDE;\n"
               " * the rows past the height are 0.\n";
    }
    const unsigned bits = o.colour->bits;
    if (bits >= 8) return "";
    const bool msb = o.packing.bitOrder == BitOrder::msb;
    return " * " + std::to_string(8 / bits) + " pixels a byte, the leftmost in its " +
           (msb ? "most" : "least") + " significant bits;\n * each row starts on a byte, " + upper +
           "_STRIDE bytes a row.\n";
}

std::string keyNote(const ExportOptions& o) {
    if (!o.packing.keyed) return "";
    return " * Pixels whose alpha was below 128 hold " + upperCase(o.name) +
           "_CHROMA_KEY, the packed key colour,\n * and no other pixel does.\n";
}

// A progmem array's items are read with the pgm_read_ call of their size.
const char* progmemRead(const ExportOptions& o) {
    if (coded(o) || o.alpha == AlphaLayout::interleaved) return "pgm_read_byte";
    const unsigned item = o.colour->itemBytes;
    return item == 4 ? "pgm_read_dword" : item == 2 ? "pgm_read_word" : "pgm_read_byte";
}

std::string placementNote(const ExportOptions& o) {
    std::string note;
    if (o.align > kNaturalAlignment) note += " * Aligned to " + std::to_string(o.align) + " bytes.\n";
    if (!o.section.empty()) note += " * In the linker section " + o.section + ".\n";
    if (o.progmem) {
        note += std::string(" * On AVR in flash (PROGMEM): read it with ") + progmemRead(o) + "().\n";
    }
    if (o.linkage == Linkage::internal) return note + " * Include this header from one source file only. */\n";
    return note + " * Any file may include this header; the one file that defines\n * " + upperCase(o.name) +
           "_IMPLEMENTATION before including it holds the array. */\n";
}

const char* codingNote(const ExportOptions& o) {
    return coded(o) ? " * Each row run-length coded, as bmp565-export(1) tells under --compress:\n"
                      " * a control byte C, then C + 1 values (C < 128) or one value for C - 126.\n"
                    : "";
}

std::string rowIndexNote(const ExportOptions& o) {
    if (!indexed(o)) return "";
    return " * Row index: " + o.name + "_row_index, where rows 0, " + std::to_string(o.rowInterval) + ", " +
           std::to_string(2 * std::uint64_t{o.rowInterval}) +
           " ... of each plane start in\n * the array, 4 bytes each, low byte first (unpack565_use_index).\n";
}

std::string alphaNote(const ExportOptions& o) {
    if (o.alpha == AlphaLayout::plane && coded(o)) {
        return " * Alpha: after every row of values, every row of alpha bytes (255 opaque),\n"
               " * coded the same way with values of one byte.\n";
    }
    if (o.alpha == AlphaLayout::plane) return " * Alpha: " + o.name + "_alpha, one byte a pixel (255 opaque).\n";
    if (o.alpha == AlphaLayout::none) return "";
    return std::string(" * Three bytes a pixel: the value's two bytes in memory order, low byte first\n"
                       " * unless swapped, then its alpha (255 opaque)") +
           (coded(o) ? "; the coded values are these three bytes.\n" : ".\n");
}

std::string comment(const PictureInfo& layout, const ExportOptions& o) {
    return "/* " + shownInComment(o.sourceName) + ": " + std::to_string(layout.width) + " x " +
           std::to_string(layout.height) + " pixels of " + o.colour->title(o.packing) +
           ", written by bmp565-export.\n" + commentLines(o.colour->rule(o.packing)) + ", rows " +
           (o.rows == RowOrder::topDown ? "top-down" : "bottom-up") + ".\n" + byteOrderNote(o) + packingNote(o) +
           keyNote(o) + alphaNote(o) + codingNote(o) + rowIndexNote(o) + placementNote(o);
}

// IDENT_ALPHA: 1 for an alpha plane, 2 for alpha after each value.
std::string alphaDefine(const ExportOptions& o) {
    if (o.alpha == AlphaLayout::none) return "";
    return "#define " + upperCase(o.name) + "_ALPHA " + (o.alpha == AlphaLayout::plane ? "1" : "2") + "\n";
}

std::string declaration(const CArray& a) { return "extern const " + a.type + " " + a.name + a.size + ";\n"; }

// The declaration that every including file sees, with C linkage in C++,
// and the definition for the one file that asks for it.
std::string externalArray(const ExportOptions& o) {
    const std::string alpha = o.alpha == AlphaLayout::plane && !coded(o) ? declaration(alphaArray(o)) : "";
    const std::string index = indexed(o) ? declaration(rowIndexArray(o)) : "";
    return "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n" + declaration(pixelArray(o)) + alpha + index +
           "\n#ifdef " + upperCase(o.name) + "_IMPLEMENTATION\n" + definitionOf(o, pixelArray(o));
}

std::string codedSize(const PictureInfo& info, const ExportOptions& o, std::uint64_t codedBytes) {
    if (!coded(o)) return {};
    const std::string upper = upperCase(o.name);
    std::string text = "#define " + upper + "_BYTES " + std::to_string(codedBytes) + "\n";
    if (!indexed(o)) return text;
    return text + "#define " + upper + "_ROW_INTERVAL " + std::to_string(o.rowInterval) + "\n#define " + upper +
           "_ROW_INDEX_BYTES " + std::to_string(rowIndexBytes(info, o)) + "\n";
}

// IDENT_STRIDE, the bytes of a row (of a row of pages); IDENT_CHROMA_KEY,
// the key's packed value.
std::string formatDefines(const PictureInfo& info, const ExportOptions& o) {
    const std::string upper = upperCase(o.name);
    std::string defines;
    if (definesStride(o)) {
        defines += "#define " + upper + "_STRIDE " +
                   std::to_string(rowBytesOf(*o.colour, info.width, o.packing.monoLayout)) + "\n";
    }
    if (o.packing.keyed) {
        const unsigned digits = o.colour->bits <= 8 ? 2 : o.colour->bits / 4;
        std::string hex;
        const std::uint32_t key = o.colour->keyValue(o.packing);
        for (unsigned i = digits; i-- > 0;) hex += "0123456789abcdef"[(key >> (4 * i)) & 15];
        defines += "#define " + upper + "_CHROMA_KEY 0x" + hex + "\n";
    }
    return defines;
}

}  // namespace

std::string headerPreamble(const PictureInfo& layout, const ExportOptions& options, std::uint64_t codedBytes) {
    const std::string upper = upperCase(options.name);
    const std::string progmem = options.progmem ? "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n" : "";
    const std::string array =
        options.linkage == Linkage::internal ? definitionOf(options, pixelArray(options))
                                             : externalArray(options);
    return comment(layout, options) + "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n#include <stdint.h>\n" +
           progmem + "\n#define " + upper + "_WIDTH " + std::to_string(layout.width) + "\n#define " + upper +
           "_HEIGHT " + std::to_string(layout.height) + "\n" + formatDefines(layout, options) + alphaDefine(options) +
           codedSize(layout, options, codedBytes) + "\n" + array;
}

std::string alphaPlaneStart(const ExportOptions& options) {
    return "};\n" + definitionOf(options, alphaArray(options));
}

std::string rowIndexStart(const ExportOptions& options) {
    return "};\n" + definitionOf(options, rowIndexArray(options));
}

std::string headerEnd(const ExportOptions& options) {
    const std::string guard = "\n#endif /* " + upperCase(options.name) + "_H */\n";
    if (options.linkage == Linkage::internal) return "};\n" + guard;
    return "};\n#endif\n\n#ifdef __cplusplus\n}\n#endif\n" + guard;
}

namespace {

// The values of a line, or where each byte is an item of its own, the bytes:
// twelve 16-bit values to a line (and the bytes of interleaved alpha), eight
// 32-bit ones, sixteen bytes of any other format or of an alpha plane.
constexpr unsigned kValuesPerLine = 12;
constexpr unsigned kWordsPerLine = 8;
constexpr unsigned kBytesPerLine = 16;

HexItems pixelItems(const PictureInfo& info, const ExportOptions& o) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.width) * info.height;
    if (o.alpha == AlphaLayout::interleaved) return HexItems(1, kValuesPerLine, 3 * pixels);
    const unsigned item = o.colour->itemBytes;
    if (item == 2) return HexItems(2, kValuesPerLine, pixels);
    if (item == 4) return HexItems(4, kWordsPerLine, pixels);
    const MonoLayout layout = o.packing.monoLayout;
    return HexItems(1, kBytesPerLine, rowBytesOf(*o.colour, info.width, layout) * rowCountOf(info.height, layout));
}

class CFormat : public Format {
public:
    CFormat(const PictureInfo& info, const ExportOptions& options)
        : info_(info), options_(options), pixels_(static_cast<std::uint64_t>(info.width) * info.height),
          items_(pixelItems(info, options)) {}

    bool begin(WriteBuffer& out) override { return out.put(headerPreamble(info_, options_)); }

    bool beginPlane(WriteBuffer& out, Plane plane, std::size_t) override {
        if (plane != Plane::alpha) return true;
        items_ = HexItems(1, kBytesPerLine, pixels_);
        return out.put(alphaPlaneStart(options_));
    }

    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override {
        return items_.put(out, bytes, count);
    }

    bool end(WriteBuffer& out) override { return out.put(headerEnd(options_)); }

private:
    PictureInfo info_;
    const ExportOptions& options_;
    std::uint64_t pixels_;
    HexItems items_;
};

}  // namespace

std::unique_ptr<Format> makeCFormat(const PictureInfo& info, const ExportOptions& options) {
    return std::make_unique<CFormat>(info, options);
}

// The items of the array are counted in a C int.
std::string cRefusal(const PictureInfo& info, const ExportOptions& options) {
    const HexItems items = pixelItems(info, options);
    if (items.total() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
    return "its " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels are more than a C array in a header may hold";
}

}  // namespace bmp565
