#include <gtest/gtest.h>

#include <cstring>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::expectedOutput;

class Convert : public testing::Test {
protected:
    void SetUp() override { UnlawFileCount = 0; }

    // Runs a conversion as the command line "bmp565 source [dst [more]]" would;
    // each is a run of its own.
    void convert(const fs::path& source, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"bmp565", source.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::FILE* stream = std::fopen(source.string().c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        analyBmp(stream, args[1].c_str(), static_cast<int>(args.size()), argv.data());
    }

    test::TempDir dir;
};

TEST_F(Convert, PaddedRowsAreTakenAsPixelBytes) {
    const Bytes source = test::makeBitmap(1, 2);  // pixel bytes 1..8, one fill byte a row
    ASSERT_EQ(source.size(), 62u);
    test::writeFile(dir / "p.bmp", source);
    convert(dir / "p.bmp");
    const Bytes out = test::readFile(dir / "p_s.bmp");
    ASSERT_EQ(out.size(), 58u);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 54, out.begin()));
    const std::uint16_t first = packRgb565(1, 2, 3), second = packRgb565(4, 5, 6);
    EXPECT_EQ(out[54], first & 0xFF);
    EXPECT_EQ(out[55], first >> 8);
    EXPECT_EQ(out[56], second & 0xFF);
    EXPECT_EQ(out[57], second >> 8);
    EXPECT_EQ(UnlawFileCount, 0);
}

TEST_F(Convert, IncompleteLastGroupIsDropped) {
    for (std::size_t pixelBytes : {0, 1, 2, 3, 4, 5, 6, 299, 300, 301}) {
        Bytes source = test::makeBitmap(1, 1);
        source.resize(54);
        const Bytes tail = test::randomBytes(pixelBytes, static_cast<unsigned>(pixelBytes));
        source.insert(source.end(), tail.begin(), tail.end());
        test::writeFile(dir / "t.bmp", source);
        convert(dir / "t.bmp");
        const Bytes out = test::readFile(dir / "t_s.bmp");
        EXPECT_EQ(out.size(), 54 + 2 * (pixelBytes / 3)) << pixelBytes;
        EXPECT_EQ(out, expectedOutput(source)) << pixelBytes;
    }
}

TEST_F(Convert, PixelStreamStartsAtByte54WhateverTheOffsetSays) {
    const Bytes source = test::makeBitmap(3, 3, 24, 138);
    test::writeFile(dir / "v5.bmp", source);
    convert(dir / "v5.bmp");
    EXPECT_EQ(test::readFile(dir / "v5_s.bmp"), expectedOutput(source));
}

// Large enough to cross several read blocks with a group split at each edge.
TEST_F(Convert, StreamsAcrossBlockBoundaries) {
    Bytes source = test::makeBitmap(1, 1);
    source.resize(54);
    const Bytes tail = test::randomBytes(3 * 64 * 1024 * 3 + 7, 99);
    source.insert(source.end(), tail.begin(), tail.end());
    test::writeFile(dir / "big.bmp", source);
    convert(dir / "big.bmp");
    EXPECT_EQ(test::readFile(dir / "big_s.bmp"), expectedOutput(source));
}

