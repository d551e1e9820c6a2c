#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/program.h"
#include "export/source_file.h"
#include "export_fixtures.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::optionsFor;
using test::putLe;

// A source of `bits` per pixel with an info header of `infoSize` bytes; at
// 32 bits with BI_BITFIELDS the standard masks follow at byte 54. Pixel
// bytes count up from `seed`; rows are padded to four bytes.
Bytes makeSource(std::int32_t width, std::int32_t height, int bits = 24, std::uint32_t infoSize = 40,
                 std::uint32_t compression = 0, std::uint32_t gap = 0) {
    const bool masksAfter = infoSize == 40 && compression == 3;
    const std::uint32_t offset = 14 + infoSize + (masksAfter ? 12 : 0) + gap;
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    Bytes out(offset + rowBytes * static_cast<std::size_t>(rows), 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    putLe(out, 10, offset, 4);
    putLe(out, 14, infoSize, 4);
    putLe(out, 18, static_cast<std::uint32_t>(width), 4);
    putLe(out, 22, static_cast<std::uint32_t>(height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, static_cast<std::uint32_t>(bits), 2);
    putLe(out, 30, compression, 4);
    if (compression == 3) {
        putLe(out, 54, 0x00FF0000, 4);
        putLe(out, 58, 0x0000FF00, 4);
        putLe(out, 62, 0x000000FF, 4);
    }
    for (std::size_t i = offset; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return out;
}

SourceJudgement judge(const Bytes& source) {
    const std::size_t count = std::min(source.size(), kSourceHeadBytes);
    return judgeSource(source.data(), count, source.size());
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

TEST(ExportSource, AcceptsTheStandardShapes) {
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
        const SourceJudgement j = judge(c.source);
        ASSERT_TRUE(j.accepted) << j.reason;
        EXPECT_EQ(j.layout.width, c.width);
        EXPECT_EQ(j.layout.height, c.height);
        EXPECT_EQ(j.layout.topDown, c.topDown);
        EXPECT_EQ(j.layout.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(j.layout.rowBytes, c.rowBytes);
        EXPECT_EQ(j.layout.dataOffset + c.rowBytes * c.height, c.source.size());
    }
}

TEST(ExportSource, TheLowestHeightIsTakenWithoutOverflow) {
    Bytes head = makeSource(1, 1);
    putLe(head, 22, 0x80000000u, 4);
    const SourceJudgement j = judgeSource(head.data(), head.size(), std::uint64_t{1} << 40);
    ASSERT_TRUE(j.accepted) << j.reason;
    EXPECT_EQ(j.layout.height, std::uint64_t{1} << 31);
    EXPECT_TRUE(j.layout.topDown);
}

struct RefusedCase {
    const char* what;
    Bytes source;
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

TEST(ExportSource, RefusesWithTheReason) {
    const Bytes good = makeSource(4, 4), good32 = makeSource(4, 4, 32, 40, 3);
    const RefusedCase cases[] = {
        {"empty", Bytes(), "it is empty"},
        {"not BM", withField(good, 0, 'X', 1), "it does not start with BM, so it is no bitmap"},
        {"BA", withField(good, 1, 'A', 1), "it does not start with BM, so it is no bitmap"},
        {"17 bytes", prefix(good, 17), "it is 17 bytes long, too short for its headers"},
        {"cut in a long header", prefix(withField(good, 14, 108, 4), 100),
         "it is 100 bytes long, too short for its headers"},
        {"64-byte header", withField(good, 14, 64, 4), "its info header is 64 bytes long; only 40, 52, 56, 108 and 124 are taken"},
        {"4 bits", withField(good, 28, 4, 2), "4 bits per pixel; only 24 and 32 are taken"},
        {"RLE4 at 24", withField(good, 30, 2, 4), "its pixels are run-length encoded (BI_RLE4); only uncompressed pixels are taken"},
        {"CMYK", withField(good, 30, 11, 4), "its compression type 11 is not taken; only uncompressed pixels are taken"},
        {"alpha masks type", withField(good32, 30, 6, 4), "its compression type 6 is not taken; only uncompressed pixels are taken"},
        {"BGR masks", withField(withField(good32, 54, 0xFF, 4), 62, 0x00FF0000, 4),
         "its colour masks are 000000FF 0000FF00 00FF0000 (red, green, blue); only 00FF0000 0000FF00 000000FF are taken"},
        {"green mask twice", withField(good32, 62, 0x0000FF00, 4),
         "its colour masks are 00FF0000 0000FF00 0000FF00 (red, green, blue); only 00FF0000 0000FF00 000000FF are taken"},
        {"masks cut", prefix(good32, 65), "it ends within its colour masks"},
        {"width 0", withField(good, 18, 0, 4), "its width is 0"},
        {"width -1", withField(good, 18, 0xFFFFFFFF, 4), "its width is -1; only a positive width is taken"},
        {"height 0", withField(good, 22, 0, 4), "its height is 0"},
        {"data in the masks", withField(good32, 10, 60, 4), "its pixel data is said to start at byte 60, within its headers"},
        {"a row short", prefix(good, good.size() - 12), "its pixel data holds 36 bytes, fewer than 4 rows of 12 bytes"},
        {"huge width", withField(good, 18, 0x7FFFFFFF, 4),
         "its pixel data holds 48 bytes, fewer than 4 rows of 6442450944 bytes"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceJudgement j = judge(c.source);
        EXPECT_FALSE(j.accepted);
        EXPECT_EQ(j.reason, c.reason);
    }
}

SourceLayout layoutOf(std::uint32_t width, std::uint64_t height, bool topDown = false, unsigned bytesPerPixel = 3) {
    SourceLayout layout;
    layout.width = width;
    layout.height = height;
    layout.topDown = topDown;
    layout.bytesPerPixel = bytesPerPixel;
    layout.rowBytes = (static_cast<std::uint64_t>(width) * bytesPerPixel + 3) / 4 * 4;
    layout.xPelsPerMeter = 2835;
    layout.yPelsPerMeter = 3780;
    return layout;
}

TEST(ExportSource, FormatsRefuseWhatTheyCannotHold) {
    EXPECT_EQ(formatRefusal(layoutOf(46341, 46341), ExportFormat::c), "its 46341 x 46341 pixels are more than a C array in a header may hold");
    EXPECT_EQ(formatRefusal(layoutOf(46340, 46340), ExportFormat::c), "");
    EXPECT_EQ(formatRefusal(layoutOf(65536, 32768), ExportFormat::bmp), "its 65536 x 32768 pixels are more than a bitmap holds");
    EXPECT_EQ(formatRefusal(layoutOf(65536, 32767), ExportFormat::bmp), "");
    EXPECT_EQ(formatRefusal(layoutOf(65536, 65536), ExportFormat::raw), "");
    // The edges themselves: 2^31 - 1 values, and a header of 66 bytes with
    // rows of 4 bytes up to 2^32 - 1 bytes in all.
    EXPECT_EQ(formatRefusal(layoutOf(2147483647, 1), ExportFormat::c), "");
    EXPECT_EQ(formatRefusal(layoutOf(2147483648u, 1), ExportFormat::c),
              "its 2147483648 x 1 pixels are more than a C array in a header may hold");
    EXPECT_EQ(formatRefusal(layoutOf(1, 1073741807), ExportFormat::bmp), "");
    EXPECT_EQ(formatRefusal(layoutOf(1, 1073741808), ExportFormat::bmp),
              "its 1 x 1073741808 pixels are more than a bitmap holds");
}

TEST(ExportSource, RowOrders) {
    const SourceLayout bottomUp = layoutOf(1, 5), topDown = layoutOf(1, 5, true);
    EXPECT_EQ(sourceRowFor(bottomUp, RowOrder::topDown, 0), 4u);
    EXPECT_EQ(sourceRowFor(bottomUp, RowOrder::topDown, 4), 0u);
    EXPECT_EQ(sourceRowFor(bottomUp, RowOrder::bottomUp, 1), 1u);
    EXPECT_EQ(sourceRowFor(topDown, RowOrder::topDown, 1), 1u);
    EXPECT_EQ(sourceRowFor(topDown, RowOrder::bottomUp, 0), 4u);
}

TEST(ExportSource, PacksBothPixelSizes) {
    const Bytes row = test::randomBytes(4 * 9, 3);
    std::vector<std::uint8_t> scratch(3 * 9), values(2 * 9);
    for (unsigned size : {3u, 4u}) {
        SCOPED_TRACE(size);
        packRow(layoutOf(9, 1, false, size), row.data(), scratch.data(), values.data());
        for (std::size_t x = 0; x < 9; ++x) {
            const std::uint8_t* p = row.data() + size * x;
            EXPECT_EQ(values[2 * x] | values[2 * x + 1] << 8, packRgb565(p[0], p[1], p[2])) << x;
        }
    }
}

// ---- whole exports ----

class HeldSupply : public RowSupply {
public:
    HeldSupply(const Bytes& source, const SourceLayout& layout, std::uint64_t failAt = ~std::uint64_t{0})
        : source_(source), layout_(layout), failAt_(failAt) {}
    const std::uint8_t* row(std::uint64_t index) override {
        asked.push_back(index);
        return index == failAt_ ? nullptr : source_.data() + layout_.dataOffset + index * layout_.rowBytes;
    }
    std::vector<std::uint64_t> asked;

private:
    const Bytes& source_;
    SourceLayout layout_;
    std::uint64_t failAt_;
};

class Collected : public ByteSink {
public:
    explicit Collected(std::size_t limit = ~std::size_t{0}, int failingWrite = 0)
        : limit_(limit), failingWrite_(failingWrite) {}
    bool open() override { return true; }
    bool write(const std::uint8_t* bytes, std::size_t size) override {
        ++writes;
        if (writes == failingWrite_ || bytes_.size() + size > limit_) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return true;
    }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
    const Bytes& bytes() const { return bytes_; }
    int writes = 0;

private:
    Bytes bytes_;
    std::size_t limit_;
    int failingWrite_;  // the one write (counted from 1) that fails, as a disk full for a moment
};

// The values of a source in display order, top row first, by the plain rule.
std::vector<std::uint16_t> topDownValues(const Bytes& source, const SourceLayout& layout) {
    std::vector<std::uint16_t> values;
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const std::uint64_t row = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* p = source.data() + layout.dataOffset + row * layout.rowBytes;
        for (std::uint32_t x = 0; x < layout.width; ++x, p += layout.bytesPerPixel) values.push_back(packRgb565(p[0], p[1], p[2]));
    }
    return values;
}

struct Exported {
    WriteResult status;
    Collected sink;
    std::vector<std::uint16_t> want;
};

Exported exportOf(const Bytes& source, const ExportOptions& options, std::size_t limit = ~std::size_t{0}) {
    const SourceJudgement j = judge(source);
    EXPECT_TRUE(j.accepted) << j.reason;
    HeldSupply rows(source, j.layout);
    Exported e{WriteResult::written, Collected(limit), topDownValues(source, j.layout)};
    e.status = exportPicture(j.layout, options, rows, e.sink);
    return e;
}

TEST(ExportPicture, RawInBothByteOrders) {
    const Bytes source = makeSource(5, 3, 32, 124, 0, 2);
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
        const Exported e = exportOf(source, optionsFor(ExportFormat::raw, order));
        ASSERT_EQ(e.status, WriteResult::written);
        ASSERT_EQ(e.sink.bytes().size(), 2 * e.want.size());
        for (std::size_t i = 0; i < e.want.size(); ++i) {
            const int first = order == ByteOrder::little ? 0 : 1;
            EXPECT_EQ(e.sink.bytes()[2 * i + first] | e.sink.bytes()[2 * i + 1 - first] << 8, e.want[i]) << i;
        }
    }
}

TEST(ExportPicture, BottomUpRowsAreAskedInFileOrder) {
    const Bytes source = makeSource(2, 4);
    const SourceJudgement j = judge(source);
    HeldSupply rows(source, j.layout);
    Collected sink;
    ASSERT_EQ(exportPicture(j.layout, optionsFor(ExportFormat::raw, ByteOrder::little, RowOrder::bottomUp), rows, sink),
              WriteResult::written);
    EXPECT_EQ(rows.asked, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    HeldSupply reversed(source, j.layout);
    ASSERT_EQ(exportPicture(j.layout, optionsFor(ExportFormat::raw), reversed, sink), WriteResult::written);
    EXPECT_EQ(reversed.asked, (std::vector<std::uint64_t>{3, 2, 1, 0}));
}

TEST(ExportPicture, BitmapHeaderAndPaddedRows) {
    const Bytes source = makeSource(3, -2);
    const Exported e = exportOf(source, optionsFor(ExportFormat::bmp, ByteOrder::little, RowOrder::bottomUp));
    ASSERT_EQ(e.status, WriteResult::written);
    const Bytes& out = e.sink.bytes();
    ASSERT_EQ(out.size(), 66u + 2 * 8);
    const auto le = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | out[at + i];
        return v;
    };
    EXPECT_EQ(std::string(out.begin(), out.begin() + 2), "BM");
    EXPECT_EQ(le(2, 4), out.size());
    EXPECT_EQ(le(10, 4), 66u);
    EXPECT_EQ(le(14, 4), 40u);
    EXPECT_EQ(le(18, 4), 3u);
    EXPECT_EQ(le(22, 4), 2u);  // bottom-up: a positive height
    EXPECT_EQ(le(28, 2), 16u);
    EXPECT_EQ(le(30, 4), 3u);
    EXPECT_EQ(le(34, 4), 16u);
    EXPECT_EQ(le(54, 4), 0xF800u);
    EXPECT_EQ(le(58, 4), 0x07E0u);
    EXPECT_EQ(le(62, 4), 0x001Fu);
    // The bottom row first; two bytes of padding after three values.
    for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(le(66 + 2 * x, 2), e.want[3 + x]);
    EXPECT_EQ(le(72, 2), 0u);
    for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(le(74 + 2 * x, 2), e.want[x]);
    const auto topDown = bitmapHeader(judge(source).layout, RowOrder::topDown);
    EXPECT_EQ(static_cast<std::int32_t>(topDown[22] | topDown[23] << 8 | topDown[24] << 16 | topDown[25] << 24), -2);
}

TEST(ExportPicture, BitmapHeaderKeepsEachResolution) {
    const auto header = bitmapHeader(layoutOf(3, 2), RowOrder::bottomUp);  // 2835 across, 3780 down
    EXPECT_EQ(header[38] | header[39] << 8 | header[40] << 16 | header[41] << 24, 2835);
    EXPECT_EQ(header[42] | header[43] << 8 | header[44] << 16 | header[45] << 24, 3780);
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Every "0x" with four lower-case hex digits and a comma after it.
std::vector<std::uint16_t> arrayValues(const std::string& text) {
    std::vector<std::uint16_t> values;
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        const std::string digits = text.substr(at + 2, 4);
        const bool value = digits.size() == 4 && std::all_of(digits.begin(), digits.end(), isLowerHex) &&
                           text.compare(at + 6, 1, ",") == 0;
        if (value) values.push_back(static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16)));
    }
    return values;
}

// A line of the array: four spaces, then `count` values, each "0x" with four
// hex digits, separated by ", " and ended by ",".
bool isArrayLine(const std::string& line, std::size_t count) {
    std::string want = "    ";
    for (std::size_t i = 0; i < count; ++i) want += i + 1 < count ? "0xhhhh, " : "0xhhhh,";
    if (line.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == 'h' ? !isLowerHex(line[i]) : line[i] != want[i]) return false;
    }
    return true;
}

TEST(ExportPicture, CValuesAcrossManyBlocks) {
    // 60,000 values are some 480 KB of text, more than one block.
    const Bytes source = makeSource(300, 200);
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
        const Exported e = exportOf(source, optionsFor(ExportFormat::c, order));
        ASSERT_EQ(e.status, WriteResult::written);
        EXPECT_GT(e.sink.writes, 1);
        const std::string text = e.sink.text();
        const std::size_t open = text.find("= {\n"), close = text.find("};\n");
        ASSERT_NE(open, std::string::npos);
        std::vector<std::uint16_t> want = e.want;
        if (order == ByteOrder::big) {
            for (auto& v : want) v = static_cast<std::uint16_t>(v << 8 | v >> 8);
        }
        EXPECT_EQ(arrayValues(text.substr(open, close - open)), want);
        EXPECT_EQ(text.substr(close), "};\n\n#endif /* PIC_H */\n");
    }
}

