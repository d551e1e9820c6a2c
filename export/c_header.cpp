// The text of a c export around its values: the comment, the guard, the
// macros, and the array's declaration and definition, each placed as the
// options ask in a way that every compiler either takes or refuses in words.
#include <vector>

#include "export/export.h"
#include "export/preprocessor.h"

namespace bmp565 {

const char kC11[] = "defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L";
const char kGnuAttributes[] = "defined(__GNUC__) || defined(__clang__) || defined(__ARMCC_VERSION)";
const char kNoGnuAttributes[] = "!defined(__GNUC__) && !defined(__clang__) && !defined(__ARMCC_VERSION)";

std::string chosen(const std::vector<Branch>& branches) {
    if (branches.size() == 1 && branches[0].condition.empty()) return branches[0].lines;
    std::string text;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::string& condition = branches[i].condition;
        if (i == 0) text += "#if " + condition + "\n";
        else text += condition.empty() ? "#else\n" : "#elif " + condition + "\n";
        text += branches[i].lines;
    }
    return text + "#endif\n";
}

std::string errorLine(const std::string& sentence) { return "#error \"" + sentence + "\"\n"; }

namespace {

// MSVC gives __cplusplus as 199711L unless told otherwise; _MSVC_LANG tells the truth.
const char kCxx11[] =
    "(defined(__cplusplus) && __cplusplus >= 201103L) || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)";
const char kAvr[] = "defined(__AVR__)";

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

// The definition's first line: C++'s alignas goes before the declaration,
// C11's _Alignas among its specifiers after static, attributes after it.
std::string definition(const ExportOptions& o, const CArray& a, const std::string& before, const std::string& among,
                       const std::string& after) {
    const std::string storage = o.linkage == Linkage::internal ? "static " : "";
    return before + storage + among + "const " + a.type + " " + a.name + a.size + after + " = {\n";
}

std::string sectionAttribute(const ExportOptions& o) {
    return o.section.empty() ? std::string() : " __attribute__((section(\"" + o.section + "\")))";
}

std::string alignedAttribute(const ExportOptions& o) {
    return o.align <= kNaturalAlignment ? std::string() : " __attribute__((aligned(" + std::to_string(o.align) + ")))";
}

// The ways to align the array, the first that the compiler takes chosen.
void addAlignedBranches(const ExportOptions& o, const CArray& a, std::vector<Branch>& branches) {
    const std::string n = std::to_string(o.align), section = sectionAttribute(o);
    branches.push_back({kCxx11, definition(o, a, "alignas(" + n + ") ", "", section)});
    branches.push_back({kC11, definition(o, a, "", "_Alignas(" + n + ") ", section)});
    // A section has already required a compiler that takes attributes.
    const std::string attributes = alignedAttribute(o) + section;
    if (!o.section.empty()) {
        branches.push_back({"", definition(o, a, "", "", attributes)});
        return;
    }
    branches.push_back({kGnuAttributes, definition(o, a, "", "", attributes)});
    branches.push_back({"", errorLine(a.name + " is to be aligned to " + n +
                                      " bytes, which takes C11, C++11, GCC, Clang or Arm's compiler")});
}

std::vector<Branch> definitionBranches(const ExportOptions& o, const CArray& a) {
    std::vector<Branch> branches;
    if (!o.section.empty()) {
        branches.push_back({kNoGnuAttributes, errorLine(a.name + " is to go into the linker section " + o.section +
                                                        ", which takes GCC, Clang or Arm's compiler")});
    }
    // Every compiler for AVR takes GCC's attributes, PROGMEM among them.
    if (o.progmem) branches.push_back({kAvr, definition(o, a, "", "", alignedAttribute(o) + " PROGMEM")});
    if (o.align > kNaturalAlignment) addAlignedBranches(o, a, branches);
    else branches.push_back({"", definition(o, a, "", "", sectionAttribute(o))});
    return branches;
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

std::string comment(const SourceLayout& layout, const ExportOptions& o) {
    return "/* " + shownInComment(o.sourceName) + ": " + std::to_string(layout.width) + " x " +
           std::to_string(layout.height) + " pixels of RGB565, written by bmp565-export.\n" +
           " * Each value is ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3), rows " +
           (o.rows == RowOrder::topDown ? "top-down" : "bottom-up") + ".\n" + byteOrderNote(o.byteOrder) +
           alphaNote(o) + codingNote(o) + placementNote(o);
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
    return "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n" + declaration(pixelArray(o)) + alpha + "\n#ifdef " +
           upperCase(o.name) + "_IMPLEMENTATION\n" + chosen(definitionBranches(o, pixelArray(o)));
}

std::string codedSize(const ExportOptions& o, std::uint64_t codedBytes) {
    return coded(o) ? "#define " + upperCase(o.name) + "_BYTES " + std::to_string(codedBytes) + "\n" : std::string();
}

}  // namespace

std::string headerPreamble(const SourceLayout& layout, const ExportOptions& options, std::uint64_t codedBytes) {
    const std::string upper = upperCase(options.name);
    const std::string progmem = options.progmem ? "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n" : "";
    const std::string array =
        options.linkage == Linkage::internal ? chosen(definitionBranches(options, pixelArray(options)))
                                             : externalArray(options);
    return comment(layout, options) + "#ifndef " + upper + "_H\n#define " + upper + "_H\n\n#include <stdint.h>\n" +
           progmem + "\n#define " + upper + "_WIDTH " + std::to_string(layout.width) + "\n#define " + upper +
           "_HEIGHT " + std::to_string(layout.height) + "\n" + alphaDefine(options) + codedSize(options, codedBytes) + "\n" +
           array;
}

std::string alphaPlaneStart(const ExportOptions& options) {
    return "};\n" + chosen(definitionBranches(options, alphaArray(options)));
}

std::string headerEnd(const ExportOptions& options) {
    const std::string guard = "\n#endif /* " + upperCase(options.name) + "_H */\n";
    if (options.linkage == Linkage::internal) return "};\n" + guard;
    return "};\n#endif\n\n#ifdef __cplusplus\n}\n#endif\n" + guard;
}

}  // namespace bmp565
