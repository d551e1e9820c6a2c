// The lvgl format: its limits, the bytes and fields it writes, and the
// options that go with it or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "export/export.h"
#include "export_fixtures.h"
#include "formats/format.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::optionsFor;

// formatRefusal gives an empty string for an image that the format takes, and otherwise the full
// sentence compared here. The limits are tried at the last accepted size and one past it, on one
// side at a time, so that a width check cannot stand in for a height check.
TEST(LvglLimits, EachVersionRefusesWhatItsHeaderCannotHold) {
    const std::string eight = " pixels are more than an LVGL 8 image holds: at most 2047 x 2047";
    const std::string nine =
        " pixels are more than an LVGL 9 image holds: at most 32767 x 65535, a row's 2 bytes a pixel counted in 16 bits";
    struct Case {
        ExportFormat format;
        std::uint32_t width;
        std::uint64_t height;
        std::string reason;
    };
    // LVGL 9's width limit comes from the row: 32767 pixels take 65534 bytes, which 16 bits hold,
    // and 32768 take 65536, which they do not. 4000000000 is beyond a signed 32-bit number and
    // must still be printed as it is. The raw case is past both LVGL 9 limits and is accepted.
    const Case cases[] = {
        {ExportFormat::lvgl8, 2047, 2047, ""},
        {ExportFormat::lvgl8, 2048, 1, "its 2048 x 1" + eight},
        {ExportFormat::lvgl8, 1, 2048, "its 1 x 2048" + eight},
        {ExportFormat::lvgl9, 32767, 65535, ""},
        {ExportFormat::lvgl9, 32768, 1, "its 32768 x 1" + nine},
        {ExportFormat::lvgl9, 1, 65536, "its 1 x 65536" + nine},
        {ExportFormat::lvgl9, 4000000000u, 1, "its 4000000000 x 1" + nine},
        {ExportFormat::raw, 32768, 65536, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(formatRefusal(test::infoOf(c.width, c.height), test::optionsFor(c.format)), c.reason);
    }
}

// Of LVGL 9's other colour formats, the width and the row's bytes are held in 16 bits.
TEST(LvglLimits, LvglNineCountsTheRowsOfEachColourFormat) {
    const std::string nine =
        " pixels are more than an LVGL 9 image holds: at most 65535 x 65535 and 65535 bytes a row, which here takes ";
    struct Case {
        const char* colour;
        std::uint32_t width;
        std::string reason;
    };
    // At a1, 65536 pixels take just 8192 bytes, so it is the width that refuses them. In the other
    // two the row does: 4 * 16383 = 65532 fits and 4 * 16384 = 65536 does not, while 3 * 21845 =
    // 65535 is exactly the most allowed.
    const Case cases[] = {
        {"a1", 65535, ""},
        {"a1", 65536, "its 65536 x 1" + nine + "8192"},
        {"argb8888", 16383, ""},
        {"argb8888", 16384, "its 16384 x 1" + nine + "65536"},
        {"rgb888", 21845, ""},
        {"rgb888", 21846, "its 21846 x 1" + nine + "65538"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + " " + std::to_string(c.width));
        ExportOptions options = test::optionsFor(ExportFormat::lvgl9);
        options.colour = colourFormatNamed(c.colour);
        EXPECT_EQ(formatRefusal(test::infoOf(c.width, 1), options), c.reason);
    }
}

// A 24-bit source of `width` x `height` whose pixel bytes count up from 7, top-down.
Bytes sourceOf(std::uint32_t width, std::uint32_t height) {
    Bytes source = test::makeBitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    // A BMP holds its height at offset 22, and a negative one means that the top row is stored
    // first. The exported bytes can then be compared with the source row by row, with no flip.
    test::putLe(source, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)), 4);
    // The index is the offset in the file, so the first pixel byte is 7 + 13 * 54 = 709, cut to
    // 197. Row padding is filled as well, so an export that took it for pixels would not match.
    for (std::size_t i = 54; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(7 + 13 * i);
    return source;
}

// The pixel bytes of the map, as a compiler reads them.
Bytes mapBytes(const std::string& text) {
    Bytes bytes;
    // The comma right after two digits keeps longer numbers out: in 0x12ABF0 the 0x12 is followed
    // by an A. The map's last byte is found only if it has a comma too.
    const std::regex byte("0x([0-9a-f]{2}),");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), byte); it != std::sregex_iterator(); ++it) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul((*it)[1].str(), nullptr, 16)));
    }
    return bytes;
}