TEST(ExportPicture, CLinesOfTwelveValues) {
    const Exported e = exportOf(makeSource(13, 2), optionsFor(ExportFormat::c));
    const std::string text = e.sink.text();
    std::istringstream body(text.substr(text.find("= {\n") + 4));
    std::string lines[4];
    for (std::string& line : lines) std::getline(body, line);
    EXPECT_TRUE(isArrayLine(lines[0], 12)) << lines[0];
    EXPECT_TRUE(isArrayLine(lines[1], 12)) << lines[1];
    EXPECT_TRUE(isArrayLine(lines[2], 2)) << lines[2];
    EXPECT_EQ(lines[3], "};");
}

TEST(ExportPicture, CPreamble) {
    ExportOptions options = optionsFor(ExportFormat::c, ByteOrder::big, RowOrder::bottomUp);
    options.name = "logo";
    options.sourceName = "a*/b.bmp";
    const std::string text = headerPreamble(layoutOf(7, 3), options);
    EXPECT_EQ(text.rfind("/* a??b.bmp: 7 x 3 pixels of RGB565", 0), 0u) << text;
    EXPECT_EQ(text.find("*/"), text.find(" */\n#ifndef LOGO_H\n") + 1);
    for (const char* part : {"rows bottom-up", "Byte order big", "#ifndef LOGO_H\n#define LOGO_H\n\n#include <stdint.h>\n\n"
                             "#define LOGO_WIDTH 7\n#define LOGO_HEIGHT 3\n\n"
                             "static const uint16_t logo[LOGO_WIDTH * LOGO_HEIGHT] = {\n"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// An alignment at or below a uint16_t's own writes nothing.
TEST(ExportPicture, CPreambleOfALowAlignment) {
    ExportOptions options = optionsFor(ExportFormat::c, ByteOrder::little, RowOrder::topDown);
    options.name = "logo";
    for (bool progmem : {false, true}) {
        options.progmem = progmem;
        options.align = 1;
        const std::string plain = headerPreamble(layoutOf(2, 2), options);
        options.align = 2;
        EXPECT_EQ(headerPreamble(layoutOf(2, 2), options), plain) << progmem;
    }
    options.progmem = false;
    options.align = 4;
    EXPECT_NE(headerPreamble(layoutOf(2, 2), options).find("_Alignas(4) const uint16_t logo["), std::string::npos);
}

TEST(ExportPicture, PrintedValues) {
    EXPECT_EQ(printedValue(0x00, 0xF8, ByteOrder::little), 0xF800);
    EXPECT_EQ(printedValue(0x00, 0xF8, ByteOrder::big), 0x00F8);
}

TEST(ExportPicture, FailuresStopTheExport) {
    const Bytes source = makeSource(300, 200);
    for (ExportFormat format : {ExportFormat::c, ExportFormat::raw, ExportFormat::bmp}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_EQ(exportOf(source, optionsFor(format), 0).status, WriteResult::writeFailed);
        EXPECT_EQ(exportOf(source, optionsFor(format), 100000).status, WriteResult::writeFailed);
        const SourceJudgement j = judge(source);
        HeldSupply rows(source, j.layout, 150);
        Collected sink;
        EXPECT_EQ(exportPicture(j.layout, optionsFor(format), rows, sink), WriteResult::readFailed);
    }
}

// A write that fails once ends the export, wherever it falls: in the
// header of a name longer than a block, in the rows, or at the end, and
// however the following writes go.
TEST(ExportPicture, AnyOneFailedWriteFailsTheExport) {
    ExportOptions longName = optionsFor(ExportFormat::c);
    longName.name = std::string(40000, 'n');
    const struct {
        const char* what;
        Bytes source;
        ExportOptions options;
    } cases[] = {
        {"c", makeSource(300, 200), optionsFor(ExportFormat::c)},
        {"c ending in a full block", makeSource(151, 208), optionsFor(ExportFormat::c)},
        {"c with a long name", makeSource(30, 20), longName},
        {"raw little", makeSource(300, 500), optionsFor(ExportFormat::raw)},
        {"raw big", makeSource(300, 500), optionsFor(ExportFormat::raw, ByteOrder::big)},
        {"bmp", makeSource(301, 500), optionsFor(ExportFormat::bmp)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int writes = exportOf(c.source, c.options).sink.writes;
        ASSERT_GT(writes, 1);
        for (int failing = 1; failing <= writes; ++failing) {
            SCOPED_TRACE(failing);
            const SourceJudgement j = judge(c.source);
            HeldSupply rows(c.source, j.layout);
            Collected sink(~std::size_t{0}, failing);
            EXPECT_EQ(exportPicture(j.layout, c.options, rows, sink), WriteResult::writeFailed);
        }
    }
}

// ---- identifiers ----

TEST(ExportNames, DefaultIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"logo.h", "logo"},        {"icon-2.bmp", "icon_2"}, {"2x.h", "img_2x"},         {"a.b.c", "a_b"},
        {"", "image"},             {".h", "image"},          {"noext", "noext"},     {"int.h", "int_img"},
        {"and.h", "and_img"},      {"bitor.h", "bitor_img"}, {"size.h", "size_img"}, {"Wchar.h", "Wchar_img"},
        {"int8.h", "int8_img"},    {"uint16_t.h", "uint16_t_img"}, {"INT8_MAX.h", "INT8_MAX_img"},
        {"std.h", "std_img"},      {"__func__.h", "func"},   {"_x.h", "x"},          {"-a--b-.h", "a_b"},
        {"main.c", "main_img"},    {"caf\xc3\xa9.h", "caf"}, {"sized.h", "sized"}, {"int_least8.h", "int_least8_img"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultIdentifier(c.first, ExportFormat::c), c.second) << c.first;
        EXPECT_EQ(defaultIdentifier(c.first, ExportFormat::lvgl9), c.second) << c.first;
    }
}

// LVGL's own names start with lv_ or LV_: an lvgl export of lv_color_white.png
// that defined lv_color_white would redeclare LVGL's function.
TEST(ExportNames, LvglKeepsItsOwnNames) {
    // (base name, the c export's identifier, the lvgl export's)
    const char* const cases[][3] = {
        {"lv_color_white.png", "lv_color_white", "img_lv_color_white"},
        {"LV_COLOR_FORMAT_RGB565.png", "LV_COLOR_FORMAT_RGB565", "img_LV_COLOR_FORMAT_RGB565"},
        {"Lv_x.bmp", "Lv_x", "img_Lv_x"},
        {"lv.png", "lv", "img_lv"},
        {"lv-logo.png", "lv_logo", "img_lv_logo"},
        {"lvgl.png", "lvgl", "lvgl"},
        {"lvx.png", "lvx", "lvx"},
        {"my_lv_x.png", "my_lv_x", "my_lv_x"},
        {"_lv_x.png", "lv_x", "img_lv_x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::c), c[1]) << c[0];
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::lvgl9), c[2]) << c[0];
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::lvgl8), c[2]) << c[0];
        EXPECT_FALSE(isLvglName(defaultIdentifier(c[0], ExportFormat::lvgl9))) << c[0];
    }
    for (const char* name : {"lv_x", "LV_X", "lV_x", "lv", "LV", "lv_"}) EXPECT_TRUE(isLvglName(name)) << name;
    for (const char* name : {"lvx", "lvgl", "x_lv_y", "l", "v_lv"}) EXPECT_FALSE(isLvglName(name)) << name;
}

