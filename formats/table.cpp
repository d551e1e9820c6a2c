/*
 * Builds what surrounds the pictures of a table: for a raw blob the binary header, entries and row
 * indexes, for C output the text before the first picture and after the last. C text goes through
 * tableOpening and then tableClosing, which need the same identifier, pictures and options, since
 * the second closes the guard that the first opens. Three predicates, colourFields, separateAlpha
 * and rowIndexed, decide the optional fields for the struct, its initialisers and the list of
 * names alike, which keeps the three in step.
 */
#include "formats/table.h"

#include "formats/names.h"

namespace bmp565 {
namespace {

// Appends the low 32 bits, lowest byte first whatever the host's byte order: 300 becomes 2C 01 00
// 00. Higher bits are dropped silently, so callers keep values within kLargestBlob.
void putField(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The text opens a C comment that each of the three returns closes with its own advice on how to
// use the file.
std::string comment(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                    const ExportOptions& o) {
    const std::string what = isLvgl(o.format) ? "LVGL images" : upperCase(o.colour->name) + " arrays";
    std::string text = "/* " + ident + ": " + std::to_string(pictures.size()) + " pictures as " + what +
                       ", written by bmp565-export, each\n * as its own export defines it, then the enum " +
                       ident + "_index of their places\n * and the table " + ident +
                       "_images[] of their names, sizes and data.\n";
    if (isLvgl(o.format)) {
        return text + " * Compile this file as C99 or later; other files declare the table with the\n"
                      " * enum and the struct below and extern const struct " +
               ident + "_image " + ident + "_images[]. */\n";
    }
    if (o.linkage == Linkage::internal) return text + " * Include this header from one source file only. */\n";
    return text + " * Any file may include this header; the one file that defines\n * " + upperCase(ident) +
           "_IMPLEMENTATION before including it holds the arrays and the table. */\n";
}

// The enumerators count from 0 in the order of the pictures, so the closing _COUNT equals their
// number: two pictures take 0 and 1, and _COUNT is 2. The table's array is sized with it, so it
// has to stay last and without explicit values.
std::string enumeration(const std::string& ident, const std::vector<CollectedPicture>& pictures) {
    const std::string upper = upperCase(ident);
    std::string text = "enum " + ident + "_index {\n";
    for (const CollectedPicture& picture : pictures) text += "    " + upper + "_" + upperCase(picture.name) + ",\n";
    return text + "    " + upper + "_COUNT\n};\n\n";
}

// Coded rows and interleaved pixels are byte sequences whatever the colour format, so they are
// declared as uint8_t; an RGB565 value with its alpha takes 3 bytes. A 3-byte item also falls
// through to uint8_t.
std::string dataField(const ExportOptions& o) {
    if (o.format == ExportFormat::lvgl8) return "const lv_img_dsc_t *image";
    if (o.format == ExportFormat::lvgl9) return "const lv_image_dsc_t *image";
    const bool bytes = o.compression != Compression::none || o.alpha == AlphaLayout::interleaved;
    const unsigned item = bytes ? 1 : o.colour->itemBytes;
    return item == 4 ? "const uint32_t *data" : item == 2 ? "const uint16_t *data" : "const uint8_t *data";
}

// RGB565's table is as it has always been: its rows are its width's values.
// An lvgl table's descriptors hold their own stride and colour format.
bool colourFields(const ExportOptions& o) { return !isLvgl(o.format) && o.colour != &kRgb565; }

// Coded pictures get no alpha field: their planes are found within data, as the text of row_index
// says.
bool separateAlpha(const ExportOptions& o) {
    return !isLvgl(o.format) && o.alpha == AlphaLayout::plane && o.compression == Compression::none;
}

// An interval without compression has no effect here.
bool rowIndexed(const ExportOptions& o) { return o.compression != Compression::none && o.rowInterval != 0; }

// Besides the data, what a picture holds apart: the alpha plane of uncoded
// values, and the row index of coded rows.
std::string moreFields(const ExportOptions& o) {
    // The order of these fields is the order in which entry() writes its values. The initialisers
    // are positional, so a field added or moved here has to be added or moved there too.
    std::string fields;
    if (colourFields(o)) {
        fields += "    uint32_t stride; /* the bytes of a row */\n"
                  "    uint32_t format; /* as a raw table's entry gives it: the kind of value in bits 0-7 */\n";
    }
    if (separateAlpha(o)) fields += "    const uint8_t *alpha; /* width x height bytes, 255 opaque */\n";
    if (rowIndexed(o)) {
        fields += "    const uint8_t *row_index; /* where rows 0, R, 2R ... of each plane start in data */\n"
                  "    uint32_t row_index_size; /* its bytes, 4 a row, low byte first */\n"
                  "    uint32_t row_interval; /* R */\n";
    }
    return fields;
}

std::string structure(const std::string& ident, const ExportOptions& o) {
    return "struct " + ident + "_image {\n    const char *name;\n    uint32_t width;\n    uint32_t height;\n"
           "    uint32_t size; /* the bytes of its data */\n    " + dataField(o) + ";\n" + moreFields(o) + "};\n\n";
}

// One initialiser of the table, its values in the order of structure() and moreFields(). Sizes are
// left to the C compiler through sizeof, which works because the arrays are defined earlier in the
// same output.
std::string entry(const CollectedPicture& picture, const ExportOptions& o) {
    const std::string quoted = "\"" + picture.name + "\", ";
    if (isLvgl(o.format)) {
        return "    {" + quoted + std::to_string(picture.width) + ", " + std::to_string(picture.height) +
               ", sizeof(" + picture.name + "_map), &" + picture.name + "},\n";
    }
    const std::string upper = upperCase(picture.name);
    std::string more;
    // The stride is named by the picture's macro, but the format is written out as a number: 521
    // for L8 rows stored bottom-up, which is 9 + 512.
    if (colourFields(o)) more += ", " + upper + "_STRIDE, " + std::to_string(blobFormat(o));
    if (separateAlpha(o)) more += ", " + picture.name + "_alpha";
    if (rowIndexed(o)) {
        more += ", " + picture.name + "_row_index, sizeof " + picture.name + "_row_index, " + upper + "_ROW_INTERVAL";
    }
    return "    {" + quoted + upper + "_WIDTH, " + upper + "_HEIGHT, sizeof " + picture.name + ", " + picture.name +
           more + "},\n";
}

// `storage` goes in front of the definition: "static " for internal linkage, otherwise empty. The
// enum and the struct must already stand above it.
std::string definition(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                       const ExportOptions& o, const std::string& storage) {
    std::string text = storage + "const struct " + ident + "_image " + ident + "_images[" + upperCase(ident) +
                       "_COUNT] = {\n";
    for (const CollectedPicture& picture : pictures) text += entry(picture, o);
    return text + "};\n";
}

// The table declared for every file that includes the header, with C
// linkage in C++, and defined for the one that asks for it.
std::string externalTable(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                          const ExportOptions& o) {
    // The extern declaration comes before the definition for a reason: in C++ a const object at
    // namespace scope has internal linkage unless it was declared extern first.
    return "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\nextern const struct " + ident + "_image " + ident +
           "_images[" + upperCase(ident) + "_COUNT];\n\n#ifdef " + upperCase(ident) + "_IMPLEMENTATION\n" +
           definition(ident, pictures, o, "") + "#endif\n\n#ifdef __cplusplus\n}\n#endif\n";
}

// Defining IDENT_IMPLEMENTATION defines every picture's own.
std::string implementations(const std::string& ident, const std::vector<CollectedPicture>& pictures) {
    // These defines take effect only if they precede the pictures' own code, so tableOpening
    // places them ahead of the first picture.
    std::string text = "#ifdef " + upperCase(ident) + "_IMPLEMENTATION\n";
    for (const CollectedPicture& picture : pictures) {
        text += "#define " + upperCase(picture.name) + "_IMPLEMENTATION\n";
    }
    return text + "#endif\n\n";
}

}  // namespace

// Each code named once, for good: a stored blob keeps what it means.
std::uint32_t blobKindOf(const ColourFormat& colour) {
    // Building a std::string makes the comparison one of characters, not of addresses. A name that
    // is not listed gives 0, which is no kind, as the kinds start at 1.
    static const struct {
        const char* name;
        std::uint32_t kind;
    } kinds[] = {{"rgb565", kBlobRgb565}, {"rgb332", kBlobRgb332},     {"rgb666", kBlobRgb666},
                 {"rgb888", kBlobRgb888}, {"xrgb8888", kBlobXrgb8888}, {"argb8888", kBlobArgb8888},
                 {"l8", kBlobL8},         {"al88", kBlobAl88},         {"a8", kBlobA8},
                 {"a4", kBlobA4},         {"a2", kBlobA2},             {"a1", kBlobA1},
                 {"mono", kBlobMono}};
    for (const auto& k : kinds) {
        if (colour.name == std::string(k.name)) return k.kind;
    }
    return 0;
}

// The kind in the low bits is a number, not a set of flags, so an alpha layout replaces it before
// the flags are added. An alpha plane with big-endian values and run-length coding gives 2 + 256 +
// 1024 = 1282.
std::uint32_t blobFormat(const ExportOptions& options) {
    std::uint32_t format = blobKindOf(*options.colour);
    if (options.alpha == AlphaLayout::plane) format = kBlobRgb565AlphaPlane;
    if (options.alpha == AlphaLayout::interleaved) format = kBlobRgb565AlphaInterleaved;
    if (options.byteOrder == ByteOrder::big) format |= kBlobBigEndianValues;
    if (options.rows == RowOrder::bottomUp) format |= kBlobBottomUp;
    if (options.compression == Compression::rle) format |= kBlobRunLengthCoded;
    return format;
}

// Three pictures take 20 + 3 * 28 = 104 bytes. The count is widened first so that the product
// cannot wrap where size_t has 32 bits.
std::uint64_t blobTableBytes(std::size_t count) { return kBlobHeadBytes + kBlobEntryBytes * std::uint64_t{count}; }

// Offset 104 at alignment 16 gives 119 / 16 * 16 = 112, and an offset already aligned stays put.
// `align` must not be 0, as it divides.
std::uint64_t alignedUp(std::uint64_t offset, unsigned align) { return (offset + align - 1) / align * align; }

std::vector<std::uint8_t> blobTable(const std::vector<CollectedPicture>& pictures, std::uint32_t format) {
    // The 4 bytes of magic and four fields of 4 make up the 20 of kBlobHeadBytes.
    std::vector<std::uint8_t> table(kBlobMagic, kBlobMagic + sizeof kBlobMagic);
    for (const std::uint64_t field : {std::uint64_t{kBlobVersion}, std::uint64_t{kBlobHeadBytes},
                                      std::uint64_t{kBlobEntryBytes}, std::uint64_t{pictures.size()}}) {
        putField(table, field);
    }
    for (const CollectedPicture& p : pictures) {
        // Seven fields of 4 bytes make the 28 of kBlobEntryBytes; a field more or less needs that
        // constant changed too, since the header states it and blobTableBytes counts with it. One
        // format value serves all the entries.
        for (const std::uint64_t field : {p.offset, p.dataBytes, std::uint64_t{p.width}, std::uint64_t{p.height},
                                          std::uint64_t{format}, p.indexOffset, std::uint64_t{p.interval}}) {
            putField(table, field);
        }
    }
    return table;
}

std::vector<std::uint8_t> rowIndexOf(const std::vector<std::uint64_t>& rowStarts) {
    std::vector<std::uint8_t> index;
    for (const std::uint64_t start : rowStarts) putField(index, start);
    return index;
}

// Only the names and the number of the pictures are used here, not their sizes or offsets. An lvgl
// table is a source file to compile, so it gets no include guard.
std::string tableOpening(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options) {
    if (isLvgl(options.format)) return comment(ident, pictures, options) + "\n#include <stdint.h>\n\n";
    const std::string upper = upperCase(ident);
    const std::string defines = options.linkage == Linkage::external ? implementations(ident, pictures) : "";
    return comment(ident, pictures, options) + "#ifndef " + upper + "_H\n#define " + upper +
           "_H\n\n#include <stdint.h>\n\n" + defines;
}

std::string tableClosing(const std::string& ident, const std::vector<CollectedPicture>& pictures,
                         const ExportOptions& options) {
    // The types come after the pictures but outside any _IMPLEMENTATION condition, so that each
    // file including the header sees them.
    const std::string types = "\n" + enumeration(ident, pictures) + structure(ident, options);
    if (isLvgl(options.format)) return types + definition(ident, pictures, options, "");
    const std::string guard = "\n#endif /* " + upperCase(ident) + "_H */\n";
    if (options.linkage == Linkage::internal) return types + definition(ident, pictures, options, "static ") + guard;
    return types + externalTable(ident, pictures, options) + guard;
}

// The list is wider than what this code writes itself, with _map, _BYTES and _H among the names.
// Two pictures whose names upperCase turns into the same text share their macros, even if their
// identifiers differ.
std::vector<std::string> namesOfPicture(const std::string& ident, const std::string& name,
                                        const ExportOptions& options) {
    const std::string upper = upperCase(name);
    std::vector<std::string> names = {name,         name + "_map",           upper + "_WIDTH",
                                      upper + "_HEIGHT", upper + "_BYTES",   upper + "_H",
                                      upper + "_IMPLEMENTATION", upperCase(ident) + "_" + upper};
    // The _ALPHA macro is listed for either alpha layout, the _alpha array further down only for a
    // separate, uncoded plane.
    if (!isLvgl(options.format) && options.alpha != AlphaLayout::none) names.push_back(upper + "_ALPHA");
    if (colourFields(options)) names.push_back(upper + "_STRIDE");
    if (separateAlpha(options)) names.push_back(name + "_alpha");
    if (rowIndexed(options)) {
        names.insert(names.end(), {name + "_row_index", upper + "_ROW_INTERVAL", upper + "_ROW_INDEX_BYTES"});
    }
    return names;
}

// A picture whose upper-cased name is COUNT would take IDENT_COUNT as its enumerator, which is
// also in this list.
std::vector<std::string> namesOfTable(const std::string& ident) {
    const std::string upper = upperCase(ident);
    return {ident, ident + "_index", ident + "_image", ident + "_images", upper + "_COUNT", upper + "_H",
            upper + "_IMPLEMENTATION"};
}

}  // namespace bmp565
