#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

struct WorkedValue {
    std::uint8_t b, g, r;
    std::uint16_t value;
    std::uint8_t low, high;
};

const WorkedValue kWorked[] = {
    {0x00, 0x00, 0x00, 0x0000, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFFFF, 0xFF, 0xFF},
    {0x00, 0x00, 0xFF, 0xF800, 0x00, 0xF8}, {0x00, 0xFF, 0x00, 0x07E0, 0xE0, 0x07},
    {0xFF, 0x00, 0x00, 0x001F, 0x1F, 0x00}, {0x80, 0x80, 0x80, 0x8410, 0x10, 0x84},
    {0x56, 0x34, 0x12, 0x11AA, 0xAA, 0x11}, {0x07, 0x03, 0x07, 0x0000, 0x00, 0x00},
};

TEST(Rgb565, WorkedValuesPackAndWriteLowByteFirst) {
    for (const auto& w : kWorked) {
        SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << w.value);
        EXPECT_EQ(packRgb565(w.b, w.g, w.r), w.value);
        const std::uint8_t src[3] = {w.b, w.g, w.r};
        std::uint8_t fast[2] = {0xAA, 0xAA}, plain[2] = {0xAA, 0xAA};
        packPixels(src, 1, fast);
        packPixelsReference(src, 1, plain);
        EXPECT_EQ(fast[0], w.low);
        EXPECT_EQ(fast[1], w.high);
        EXPECT_EQ(plain[0], w.low);
        EXPECT_EQ(plain[1], w.high);
    }
}

// Vectorized versions have head and tail loops; in every version this CPU
// runs, every length up to a few vector widths and one long run must give the
// reference bytes exactly, and not one byte more.
TEST(Rgb565, FastPackingMatchesReferenceAtEveryLength) {
    const test::Bytes src = test::randomBytes(3 * 200 + 3 * 100003, 565);
    const std::vector<PackVersion> versions = packPixelsVersions();
    ASSERT_EQ(std::string(versions.front().name), "portable");
    for (const PackVersion& version : versions) {
        SCOPED_TRACE(version.name);
        for (std::size_t groups = 0; groups <= 200; ++groups) {
            test::Bytes fast(2 * groups + 1, 0x5A), plain(2 * groups + 1, 0x5A);
            version.pack(src.data() + 1, groups, fast.data());
            packPixelsReference(src.data() + 1, groups, plain.data());
            ASSERT_EQ(fast, plain) << groups << " groups";
        }
        const std::size_t groups = (src.size() - 2) / 3;
        test::Bytes fast(2 * groups), plain(2 * groups);
        version.pack(src.data() + 2, groups, fast.data());
        packPixelsReference(src.data() + 2, groups, plain.data());
        EXPECT_EQ(fast, plain);
    }
}

TEST(Rgb565, EveryChannelValueKeepsItsTopBits) {
    for (unsigned v = 0; v < 256; ++v) {
        const auto c = static_cast<std::uint8_t>(v);
        EXPECT_EQ(packRgb565(0, 0, c), (v >> 3) << 11);
        EXPECT_EQ(packRgb565(0, c, 0), (v >> 2) << 5);
        EXPECT_EQ(packRgb565(c, 0, 0), v >> 3);
    }
}

}  // namespace
}  // namespace bmp565