// The number of bytes on each line of the map, which sixteen a line fill.
std::vector<std::size_t> mapLines(const std::string& text) {
    const std::string open = "uint8_t pic_map[] = {\n";
    const std::size_t start = text.find(open) + open.size();
    std::vector<std::size_t> counts;
    // Each turn starts at the first character of a line, and the loop ends at the line that closes
    // the array. The text must therefore hold both the opening line of pic_map and that closing
    // line.
    for (std::size_t at = start; text.compare(at, 3, "};\n") != 0; at = text.find('\n', at) + 1) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_EQ(line.compare(0, 6, "    0x"), 0) << line;
        // A comma follows each byte, so the commas count the bytes.
        counts.push_back(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')));
    }
    return counts;
}

// What the picture packs to, low byte first, swapped for "big".
Bytes packed(const Bytes& source, std::uint32_t width, std::uint32_t height, ByteOrder order) {
    // Source rows are padded to four bytes: 9 pixels take 27 bytes and the row 28. The packed rows
    // have no padding, so row y starts at 2 * width * y.
    const std::size_t rowBytes = (3 * width + 3) / 4 * 4;
    Bytes values(2 * static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        packPixelsReference(source.data() + 54 + y * rowBytes, width, values.data() + 2 * width * y);
    }
    for (std::size_t i = 0; order == ByteOrder::big && i < values.size(); i += 2) std::swap(values[i], values[i + 1]);
    return values;
}

