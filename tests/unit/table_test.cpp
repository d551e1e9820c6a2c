// A raw table: its header and entries, and its row indexes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/table.h"

namespace bmp565 {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
    pictures[1].dataBytes = 0x01020304;
    pictures[1].indexOffset = 0xA0B0C0D0;
    pictures[1].interval = 16;
    const Bytes table = blobTable(pictures, 0x401);
    ASSERT_EQ(table.size(), blobTableBytes(2));
    ASSERT_EQ(table.size(), 20u + 2 * 28);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), Bytes({'B', '5', 'T', '2'}));
    const std::vector<std::uint32_t> want = {1,  20, 28, 2,     76, 6, 3, 1, 0x401, 0,          0,
                                             84, 0x01020304, 1, 2,  0x401, 0xA0B0C0D0, 16};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(le32(table, 4 + 4 * i), want[i]) << "field " << i;
}

TEST(Blob, RowIndexAndAlignment) {
    EXPECT_EQ(rowIndexOf({0, 0x0102, 0x01020304}), Bytes({0, 0, 0, 0, 2, 1, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(alignedUp(48, 1), 48u);
    EXPECT_EQ(alignedUp(49, 4), 52u);
    EXPECT_EQ(alignedUp(52, 4), 52u);
    EXPECT_EQ(alignedUp(1, 4096), 4096u);
}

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

}  // namespace
}  // namespace bmp565