TEST(ExportNames, IdentifierProblems) {
    EXPECT_EQ(identifierProblem("logo"), NameProblem::none);
    for (const char* word : {"_X9", "__x", "a__b", "_Pragma", "__LINE__", "_stdint", "_x9", "logo_"}) {
        EXPECT_EQ(identifierProblem(word), NameProblem::reserved) << word;
    }
    EXPECT_EQ(identifierProblem(""), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("9x"), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("a b"), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("caf\xc3\xa9"), NameProblem::notIdentifier);
    for (const char* word : {"int", "_Bool", "class", "xor_eq", "co_await", "char8_t", "typeof", "restrict"}) {
        EXPECT_EQ(identifierProblem(word), NameProblem::keyword) << word;
    }
    for (const char* word : {"size", "ptrdiff", "Sig_Atomic", "wint", "uintmax", "llong", "bool", "char", "uint_fast32",
                             "intptr_t", "SIZE_MAX", "main", "unix", "std", "stdin", "EOF", "FILE", "i386"}) {
        EXPECT_NE(identifierProblem(word), NameProblem::none) << word;
    }
    // Of <stdint.h>'s limits only the signed types have a _MIN.
    EXPECT_EQ(identifierProblem("INT8_MIN"), NameProblem::taken);
    EXPECT_EQ(identifierProblem("UINT8_MIN"), NameProblem::none);
    EXPECT_EQ(upperCase("Logo_2x"), "LOGO_2X");
}