TEST(LvglExport, BytesInMemoryOrderAndTheDescriptorOfEachVersion) {
    struct Case {
        ExportFormat format;
        ByteOrder order;
        const char* fields;
    };
    // The image is 9 x 2, so LVGL 9's stride is 9 * 2 = 18 bytes. The little-endian cases give the
    // fields as one unbroken string, which pins their order as well; the big-endian ones give one
    // line that depends on the byte order.
    const Case cases[] = {
        {ExportFormat::lvgl9, ByteOrder::little,
         "const lv_image_dsc_t pic = {\n    .header.magic = LV_IMAGE_HEADER_MAGIC,\n"
         "    .header.cf = LV_COLOR_FORMAT_RGB565,\n    .header.flags = 0,\n    .header.w = 9,\n"
         "    .header.h = 2,\n    .header.stride = 18,\n"},
        {ExportFormat::lvgl9, ByteOrder::big, "    .header.cf = LV_COLOR_FORMAT_RGB565_SWAPPED,\n"},
        {ExportFormat::lvgl8, ByteOrder::little,
         "const lv_img_dsc_t pic = {\n    .header.cf = LV_IMG_CF_TRUE_COLOR,\n    .header.always_zero = 0,\n"
         "    .header.reserved = 0,\n    .header.w = 9,\n    .header.h = 2,\n"},
        {ExportFormat::lvgl8, ByteOrder::big, "#if !LV_COLOR_16_SWAP\n"},
    };
    const Bytes source = sourceOf(9, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string text = test::exportedText(source, optionsFor(c.format, c.order));
        EXPECT_EQ(mapBytes(text), packed(source, 9, 2, c.order));
        EXPECT_NE(text.find(c.fields), std::string::npos) << text;
        // 18 pixels make 36 bytes, and a line runs on over the end of a picture row.
        EXPECT_EQ(mapLines(text), (std::vector<std::size_t>{16, 16, 4}));
        const std::string end = "    .data_size = sizeof(pic_map),\n    .data = pic_map,\n};\n";
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
}

// LVGL 8's image of each colour format that it has: the raw export's rows,
// its LV_IMG_CF_ and the colour depth that the file stops the build without.
TEST(LvglExport, LvglEightTakesItsColoursAtTheirDepthAndItsMasksAtAny) {
    struct Case {
        const char* colour;
        bool keyed;
        const char* cf;
        const char* depth;  // the check, or null for none
    };
    // The first 16-bit case runs straight on into the check of LV_COLOR_16_SWAP, since two-byte
    // pixels have an order. The first 8-bit and 32-bit cases end in an empty line instead, which
    // shows that no such check follows there.
    const Case cases[] = {
        {"rgb565", false, "TRUE_COLOR", "#if LV_COLOR_DEPTH != 16\n#error \"pic holds 16-bit pixels: build LVGL with "
                                        "LV_COLOR_DEPTH 16\"\n#endif\n#if LV_COLOR_16_SWAP\n"},
        {"rgb332", false, "TRUE_COLOR", "#if LV_COLOR_DEPTH != 8\n#error \"pic holds 8-bit pixels: build LVGL with "
                                        "LV_COLOR_DEPTH 8\"\n#endif\n\n"},
        {"xrgb8888", false, "TRUE_COLOR", "#if LV_COLOR_DEPTH != 32\n#error \"pic holds 32-bit pixels: build LVGL "
                                          "with LV_COLOR_DEPTH 32\"\n#endif\n\n"},
        {"argb8888", false, "TRUE_COLOR_ALPHA", "#if LV_COLOR_DEPTH != 32\n"},
        {"rgb332", true, "TRUE_COLOR_CHROMA_KEYED", "#if LV_COLOR_DEPTH != 8\n"},
        {"xrgb8888", true, "TRUE_COLOR_CHROMA_KEYED", "#if LV_COLOR_DEPTH != 32\n"},
        {"rgb565", true, "TRUE_COLOR_CHROMA_KEYED", "#if LV_COLOR_DEPTH != 16\n"},
        {"a8", false, "ALPHA_8BIT", nullptr},
        {"a4", false, "ALPHA_4BIT", nullptr},
        {"a2", false, "ALPHA_2BIT", nullptr},
        {"a1", false, "ALPHA_1BIT", nullptr},
    };
    // Nine pixels at 1, 2 or 4 bits take 9, 18 or 36 bits and end within a byte, so the masks are
    // tested where a row does not fill its last byte.
    const Bytes source = sourceOf(9, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + (c.keyed ? " keyed" : ""));
        ExportOptions options = optionsFor(ExportFormat::lvgl8);
        options.colour = colourFormatNamed(c.colour);
        options.packing.keyed = c.keyed;
        // The key is set for the unkeyed cases too, so that it is the flag, and not the colour,
        // that brings the note checked below.
        options.packing.key = {0x12, 0xAB, 0xF0};
        const std::string text = test::exportedText(source, options);
        options.format = ExportFormat::raw;
        const std::string raw = test::exportedText(source, options);
        EXPECT_EQ(mapBytes(text), Bytes(raw.begin(), raw.end()));
        EXPECT_NE(text.find(std::string("    .header.cf = LV_IMG_CF_") + c.cf + ",\n"), std::string::npos) << text;
        if (c.depth) EXPECT_NE(text.find(c.depth), std::string::npos) << text;
        else EXPECT_EQ(text.find("#if LV_COLOR_DEPTH"), std::string::npos) << text;
        const std::string key = "hold the key colour 0x12ABF0, and no other pixel\n * does: build LVGL with "
                                "LV_COLOR_CHROMA_KEY lv_color_hex(0x12ABF0) in lv_conf.h.\n";
        // Comparing the search with the flag tests both ways: the note must be there for a keyed
        // image and absent from an unkeyed one.
        EXPECT_EQ(text.find(key) != std::string::npos, c.keyed) << text;
    }
    // RGB332 with its alpha: each byte, then the alpha (of an opaque source, 255).
    ExportOptions options = optionsFor(ExportFormat::lvgl8);
    options.colour = colourFormatNamed("rgb332");
    options.format = ExportFormat::raw;
    // The colours are taken before alpha is set, so the raw export gives the bare RGB332 bytes
    // from which the expected pairs are built.
    const std::string colours = test::exportedText(source, options);
    options.format = ExportFormat::lvgl8;
    options.alpha = AlphaLayout::interleaved;
    const std::string text = test::exportedText(source, options);
    Bytes interleaved;
    for (const char colour : colours) interleaved.insert(interleaved.end(), {static_cast<std::uint8_t>(colour), 0xFF});
    EXPECT_EQ(mapBytes(text), interleaved);
    EXPECT_NE(text.find("    .header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA,\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" * Each pixel's byte is followed by its alpha.\n"), std::string::npos) << text;
    // The depth counts the colour alone: 8, though a pixel with its alpha takes 16 bits.
    EXPECT_NE(text.find("#if LV_COLOR_DEPTH != 8\n"), std::string::npos) << text;
}

// The pixels of an lvgl export are bytes: an alignment of 2 is above their
// own, and is written; one of 1 writes nothing.
TEST(LvglExport, AnAlignmentOfTwoIsAboveTheBytesOwn) {
    const Bytes source = sourceOf(9, 2);
    const std::string plain = test::exportedText(source, optionsFor(ExportFormat::lvgl9));
    ExportOptions options = optionsFor(ExportFormat::lvgl9);
    options.align = 1;
    EXPECT_EQ(test::exportedText(source, options), plain);
    options.align = 2;
    const std::string aligned = test::exportedText(source, options);
    // The alignment is written in two forms, _Alignas ahead of LVGL's own attribute and the
    // aligned attribute after the array's name, and both must be there.
    EXPECT_NE(aligned.find("_Alignas(2) LV_ATTRIBUTE_MEM_ALIGN"), std::string::npos) << aligned;
    EXPECT_NE(aligned.find("pic_map[] __attribute__((aligned(2))) = {"), std::string::npos) << aligned;
    EXPECT_EQ(plain.find("Alignas"), std::string::npos) << plain;
}

}  // namespace
}  // namespace bmp565
