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

// The pixels: uint16_t values, three bytes a pixel with interleaved alpha,
// or the bytes of coded rows (a control byte, then values).
CArray pixelArray(const ExportOptions& o) {
    if (coded(o)) return {"uint8_t", o.name, "[" + upperCase(o.name) + "_BYTES]"};
    if (o.alpha == AlphaLayout::interleaved) return {"uint8_t", o.name, arraySize(o, " * 3")};
    return {"uint16_t", o.name, arraySize(o, "")};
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

const char* byteOrderNote(ByteOrder order) {
    return order == ByteOrder::little
               ? " * Byte order little: each value as packed.\n"
               : " * Byte order big: each value with its two bytes swapped, so that a\n"
                 " * little-endian processor holds it high byte first, as SPI displays take it.\n";
}

std::string placementNote(const ExportOptions& o) {
    std::string note;
    if (o.align > kNaturalAlignment) note += " * Aligned to " + std::to_string(o.align) + " bytes.\n";
    if (!o.section.empty()) note += " * In the linker section " + o.section + ".\n";
    if (o.progmem) {
        note += std::string(" * On AVR in flash (PROGMEM): read it with ") + (coded(o) ? "pgm_read_byte" : "pgm_read_word") +
                "().\n";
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
           std::to_string(layout.height) + " pixels of RGB565, written by bmp565-export.\n" +
           " * Each value is ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3), rows " +
           (o.rows == RowOrder::topDown ? "top-down" : "bottom-up") + ".\n" + byteOrderNote(o.byteOrder) +
           alphaNote(o) + codingNote(o) + rowIndexNote(o) + placementNote(o);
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

}  // namespace

std::string headerPreamble(const PictureInfo& layout, const ExportOptions& options, std::uint64_t codedBytes) {
    const std::string upper = upperCase(options.name);
    const std::string progmem = options.progmem ? "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n" : "";
    const std::string array =
        options.linkage == Linkage::internal ? definitionOf(options, pixelArray(options))
                                             : externalArray(options);
    return comment(layout, options) + "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n#include <stdint.h>\n" +
           progmem + "\n#define " + upper + "_WIDTH " + std::to_string(layout.width) + "\n#define " + upper +
           "_HEIGHT " + std::to_string(layout.height) + "\n" + alphaDefine(options) + codedSize(layout, options, codedBytes) + "\n" +
           array;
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
// twelve to a line, an alpha plane's bytes sixteen.
constexpr unsigned kValuesPerLine = 12;
constexpr unsigned kBytesPerLine = 16;

class CFormat : public Format {
public:
    CFormat(const PictureInfo& info, const ExportOptions& options)
        : info_(info), options_(options), pixels_(static_cast<std::uint64_t>(info.width) * info.height),
          items_(options.alpha == AlphaLayout::interleaved ? 1 : 2, kValuesPerLine,
                 options.alpha == AlphaLayout::interleaved ? 3 * pixels_ : pixels_) {}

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

std::string cRefusal(const PictureInfo& info, ExportFormat) {
    const std::uint64_t values = static_cast<std::uint64_t>(info.width) * info.height;
    if (values <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
    return "its " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels are more than a C array in a header may hold";
}

}  // namespace bmp565