// An output that names nothing of the picture gives the export the source's
// name (a table "pictures"): standard output and devices. Devices are only
// looked at here, never written.
TEST(ExportNames, OutputsWhoseNamesSayNothing) {
    test::TempDir dir;
    test::writeFile(dir / "out.h", Bytes{1});
    std::filesystem::create_directory(dir / "sub");
    for (const char* name : {"-", "/dev/stdout", "/dev/stderr", "/dev/fd/1", "/proc/self/fd/1"}) {
        EXPECT_TRUE(nameSaysNothing(name)) << name;
    }
#ifdef _WIN32
    for (const char* name : {"NUL", "nul", "CON", "\\\\.\\NUL"}) EXPECT_TRUE(nameSaysNothing(name)) << name;
#else
    EXPECT_TRUE(nameSaysNothing("/dev/null"));
#endif
    for (const std::filesystem::path& path : {dir / "out.h", dir / "new.h", dir / "sub"}) {
        EXPECT_FALSE(nameSaysNothing(path.string())) << path;
    }
}

TEST(ExportNames, SectionNames) {
    for (const char* name : {".ext_flash", "$x-1", "a"}) EXPECT_TRUE(isSectionName(name)) << name;
    for (const char* name : {"", "a b", "a\\b", "\"", "caf\xc3\xa9", "a\n"}) EXPECT_FALSE(isSectionName(name)) << name;
}

