// The sources of bmp565-export: which bitmaps are read as their rows are
// stored and what refuses the others, the rows read from a file in either
// order, and the one choice of rows made for a source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/headers.h"
#include "decode/choose.h"
#include "decode/decode.h"
#include "export/source.h"
#include "export_fixtures.h"
#include "fixtures.h"
#include "io/source_file.h"
#include "picture/bitmap_rows.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::makeSource;
using test::putLe;

// Whether the rows of `source` are streamed as stored, and the export's
// reason for refusing it: its plain rows' own, or, for any other bitmap,
// that of the picture decoded whole. Empty where it is taken.
std::pair<bool, std::string> exportReason(const Bytes& source) {
    const PlainRowsJudgement plain =
        judgePlainRows(source.data(), std::min(source.size(), kBitmapHeadBytes), source.size());
    if (plain.plain) return {true, plain.reason};
    return {false, decodePicture(source.data(), source.size()).reason};
}

struct AcceptedCase {
    const char* what;
    Bytes source;
    std::uint32_t width;
    std::uint64_t height;
    bool topDown;
    unsigned bytesPerPixel;
    std::uint64_t rowBytes;
};

TEST(PlainRows, AcceptsTheStandardShapes) {
    const AcceptedCase cases[] = {
        {"24-bit", makeSource(5, 3), 5, 3, false, 3, 16},
        {"24-bit top-down", makeSource(4, -2), 4, 2, true, 3, 12},
        {"32-bit BI_RGB", makeSource(3, 2, 32), 3, 2, false, 4, 12},
        {"32-bit masks after 40 bytes", makeSource(3, 2, 32, 40, 3), 3, 2, false, 4, 12},
        {"52-byte header", makeSource(1, 1, 32, 52, 3), 1, 1, false, 4, 4},
        {"56-byte header", makeSource(1, 1, 24, 56), 1, 1, false, 3, 4},
        {"108-byte header", makeSource(7, 1, 32, 108, 3), 7, 1, false, 4, 28},
        {"124-byte header and a gap", makeSource(2, -5, 24, 124, 0, 9), 2, 5, true, 3, 8},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PlainRowsJudgement j = judgePlainRows(c.source.data(), std::min(c.source.size(), kBitmapHeadBytes),
                                                    c.source.size());
        ASSERT_TRUE(j.plain);
        ASSERT_EQ(j.reason, "");
        EXPECT_EQ(j.rows.width, c.width);
        EXPECT_EQ(j.rows.height, c.height);
        EXPECT_EQ(j.rows.topDown, c.topDown);
        EXPECT_EQ(j.rows.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(j.rows.rowBytes, c.rowBytes);
        EXPECT_EQ(j.rows.dataOffset + c.rowBytes * c.height, c.source.size());
        EXPECT_EQ(plainRowsInfo(j.rows).layout, c.bytesPerPixel == 3 ? PixelLayout::bgr8 : PixelLayout::bgrx8);
    }
}

TEST(PlainRows, TheLowestHeightIsTakenWithoutOverflow) {
    Bytes head = makeSource(1, 1);
    putLe(head, 22, 0x80000000u, 4);
    const PlainRowsJudgement j = judgePlainRows(head.data(), head.size(), std::uint64_t{1} << 40);
    ASSERT_TRUE(j.plain);
    ASSERT_EQ(j.reason, "");
    EXPECT_EQ(j.rows.height, std::uint64_t{1} << 31);
    EXPECT_TRUE(j.rows.topDown);
}

struct RefusedCase {
    const char* what;
    Bytes source;
    bool plain;
    const char* reason;
};

// Checked writes: GCC takes the table's copies for too small otherwise.
Bytes withField(Bytes bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes prefix(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(PlainRows, RefusesWithTheReason) {
    const Bytes good = makeSource(4, 4), good32 = makeSource(4, 4, 32, 40, 3);
    const char kNoKnownKind[] = "it is no PNG, JPEG, GIF, WebP or bitmap: it starts with none of their signatures";
    // Only 24- and 32-bit rows of BI_RGB give refusals of their own; the
    // other bitmaps are read whole, and so are other files.
    const RefusedCase cases[] = {
        {"empty", Bytes(), false, "it is empty"},
        {"not BM", withField(good, 0, 'X', 1), false, kNoKnownKind},
        {"BA", withField(good, 1, 'A', 1), false, kNoKnownKind},
        {"17 bytes", prefix(good, 17), false, "it is 17 bytes long, too short for its headers"},
        {"cut in a long header", prefix(withField(good, 14, 108, 4), 100), false,
         "it is 100 bytes long, too short for its headers"},
        {"64-byte header", withField(good, 14, 64, 4), false, "its pixel data is said to start at byte 54, within its headers"},
        {"4 bits", withField(good, 28, 4, 2), false, "its pixels are 4-bit palette indices, but it has no palette"},
        {"RLE4 at 24", withField(good, 30, 2, 4), false, "it is run-length encoded (BI_RLE4) at 24 bits per pixel; BI_RLE4 is 4"},
        {"CMYK", withField(good, 30, 11, 4), false, "its compression type 11 is not taken"},
        {"alpha masks type", withField(good32, 30, 6, 4), false, "its alpha mask 04DFBA95 is not one run of bits"},
        {"BGR masks", withField(withField(good32, 54, 0xFF, 4), 62, 0x00FF0000, 4), false, ""},
        {"green mask twice", withField(good32, 62, 0x0000FF00, 4), false,
         "its green and blue masks share bits (0000FF00, 0000FF00)"},
        {"masks cut", prefix(good32, 65), false, "its file header gives it 130 bytes, but it is 65 bytes long"},
        {"width 0", withField(good, 18, 0, 4), true, "its width is 0"},
        {"width -1", withField(good, 18, 0xFFFFFFFF, 4), true, "its width is -1; only a positive width is taken"},
        {"height 0", withField(good, 22, 0, 4), true, "its height is 0"},
        {"data in the masks", withField(good32, 10, 60, 4), false, "its pixel data is said to start at byte 60, within its headers"},
        {"a row short", prefix(good, good.size() - 12), true, "its pixel data holds 36 bytes, fewer than 4 rows of 12 bytes"},
        {"huge width", withField(good, 18, 0x7FFFFFFF, 4), true,
         "its pixel data holds 48 bytes, fewer than 4 rows of 6442450944 bytes"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::pair<bool, std::string> judged = exportReason(c.source);
        EXPECT_EQ(judged.first, c.plain);
        EXPECT_EQ(judged.second, c.reason);
    }
}

TEST(BitmapRows, EachRowFromTheTopIsStoredWhereItsOrderSays) {
    PlainRows bottomUp, topDown;
    bottomUp.height = topDown.height = 5;
    topDown.topDown = true;
    EXPECT_EQ(storedRowFor(bottomUp, 0), 4u);
    EXPECT_EQ(storedRowFor(bottomUp, 4), 0u);
    EXPECT_EQ(storedRowFor(bottomUp, 3), 1u);
    EXPECT_EQ(storedRowFor(topDown, 1), 1u);
    EXPECT_EQ(storedRowFor(topDown, 4), 4u);
}


// Rows read backwards through several windows come out as in the file.
TEST(BitmapRows, RowsInEitherOrderAcrossWindows) {
    test::TempDir dir;
    const Bytes source = makeSource(3, 70000, 24, 124, 0, 5);
    const std::string name = (dir / "tall.bmp").string();
    test::writeFile(name, source);
    SourceFile file;
    ASSERT_TRUE(file.open(name, 1));
    ASSERT_TRUE(file.load(kBitmapHeadBytes)) << file.cause().text();
    EXPECT_EQ(file.size(), source.size());
    EXPECT_FALSE(file.heldWhole());
    const PlainRows plain = test::plainRowsOf(source);
    const auto rows = windowedBitmapRows(file, plain);
    // The file's row `index`, the picture's row 69999 - index.
    const auto same = [&](std::uint64_t index) {
        const std::uint8_t* row = rows->row(plain.height - 1 - index);
        return row && std::equal(row, row + 12, source.begin() + static_cast<std::ptrdiff_t>(plain.dataOffset + 12 * index));
    };
    for (std::uint64_t y = 70000; y-- > 0;) ASSERT_TRUE(same(y)) << y;
    for (std::uint64_t y = 0; y < 70000; y += 7) ASSERT_TRUE(same(y)) << y;
}

TEST(BitmapRows, AFileThatShrinksFailsTheRead) {
    test::TempDir dir;
    const Bytes source = makeSource(3, 70000);
    const std::string name = (dir / "tall.bmp").string();
    test::writeFile(name, source);
    SourceFile file;
    ASSERT_TRUE(file.open(name, 1));
    ASSERT_TRUE(file.load(kBitmapHeadBytes));
    const PlainRows plain = test::plainRowsOf(source);
    std::filesystem::resize_file(name, 1000);
    const auto rows = windowedBitmapRows(file, plain);
    EXPECT_EQ(rows->row(0), nullptr);
    EXPECT_EQ(file.cause().text(), "it became shorter while it was read");
}

// The read calls this process has made so far, as Linux counts them.
std::uint64_t readCalls() {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "syscr:") return value;
    }
    return 0;
}

// The read calls that taking every row of `name` costs, from its first row
// to its last or the other way round.
std::uint64_t readsForAllRows(const std::string& name, bool lastFirst) {
    SourceFile file;
    EXPECT_TRUE(file.open(name, 1) && file.load(kBitmapHeadBytes));
    const PlainRows plain = test::plainRowsOf(test::readFile(name));
    const auto rows = windowedBitmapRows(file, plain);
    const std::uint64_t before = readCalls();
    // The file's rows, from the first or from the last; the picture's from the last or from the first.
    for (std::uint64_t i = 0; i < plain.height; ++i) EXPECT_NE(rows->row(lastFirst ? i : plain.height - 1 - i), nullptr);
    return readCalls() - before;
}

// Rows of 4096 bytes from byte 4096 on: a window holds 64 of them, and each
// window is one read call. Three windows either way, the last row read with
// the 63 before it rather than alone.
TEST(BitmapRows, TheLastRowFirstCostsNoMoreReadsThanFileOrder) {
#ifndef __linux__
    GTEST_SKIP() << "read calls are counted through Linux's /proc/self/io";
#endif
    ASSERT_NE(readCalls(), 0u) << "no read calls counted in /proc/self/io";
    test::TempDir dir;
    const std::string name = (dir / "wide.bmp").string();
    test::writeFile(name, makeSource(1024, 192, 32, 40, 0, 4096 - 54));
    const std::uint64_t forwards = readsForAllRows(name, false);
    EXPECT_GE(forwards, 3u);
    EXPECT_EQ(readsForAllRows(name, true), forwards);
}

// A row longer than the limit is refused before any memory is taken for it,
// and before any output is planned: one of 64 MiB is taken, one a pixel
// longer is not.
TEST(ExportSource, RowsFitOnlyWithinTheLimit) {
    test::TempDir dir;
    for (const std::uint32_t width : {1u, 16u * 1024 * 1024, 16u * 1024 * 1024 + 1}) {
        SCOPED_TRACE(width);
        const std::string name = (dir / "wide.bmp").string();
        Bytes head = makeSource(1, 1, 32);
        putLe(head, 18, width, 4);
        test::writeFile(name, head);
        std::filesystem::resize_file(name, 54 + std::uint64_t{4} * width);
        ExportSource source;
        ASSERT_TRUE(source.open(name, 1));
        testing::internal::CaptureStderr();
        const ExportSource::Prepared prepared = source.prepare(test::optionsFor(ExportFormat::raw), RowsWanted(), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        const bool fits = width * std::uint64_t{4} <= kRowLimit;
        EXPECT_EQ(prepared, fits ? ExportSource::Prepared::ready : ExportSource::Prepared::refused);
        EXPECT_EQ(said.find("its rows are longer than the 64 MiB that a row may take in memory") != std::string::npos,
                  !fits) << said;
    }
}

// A PNG whose header is damaged gives no size to judge it by before it is
// decoded: it is refused with the library's reason, whatever the format.
TEST(ExportSource, APngWithADamagedHeaderIsRefusedWithItsReason) {
    test::TempDir dir;
    const std::string name = (dir / "damaged.png").string();
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0, 0, 0, 0, 0};  // its CRC 0
    test::writeFile(name, png);
    for (const ExportFormat format : {ExportFormat::raw, ExportFormat::c, ExportFormat::bmp, ExportFormat::lvgl9,
                                      ExportFormat::lvgl8}) {
        SCOPED_TRACE(static_cast<int>(format));
        ExportSource source;
        ASSERT_TRUE(source.open(name, 1));
        testing::internal::CaptureStderr();
        const ExportSource::Prepared prepared = source.prepare(test::optionsFor(format), RowsWanted(), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string reason = name + ": PNG: invalid chunk checksum\n";
        EXPECT_TRUE(said.size() > reason.size() && said.compare(said.size() - reason.size(), reason.size(), reason) == 0)
            << said;
        EXPECT_EQ(prepared, ExportSource::Prepared::refused);
    }
}

// ---- the one choice of rows ----

struct ChoiceCase {
    const char* what;
    SourceFacts facts;
    RowsWanted wanted;
    bool publishesWhole;
    RowPlan plan;
    bool outputAsked;
};

TEST(ChooseRows, OnceFromTheSourceTheStepsAndTheOutput) {
    const SourceFacts bitmap{true, true, false, 1}, refusedBitmap{true, false, false, 1}, decoded{false, false, true, 1},
        mirrored{false, false, true, 2}, other{false, false, false, 1};
    const RowsWanted none{false, false}, once{false, true}, whole{true, true}, turned{false, true, true};
    std::vector<ChoiceCase> cases = {
        {"a plain bitmap", bitmap, once, true, RowPlan::storedRows, false},
        {"a plain bitmap with a step", bitmap, whole, true, RowPlan::wholePicture, false},
        {"a refused plain bitmap with a step", refusedBitmap, whole, true, RowPlan::storedRows, false},
        {"a PNG or JPEG into a file published whole", decoded, once, true, RowPlan::decodedRows, true},
        {"a PNG or JPEG into a file written in place", decoded, once, false, RowPlan::wholePicture, true},
        {"a PNG or JPEG with a step", decoded, whole, true, RowPlan::wholePicture, false},
        {"a plain bitmap turned", bitmap, turned, true, RowPlan::storedRows, false},
        {"a PNG or JPEG turned", decoded, turned, true, RowPlan::wholePicture, false},
        {"a PNG or JPEG shown mirrored and turned", mirrored, turned, true, RowPlan::wholePicture, false},
        {"a PNG or JPEG whose rows are asked for otherwise", decoded, none, true, RowPlan::wholePicture, false},
        {"a PNG or JPEG shown mirrored", mirrored, once, true, RowPlan::decodedRows, true},
        {"any other source", other, once, true, RowPlan::wholePicture, false},
    };
    // Turned otherwise, its first row shown is no row as stored.
    for (unsigned orientation = 3; orientation <= 8; ++orientation) {
        SourceFacts turned = decoded;
        turned.orientation = orientation;
        cases.push_back({"a PNG or JPEG shown turned", turned, once, true, RowPlan::wholePicture, false});
    }
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(c.facts.orientation));
        bool asked = false;
        EXPECT_EQ(chooseRows(c.facts, c.wanted, [&] { asked = true; return c.publishesWhole; }), c.plan);
        EXPECT_EQ(asked, c.outputAsked);
    }
}

}  // namespace
}  // namespace bmp565
