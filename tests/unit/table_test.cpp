// A raw table: its header and entries, and its row indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/table.h"

namespace bmp565 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes from `at`, so the caller keeps at + 3 inside the table. The first three bytes
// fit an int once shifted, but the fourth is cast before its shift: a top byte of 0x80 or more, as
// in 0xA0B0C0D0, would otherwise reach the int's sign bit.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// B5T2's header, then each entry's seven fields, 4 bytes each, little-endian.
TEST(Blob, HeaderThenEveryEntry) {
    std::vector<CollectedPicture> pictures(2);
    pictures[0].width = 3;
    pictures[0].height = 1;
    pictures[0].offset = 76;
    pictures[0].dataBytes = 6;
    pictures[1].width = 1;
    pictures[1].height = 2;
    pictures[1].offset = 84;
    // Four differing bytes, here and in indexOffset, so that a swapped byte order or a field cut
    // short changes the value read back.
    pictures[1].dataBytes = 0x01020304;
    pictures[1].indexOffset = 0xA0B0C0D0;
    pictures[1].interval = 16;
    const Bytes table = blobTable(pictures, 0x401);
    ASSERT_EQ(table.size(), blobTableBytes(2));
    // 76 bytes in all, which is also the first picture's offset. A wrong size ends the test here,
    // before le32 could read past the end.
    ASSERT_EQ(table.size(), 20u + 2 * 28);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), Bytes({'B', '5', 'T', '2'}));
    // Four header fields come first, among them the 20 bytes of the header, the 28 of an entry and
    // the count of 2. Each entry then gives offset, data bytes, width, height, format, index
    // offset and interval.
    const std::vector<std::uint32_t> want = {1,  20, 28, 2,     76, 6, 3, 1, 0x401, 0,          0,
                                             84, 0x01020304, 1, 2,  0x401, 0xA0B0C0D0, 16};
    // The added 4 skips the letters "B5T2". The last of the 18 fields starts at 4 + 4 * 17 = 72
    // and ends with the table.
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(le32(table, 4 + 4 * i), want[i]) << "field " << i;
}