TEST(ExportNames, CommentsShowHarmlessBytes) {
    EXPECT_EQ(shownInComment("plain name.bmp"), "plain name.bmp");
    EXPECT_EQ(shownInComment("a*/b"), "a??b");
    EXPECT_EQ(shownInComment("a/*b"), "a??b");
    EXPECT_EQ(shownInComment("a*b/c"), "a*b/c");
    EXPECT_EQ(shownInComment("t\tn\n\x7f\\"), "t?n???");
    EXPECT_EQ(shownInComment("caf\xc3\xa9"), "caf??");
}

// ---- the source file ----

// Rows read backwards through several windows come out as in the file.
TEST(ExportSourceFile, RowsInEitherOrderAcrossWindows) {
    test::TempDir dir;
    const Bytes source = makeSource(3, 70000, 24, 124, 0, 5);
    const std::string name = (dir / "tall.bmp").string();
    test::writeFile(name, source);
    SourceFile file;
    ASSERT_TRUE(file.open(name, 1));
    ASSERT_TRUE(file.load()) << file.cause().text();
    EXPECT_EQ(file.size(), source.size());
    const SourceJudgement j = judgeSource(file.head(), file.headCount(), file.size());
    ASSERT_TRUE(j.accepted) << j.reason;
    const auto rows = file.rows(j.layout);
    const auto same = [&](std::uint64_t index) {
        const std::uint8_t* row = rows->row(index);
        return row && std::equal(row, row + 12, source.begin() + static_cast<std::ptrdiff_t>(j.layout.dataOffset + 12 * index));
    };
    for (std::uint64_t y = 70000; y-- > 0;) ASSERT_TRUE(same(y)) << y;
    for (std::uint64_t y = 0; y < 70000; y += 7) ASSERT_TRUE(same(y)) << y;
}

