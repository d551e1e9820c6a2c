/*
 * Runs analyBmp on files in a temporary directory and judges it from outside, by the files it
 * leaves, the bytes in them and the count in UnlawFileCount. AnalyBmp::convert builds an argv and
 * hands over an open stream, while writtenSources supplies the sources that must convert. The
 * counter is a global, so it is set back to zero before a test compares it. The last part, built
 * only with glibc, reads the source through a stream that fails midway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::expectedOutput;

class AnalyBmp : public testing::Test {
protected:
    // The counter outlives a test, so a refusal counted by one test would otherwise show up in the
    // next.
    void SetUp() override { UnlawFileCount = 0; }

    // Runs a conversion as the command line "bmp565 source [dst [more]]" would;
    // each is a run of its own.
    void convert(const fs::path& source, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"bmp565", source.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not grow or change from here
        // on.
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::FILE* stream = std::fopen(source.string().c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        analyBmp(stream, args[1].c_str(), static_cast<int>(args.size()), argv.data());
    }

    test::TempDir dir;
};

// A 54-byte header followed by `pixelBytes` random bytes.
Bytes headerThen(std::size_t pixelBytes, unsigned seed) {
    // The header stays that of a 1 x 1 picture however many bytes follow, so its stated size
    // disagrees with the data.
    Bytes source = test::makeBitmap(1, 1);
    source.resize(kHeaderSize);
    const Bytes tail = test::randomBytes(pixelBytes, seed);
    source.insert(source.end(), tail.begin(), tail.end());
    return source;
}

struct Written {
    std::string what;
    Bytes source;
};

std::vector<Written> writtenSources() {
    std::vector<Written> cases;
    // Pixel bytes 1..8 with one fill byte a row: the fill is taken as a pixel byte.
    cases.push_back({"padded rows", test::makeBitmap(1, 2)});
    // 299, 300 and 301 bytes give 99, 100 and 100 groups, with 2, 0 and 1 bytes left over; 0
    // leaves the header alone.
    for (std::size_t pixelBytes : {0, 1, 2, 3, 4, 5, 6, 299, 300, 301}) {
        cases.push_back({"incomplete last group, pixel bytes " + std::to_string(pixelBytes),
                         headerThen(pixelBytes, static_cast<unsigned>(pixelBytes))});
    }
    // The 84 bytes between 54 and 138 are converted like pixels, since the stated offset is not
    // followed.
    cases.push_back({"pixel data offset 138", test::makeBitmap(3, 3, 24, 138)});
    // Several read blocks, with a group split at each edge.
    cases.push_back({"across read blocks", headerThen(3 * 64 * 1024 * 3 + 7, 99)});
    return cases;
}

// Whatever the header says, the output is its 54 bytes and then one value for
// every complete group after them, low byte first.
TEST_F(AnalyBmp, OutputIsTheHeaderThenOneValueForEveryCompleteGroup) {
    // Two rows of 3 pixel bytes and 1 fill byte: 54 + 2 * 4 = 62, so the second group starts with
    // a fill byte.
    ASSERT_EQ(test::makeBitmap(1, 2).size(), 62u);
    for (const auto& [what, source] : writtenSources()) {
        SCOPED_TRACE(what);
        test::writeFile(dir / "in.bmp", source);
        convert(dir / "in.bmp");
        const Bytes out = test::readFile(dir / "in_s.bmp");
        const std::size_t groups = (source.size() - kHeaderSize) / 3;
        // A wrong size must stop the test, as the loop below indexes out by group.
        ASSERT_EQ(out.size(), kHeaderSize + 2 * groups);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + kHeaderSize, out.begin()));
        // The first groups are checked byte by byte with packRgb565, without leaning on
        // expectedOutput; with no group, no address past the header is formed.
        for (std::size_t g = 0; g < std::min<std::size_t>(groups, 2); ++g) {
            const std::uint8_t* bgr = &source[kHeaderSize + 3 * g];
            const std::uint16_t value = packRgb565(bgr[0], bgr[1], bgr[2]);
            EXPECT_EQ(out[kHeaderSize + 2 * g], value & 0xFF) << "group " << g;
            EXPECT_EQ(out[kHeaderSize + 2 * g + 1], value >> 8) << "group " << g;
        }
        EXPECT_EQ(out, expectedOutput(source));
        EXPECT_EQ(UnlawFileCount, 0);
        // Otherwise the next case could read this one's output.
        fs::remove(dir / "in_s.bmp");
    }
}

TEST_F(AnalyBmp, RejectedSourcesAreCountedAndWriteNothing) {
    Bytes lower = test::makeBitmap(2, 2);
    lower[0] = 'b';
    lower[1] = 'm';
    const Bytes good = test::makeBitmap(2, 2);
    // The fourth source is one byte short of a header.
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
    // Five sources and nothing else: no output or temporary under any name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST_F(AnalyBmp, SecondArgumentNamesTheOutputAndFurtherOnesAreIgnored) {
    const Bytes source = test::makeBitmap(4, 2);
    test::writeFile(dir / "a.bmp", source);
    convert(dir / "a.bmp", {(dir / "out.raw").string(), (dir / "third.bmp").string()});
    EXPECT_EQ(test::readFile(dir / "out.raw"), expectedOutput(source));
    EXPECT_FALSE(fs::exists(dir / "a_s.bmp"));
    EXPECT_FALSE(fs::exists(dir / "third.bmp"));
}

TEST_F(AnalyBmp, ExistingOutputIsReplacedAndNoTemporaryStays) {
    const Bytes source = test::makeBitmap(5, 3);
    test::writeFile(dir / "a.bmp", source);
    // Longer than the new output of 54 + 2 * 16 = 86 bytes, so old bytes left at the end would
    // show.
    test::writeFile(dir / "a_s.bmp", Bytes(5000, 0xEE));
    convert(dir / "a.bmp");
    EXPECT_EQ(test::readFile(dir / "a_s.bmp"), expectedOutput(source));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(AnalyBmp, OutputNamingTheSourceIsRefused) {
    const Bytes source = test::makeBitmap(4, 4);
    test::writeFile(dir / "a.bmp", source);
    // The dot makes the two paths differ as text though they name one file.
    const fs::path sameSpelledOtherwise = dir.path() / "." / "a.bmp";
    convert(dir / "a.bmp", {sameSpelledOtherwise.string()});
    EXPECT_EQ(UnlawFileCount, 1);
    EXPECT_EQ(test::readFile(dir / "a.bmp"), source);
}

TEST_F(AnalyBmp, OutputThatCannotBeCreatedIsCounted) {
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

// Follows fopencookie's read contract: -1 with errno set is an error, where 0 would mean end of
// file.
ssize_t readThenFail(void* cookie, char* buf, std::size_t size) {
    auto* f = static_cast<FailingRead*>(cookie);
    if (f->good == 0) {
        errno = EIO;
        return -1;
    }
    // Capped at what is left, so good reaches zero exactly and cannot wrap below it.
    const std::size_t got = std::fread(buf, 1, std::min(size, f->good), f->file);
    f->good -= got;
    return static_cast<ssize_t>(got);
}

int closeFailing(void* cookie) { return std::fclose(static_cast<FailingRead*>(cookie)->file); }

TEST_F(AnalyBmp, ReadErrorPublishesNothingAndKeepsThePreviousOutput) {
    Bytes source = test::makeBitmap(1, 1);
    source.resize(kHeaderSize);
    const Bytes pixels = test::randomBytes(5 * 3 * 64 * 1024, 3);
    source.insert(source.end(), pixels.begin(), pixels.end());
    test::writeFile(dir / "a.bmp", source);
    for (const bool previous : {false, true}) {
        if (previous) test::writeFile(dir / "a_s.bmp", Bytes(10, 0xEE));
        // Fails after 589,885 of the file's 983,094 bytes, well into the pixels.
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
        // No partial or temporary file stays beside the source.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), previous ? 2 : 1);
    }
}
#endif

}  // namespace
}  // namespace bmp565