TEST(Blob, RowIndexAndAlignment) {
    // The index is the bare offsets, 4 bytes each with the low byte first, and no count before
    // them.
    EXPECT_EQ(rowIndexOf({0, 0x0102, 0x01020304}), Bytes({0, 0, 0, 0, 2, 1, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(alignedUp(48, 1), 48u);
    // 49 goes up to the next multiple of 4, while 52 is one already and must not gain another 4.
    EXPECT_EQ(alignedUp(49, 4), 52u);
    EXPECT_EQ(alignedUp(52, 4), 52u);
    EXPECT_EQ(alignedUp(1, 4096), 4096u);
}

// The options build up from step to step: big-endian adds 0x100, bottom-up 0x200 and RLE 0x400 to
// RGB565's kind of 1, which gives 0x701 at the end.
TEST(Blob, FormatBitsFollowTheOptions) {
    ExportOptions options;
    EXPECT_EQ(blobFormat(options), 1u);
    options.byteOrder = ByteOrder::big;
    EXPECT_EQ(blobFormat(options), 0x101u);
    options.rows = RowOrder::bottomUp;
    EXPECT_EQ(blobFormat(options), 0x301u);
    options.compression = Compression::rle;
    EXPECT_EQ(blobFormat(options), 0x701u);
}

// Each colour format's kind, as stored blobs and the device library
// (UNPACK565_KIND_*) name it: never to change.
TEST(Blob, EveryColourFormatHasItsOwnKind) {
    const std::vector<std::pair<std::string, std::uint32_t>> kinds = {
        {"rgb565", 1}, {"rgb332", 4}, {"rgb666", 5}, {"rgb888", 6}, {"xrgb8888", 7}, {"argb8888", 8}, {"l8", 9},
        {"al88", 10},  {"a8", 11},    {"a4", 12},    {"a2", 13},    {"a1", 14},      {"mono", 15}};
    // A colour format added without a row above fails here, so its kind has to be written down
    // too.
    ASSERT_EQ(kinds.size(), colourFormats().size());
    std::set<std::uint32_t> seen;
    for (const auto& [name, kind] : kinds) {
        const ColourFormat* colour = colourFormatNamed(name);
        ASSERT_NE(colour, nullptr) << name;
        EXPECT_EQ(blobKindOf(*colour), kind) << name;
        seen.insert(blobKindOf(*colour));
        // Fresh for each format, since the big byte order set below would otherwise carry over
        // into the next one's first check.
        ExportOptions options;
        options.colour = colour;
        options.rows = RowOrder::bottomUp;
        EXPECT_EQ(blobFormat(options), kind | 0x200u) << name;
        options.byteOrder = ByteOrder::big;
        EXPECT_EQ(blobFormat(options), kind | 0x300u) << name;
    }
    // The set drops duplicates, so the sizes agree only when no two formats share a kind.
    EXPECT_EQ(seen.size(), kinds.size());
}

// A c table of a colour format other than RGB565 gives each picture's stride
// and format field; RGB565's keeps its fields as they were.
TEST(CTable, ColourFormatsGiveStrideAndFormat) {
    std::vector<CollectedPicture> pictures(2);
    pictures[0].name = "logo";
    pictures[1].name = "icon";
    ExportOptions options;
    options.name = "ui";
    options.colour = colourFormatNamed("a4");
    const std::string closing = tableClosing("ui", pictures, options);
    EXPECT_NE(closing.find("    const uint8_t *data;\n    uint32_t stride; /* the bytes of a row */\n"
                           "    uint32_t format;"),
              std::string::npos)
        << closing;
    // The last field is the blob format value: 12 is A4's kind, with no bits added for
    // little-endian, top-down rows.
    EXPECT_NE(closing.find("    {\"logo\", LOGO_WIDTH, LOGO_HEIGHT, sizeof logo, logo, LOGO_STRIDE, 12},\n"
                           "    {\"icon\", ICON_WIDTH, ICON_HEIGHT, sizeof icon, icon, ICON_STRIDE, 12},\n"),
              std::string::npos)
        << closing;
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(tableOpening("ui", pictures, options).rfind("/* ui: 2 pictures as A4 arrays", 0), 0u);
    const std::vector<std::string> names = namesOfPicture("ui", "logo", options);
    EXPECT_NE(std::find(names.begin(), names.end(), "LOGO_STRIDE"), names.end());

    options.colour = colourFormatNamed("xrgb8888");
    options.byteOrder = ByteOrder::big;
    EXPECT_NE(tableClosing("ui", pictures, options).find("    const uint32_t *data;\n"), std::string::npos);
    // 263 is 0x107: XRGB8888's kind 7 plus 0x100 for big-endian.
    EXPECT_NE(tableClosing("ui", pictures, options).find("LOGO_STRIDE, 263},"), std::string::npos);
    // AL88's two bytes are items of their own, as its c export writes them.
    options.colour = colourFormatNamed("al88");
    EXPECT_NE(tableClosing("ui", pictures, options).find("    const uint8_t *data;\n"), std::string::npos);

    // Both options go back, as the big byte order is still set from the XRGB8888 step.
    options.colour = &kRgb565;
    options.byteOrder = ByteOrder::little;
    const std::string rgb565 = tableClosing("ui", pictures, options);
    EXPECT_EQ(rgb565.find("stride"), std::string::npos);
    EXPECT_NE(rgb565.find("    {\"logo\", LOGO_WIDTH, LOGO_HEIGHT, sizeof logo, logo},\n"), std::string::npos);
    const std::vector<std::string> rgb565Names = namesOfPicture("ui", "logo", options);
    EXPECT_EQ(std::find(rgb565Names.begin(), rgb565Names.end(), "LOGO_STRIDE"), rgb565Names.end());
}

// An lvgl table of any colour format points at its descriptors, which hold
// their own stride and colour format: its fields are RGB565's.
TEST(LvglTable, ColourFormatsKeepTheFieldsOfTheDescriptors) {
    std::vector<CollectedPicture> pictures(2);
    pictures[0].name = "logo";
    pictures[1].name = "icon";
    ExportOptions options;
    options.name = "ui";
    for (const ExportFormat format : {ExportFormat::lvgl9, ExportFormat::lvgl8}) {
        options.format = format;
        // Set again for each export format, because the inner loop leaves the colour at L8 and the
        // text to compare with must be RGB565's.
        options.colour = &kRgb565;
        const std::string rgb565 = tableClosing("ui", pictures, options);
        const std::vector<std::string> rgb565Names = namesOfPicture("ui", "logo", options);
        for (const char* name : {"a4", "argb8888", "l8"}) {
            options.colour = colourFormatNamed(name);
            EXPECT_EQ(tableClosing("ui", pictures, options), rgb565) << name;
            EXPECT_EQ(namesOfPicture("ui", "logo", options), rgb565Names) << name;
        }
        // The sizes are written as numbers, 0 here because the pictures were given none, where the
        // c table names LOGO_WIDTH and LOGO_HEIGHT.
        EXPECT_NE(rgb565.find("    {\"logo\", 0, 0, sizeof(logo_map), &logo},\n"), std::string::npos) << rgb565;
        EXPECT_EQ(rgb565.find("stride"), std::string::npos) << rgb565;
    }
}

}  // namespace
}  // namespace bmp565
