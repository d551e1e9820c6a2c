// A raw table: its header, its entries and each picture aligned.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/table.h"

namespace bmp565 {
namespace {

using Bytes = std::vector<std::uint8_t>;

class VectorSink : public ByteSink {
public:
    bool open() override { return true; }
    bool write(const std::uint8_t* buf, std::size_t size) override {
        bytes.insert(bytes.end(), buf, buf + size);
        return true;
    }
    Bytes bytes;
};

std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(Blob, TableThenEachPictureAligned) {
    std::vector<CollectedPicture> pictures(2);
    pictures[0].width = 3;
    pictures[0].height = 1;
    pictures[0].output = {1, 2, 3, 4, 5, 6};
    pictures[0].dataBytes = 6;
    pictures[1].width = 1;
    pictures[1].height = 2;
    pictures[1].output = {7, 8, 9, 10};
    pictures[1].dataBytes = 4;
    for (const unsigned align : {1u, 4u, 16u}) {
        SCOPED_TRACE(align);
        VectorSink sink;
        ASSERT_TRUE(writeBlob(pictures, align, 0x401, sink));
        const Bytes& blob = sink.bytes;
        const std::size_t first = (48 + align - 1) / align * align, second = (first + 6 + align - 1) / align * align;
        EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 4), Bytes({'B', '5', '6', '5'}));
        const std::vector<std::uint32_t> want = {2, static_cast<std::uint32_t>(first), 6, 3, 1, 0x401,
                                                 static_cast<std::uint32_t>(second), 4, 1, 2, 0x401};
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(le32(blob, 4 + 4 * i), want[i]) << "field " << i;
        ASSERT_EQ(blob.size(), second + 4);
        EXPECT_EQ(blobSize(pictures, align), blob.size());
        EXPECT_EQ(Bytes(blob.begin() + first, blob.begin() + first + 6), pictures[0].output);
        EXPECT_EQ(Bytes(blob.begin() + second, blob.end()), pictures[1].output);
        EXPECT_EQ(Bytes(blob.begin() + 48, blob.begin() + first), Bytes(first - 48, 0));
    }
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