TEST(ExportSourceFile, AFileThatShrinksFailsTheRead) {
    test::TempDir dir;
    const Bytes source = makeSource(3, 70000);
    const std::string name = (dir / "tall.bmp").string();
    test::writeFile(name, source);
    SourceFile file;
    ASSERT_TRUE(file.open(name, 1));
    ASSERT_TRUE(file.load());
    const SourceJudgement j = judgeSource(file.head(), file.headCount(), file.size());
    ASSERT_TRUE(j.accepted);
    std::filesystem::resize_file(name, 1000);
    const auto rows = file.rows(j.layout);
    EXPECT_EQ(rows->row(69999), nullptr);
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
    EXPECT_TRUE(file.open(name, 1) && file.load());
    const SourceJudgement j = judgeSource(file.head(), file.headCount(), file.size());
    EXPECT_TRUE(j.accepted) << j.reason;
    const auto rows = file.rows(j.layout);
    const std::uint64_t before = readCalls();
    for (std::uint64_t i = 0; i < j.layout.height; ++i) {
        EXPECT_NE(rows->row(lastFirst ? j.layout.height - 1 - i : i), nullptr);
    }
    return readCalls() - before;
}

// Rows of 4096 bytes from byte 4096 on: a window holds 64 of them, and each
// window is one read call. Three windows either way, the last row read with
// the 63 before it rather than alone.
TEST(ExportSourceFile, TheLastRowFirstCostsNoMoreReadsThanFileOrder) {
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

// A row longer than the limit is refused before any memory is taken for it.
TEST(ExportSourceFile, RowsFitOnlyWithinTheLimit) {
    test::TempDir dir;
    const std::string name = (dir / "a.bmp").string();
    test::writeFile(name, makeSource(2, 2));
    SourceFile file;
    ASSERT_TRUE(file.open(name, 1) && file.load());
    SourceLayout layout;
    for (const std::uint64_t rowBytes : {std::uint64_t{4}, kRowLimit, kRowLimit + 4}) {
        layout.rowBytes = rowBytes;
        EXPECT_EQ(file.rowsFit(layout), rowBytes <= kRowLimit) << rowBytes;
    }
    EXPECT_EQ(file.cause().text(), "its rows are longer than the 64 MiB that a row may take in memory");
}

}  // namespace
}  // namespace bmp565