TEST_F(Convert, RejectedSourcesAreCountedAndWriteNothing) {
    Bytes lower = test::makeBitmap(2, 2);
    lower[0] = 'b';
    lower[1] = 'm';
    const Bytes good = test::makeBitmap(2, 2);
    const std::pair<const char*, Bytes> cases[] = {
        {"lower.bmp", lower},
        {"eight.bmp", test::makeBitmap(2, 2, 8)},
        {"thirtytwo.bmp", test::makeBitmap(2, 2, 32)},
        {"short.bmp", Bytes(good.begin(), good.begin() + 53)},
        {"empty.bmp", Bytes()},
    };
    int rejected = 0;
    for (const auto& [name, bytes] : cases) {
        test::writeFile(dir / name, bytes);
        convert(dir / name);
        EXPECT_EQ(UnlawFileCount, ++rejected) << name;
        EXPECT_EQ(test::readFile(dir / name), bytes) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST_F(Convert, SecondArgumentNamesTheOutputAndFurtherOnesAreIgnored) {
    const Bytes source = test::makeBitmap(4, 2);
    test::writeFile(dir / "a.bmp", source);
    convert(dir / "a.bmp", {(dir / "out.raw").string(), (dir / "third.bmp").string()});
    EXPECT_EQ(test::readFile(dir / "out.raw"), expectedOutput(source));
    EXPECT_FALSE(fs::exists(dir / "a_s.bmp"));
    EXPECT_FALSE(fs::exists(dir / "third.bmp"));
}

TEST_F(Convert, ExistingOutputIsReplacedAndNoTemporaryStays) {
    const Bytes source = test::makeBitmap(5, 3);
    test::writeFile(dir / "a.bmp", source);
    test::writeFile(dir / "a_s.bmp", Bytes(5000, 0xEE));
    convert(dir / "a.bmp");
    EXPECT_EQ(test::readFile(dir / "a_s.bmp"), expectedOutput(source));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(Convert, OutputNamingTheSourceIsRefused) {
    const Bytes source = test::makeBitmap(4, 4);
    test::writeFile(dir / "a.bmp", source);
    const fs::path sameSpelledOtherwise = dir.path() / "." / "a.bmp";
    convert(dir / "a.bmp", {sameSpelledOtherwise.string()});
    EXPECT_EQ(UnlawFileCount, 1);
    EXPECT_EQ(test::readFile(dir / "a.bmp"), source);
}

TEST_F(Convert, OutputThatCannotBeCreatedIsCounted) {
    test::writeFile(dir / "a.bmp", test::makeBitmap(2, 2));
    convert(dir / "a.bmp", {(dir / "missing" / "out.bmp").string()});
    EXPECT_EQ(UnlawFileCount, 1);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

#ifdef __GLIBC__
// A source stream that gives `good` bytes of a file and then fails, as a disk
// with a bad sector would.
struct FailingRead {
    std::FILE* file;
    std::size_t good;
};

ssize_t readThenFail(void* cookie, char* buf, std::size_t size) {
    auto* f = static_cast<FailingRead*>(cookie);
    if (f->good == 0) {
        errno = EIO;
        return -1;
    }
    const std::size_t got = std::fread(buf, 1, std::min(size, f->good), f->file);
    f->good -= got;
    return static_cast<ssize_t>(got);
}

int closeFailing(void* cookie) { return std::fclose(static_cast<FailingRead*>(cookie)->file); }

TEST_F(Convert, ReadErrorPublishesNothingAndKeepsThePreviousOutput) {
    Bytes source = test::makeBitmap(1, 1);
    source.resize(kHeaderSize);
    const Bytes pixels = test::randomBytes(5 * 3 * 64 * 1024, 3);
    source.insert(source.end(), pixels.begin(), pixels.end());
    test::writeFile(dir / "a.bmp", source);
    for (const bool previous : {false, true}) {
        if (previous) test::writeFile(dir / "a_s.bmp", Bytes(10, 0xEE));
        FailingRead cookie{std::fopen((dir / "a.bmp").string().c_str(), "rb"), kHeaderSize + 3 * 3 * 64 * 1024 + 7};
        std::FILE* stream = fopencookie(&cookie, "rb", {readThenFail, nullptr, nullptr, closeFailing});
        ASSERT_NE(stream, nullptr);
        const std::string name = (dir / "a.bmp").string();
        char* argv[] = {const_cast<char*>("bmp565"), const_cast<char*>(name.c_str()), nullptr};
        UnlawFileCount = 0;
        testing::internal::CaptureStdout();
        analyBmp(stream, name.c_str(), 2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "fail to read the src file " + name + "\n");
        EXPECT_EQ(UnlawFileCount, 1);
        if (previous) {
            EXPECT_EQ(test::readFile(dir / "a_s.bmp"), Bytes(10, 0xEE));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), previous ? 2 : 1);
    }
}
#endif

}  // namespace
}  // namespace bmp565
