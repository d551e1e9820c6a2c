#include <gtest/gtest.h>

#include <algorithm>

#include "bitmap/bitmap.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::expectedOutput;

using test::MemorySink;
using test::MemorySource;

// Three read blocks and a bit, so that a failure can come between blocks.
Bytes largeBitmap() {
    Bytes source = test::makeBitmap(1, 1);
    source.resize(kHeaderSize);
    const Bytes pixels = test::randomBytes(3 * 64 * 1024 * 3 + 100, 7);
    source.insert(source.end(), pixels.begin(), pixels.end());
    return source;
}

TEST(Core, ConvertsWholeSourceIntoTheSink) {
    const Bytes source = largeBitmap();
    MemorySource in(source);
    MemorySink out;
    EXPECT_EQ(convertBitmap(in, out), Outcome::converted);
    EXPECT_EQ(out.opened, 1);
    EXPECT_EQ(out.bytes, expectedOutput(source));
}

// The system is handed whole pages: every write but the last ends on one.
TEST(Core, EveryWriteButTheLastEndsOnAPage) {
    const Bytes source = largeBitmap();
    MemorySource in(source);
    MemorySink out;
    ASSERT_EQ(convertBitmap(in, out), Outcome::converted);
    ASSERT_GT(out.writeEnds.size(), 1u);
    for (std::size_t i = 0; i + 1 < out.writeEnds.size(); ++i) EXPECT_EQ(out.writeEnds[i] % 4096, 0u) << "write " << i;
    EXPECT_EQ(out.writeEnds.back(), out.bytes.size());
}

TEST(Core, RejectedSourcesNeverOpenTheSink) {
    const Bytes good = test::makeBitmap(2, 2);
    const struct {
        const char* what;
        Bytes bytes;
        Outcome outcome;
    } cases[] = {
        {"not BM", Bytes(100, 'x'), Outcome::notBitmap},
        {"short", Bytes(good.begin(), good.begin() + 53), Outcome::notBitmap},
        {"8-bit", test::makeBitmap(2, 2, 8), Outcome::notTwentyFourBit},
    };
    for (const auto& c : cases) {
        MemorySource in(c.bytes);
        MemorySink out;
        EXPECT_EQ(convertBitmap(in, out), c.outcome) << c.what;
        EXPECT_EQ(out.opened, 0) << c.what;
    }
}

TEST(Core, FailuresAreToldApart) {
    const Bytes source = largeBitmap();
    const struct {
        const char* what;
        std::size_t failReadAfter, room;
        bool opens;
        Outcome outcome;
    } cases[] = {
        {"read fails in the headers", 20, SIZE_MAX, true, Outcome::readFailed},
        {"read fails after two blocks", kHeaderSize + 2 * 3 * 64 * 1024 + 5, SIZE_MAX, true, Outcome::readFailed},
        {"read fails just before the end", source.size() - 1, SIZE_MAX, true, Outcome::readFailed},
        {"sink cannot open", SIZE_MAX, SIZE_MAX, false, Outcome::noOutput},
        {"write fails", SIZE_MAX, 1000, true, Outcome::writeFailed},
    };
    for (const auto& c : cases) {
        MemorySource in(source, c.failReadAfter);
        MemorySink out(c.opens, c.room);
        EXPECT_EQ(convertBitmap(in, out), c.outcome) << c.what;
    }
}

TEST(Core, KeepsTheHeadersOfTheLastSourceRead) {
    Bytes source = test::makeBitmap(3, 2);
    test::putLe(source, 22, static_cast<std::uint32_t>(-2), 4);
    MemorySource in(source);
    MemorySink out;
    ASSERT_EQ(convertBitmap(in, out), Outcome::converted);
    EXPECT_EQ(bitmapInfoHeader.width, 3);
    EXPECT_EQ(bitmapInfoHeader.height, -2);
    EXPECT_EQ(bitmapFileHeader.offBits, 54u);
}

}  // namespace
}  // namespace bmp565
