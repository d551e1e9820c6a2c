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

// The kernels of the other byte layouts, in every version this CPU runs,
// give packPixels' bytes for the same pixels, laid out as each takes them, at
// every length up to a few vector widths and one long run, and not one
// byte more; the fastest is the one that runs.
TEST(Rgb565, EveryLayoutPacksAsTheReference) {
    using Kernel = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);
    const struct {
        const char* what;
        PixelBytes layout;
        Kernel fastest;
        std::size_t bytes, red, green, blue;
    } layouts[] = {
        {"bgr", PixelBytes::bgr, packPixels, 3, 2, 1, 0},
        {"rgb", PixelBytes::rgb, packRgbPixels, 3, 0, 1, 2},
        {"bgrx", PixelBytes::bgrx, packBgrxPixels, 4, 2, 1, 0},
        {"rgbx", PixelBytes::rgbx, packRgbxPixels, 4, 0, 1, 2},
    };
    constexpr std::size_t kLongest = 1000;
    const test::Bytes bgr = test::randomBytes(3 * kLongest, 66);
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        test::Bytes laidOut(l.bytes * kLongest, 0x5A);
        for (std::size_t i = 0; i < kLongest; ++i) {
            laidOut[l.bytes * i + l.blue] = bgr[3 * i];
            laidOut[l.bytes * i + l.green] = bgr[3 * i + 1];
            laidOut[l.bytes * i + l.red] = bgr[3 * i + 2];
        }
        const std::vector<PackVersion> versions = packVersions(l.layout);
        ASSERT_EQ(std::string(versions.front().name), "portable");
        std::vector<Kernel> kernels{l.fastest};
        for (const PackVersion& version : versions) kernels.push_back(version.pack);
        for (std::size_t k = 0; k < kernels.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "the one that runs" : versions[k - 1].name);
            for (std::size_t pixels = 0; pixels <= kLongest; pixels += pixels < 70 ? 1 : 310) {
                test::Bytes fast(2 * pixels + 1, 0x5A), plain(2 * pixels + 1, 0x5A);
                kernels[k](laidOut.data(), pixels, fast.data());
                packPixelsReference(bgr.data(), pixels, plain.data());
                ASSERT_EQ(fast, plain) << pixels << " pixels";
            }
        }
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
