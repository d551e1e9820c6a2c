// The output formats: what each writes around the pixel data, the rows
// packed by their layout into its planes, the one writer of C text, and
// what stops an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixtures.h"
#include "fixtures.h"
#include "formats/bmp.h"
#include "formats/c.h"
#include "formats/c_text.h"
#include "formats/format.h"
#include "formats/pack.h"
#include "formats/rle.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::HeldSupply;
using test::makeSource;
using test::optionsFor;
using test::pictureOf;

// The refusal is returned as text and an empty string means the format accepts the picture, so
// these checks fix both the limit and the wording. For C the limit is on the number of values:
// 46341 x 46341 is 2147488281, just over 2^31 - 1, while 46340 x 46340 is 2147395600 and passes.
TEST(Formats, EachRefusesWhatItCannotHold) {
    EXPECT_EQ(formatRefusal(test::infoOf(46341, 46341), optionsFor(ExportFormat::c)), "its 46341 x 46341 pixels are more than a C array in a header may hold");
    EXPECT_EQ(formatRefusal(test::infoOf(46340, 46340), optionsFor(ExportFormat::c)), "");
    // Here the limit is on bytes. 65536 values make a row of 131072 bytes, and 32768 such rows are
    // 2^32 bytes before the header is added. One row fewer gives 4294836224 + 66 bytes, which a
    // 32-bit file size still holds.
    EXPECT_EQ(formatRefusal(test::infoOf(65536, 32768), optionsFor(ExportFormat::bmp)), "its 65536 x 32768 pixels are more than a bitmap holds");
    EXPECT_EQ(formatRefusal(test::infoOf(65536, 32767), optionsFor(ExportFormat::bmp)), "");
    // Raw output has no size field or array to overflow, so even 2^32 pixels are accepted.
    EXPECT_EQ(formatRefusal(test::infoOf(65536, 65536), optionsFor(ExportFormat::raw)), "");
    // The edges themselves: 2^31 - 1 values, and a header of 66 bytes with
    // rows of 4 bytes up to 2^32 - 1 bytes in all.
    EXPECT_EQ(formatRefusal(test::infoOf(2147483647, 1), optionsFor(ExportFormat::c)), "");
    // One value past 2^31 - 1, which shows that the product is compared without wrapping to a
    // negative number.
    EXPECT_EQ(formatRefusal(test::infoOf(2147483648u, 1), optionsFor(ExportFormat::c)),
              "its 2147483648 x 1 pixels are more than a C array in a header may hold");
    // 1073741807 rows of 4 bytes and the 66-byte header make 4294967294 bytes, one below the
    // largest 32-bit number. One more row makes 4294967298 and is refused.
    EXPECT_EQ(formatRefusal(test::infoOf(1, 1073741807), optionsFor(ExportFormat::bmp)), "");
    EXPECT_EQ(formatRefusal(test::infoOf(1, 1073741808), optionsFor(ExportFormat::bmp)),
              "its 1 x 1073741808 pixels are more than a bitmap holds");
}

// ---- packing by layout ----

// A row of 9 pixels in every layout: each pixel packed as the plain rule
// packs its blue, green and red, and its alpha taken from where the layout
// keeps it, 255 where it keeps none.
TEST(Packing, EveryLayoutByItsChannels) {
    // 36 random bytes are enough for nine pixels of the widest layout, at 4 bytes each. Narrower
    // layouts read a shorter front part of the same bytes, and the fixed seed makes a failure
    // repeatable.
    const Bytes row = test::randomBytes(4 * 9, 3);
    for (const PixelLayout layout : {PixelLayout::bgr8, PixelLayout::bgrx8, PixelLayout::rgb8, PixelLayout::rgba8}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const LayoutChannels c = channelsOf(layout);
        std::vector<std::uint8_t> values(2 * 9), alpha(9);
        packValues(layout, row.data(), 9, values.data());
        takeAlpha(layout, row.data(), 9, alpha.data());
        for (std::size_t x = 0; x < 9; ++x) {
            const std::uint8_t* p = row.data() + c.bytes * x;
            // The shift binds tighter than the "or", so this joins low byte first: bytes 00 F8
            // give 0xF800. The packed values are therefore little-endian here, and the byte order
            // asked of an export is a separate matter.
            EXPECT_EQ(values[2 * x] | values[2 * x + 1] << 8, packRgb565(p[c.blue], p[c.green], p[c.red])) << x;
            EXPECT_EQ(alpha[x], hasAlpha(layout) ? p[3] : 255) << x;
        }
    }
    std::vector<std::uint8_t> values(2 * 9);
    // Input that is already RGB565 must pass through unchanged: nine values of 2 bytes are the
    // first 18 bytes of the row.
    packValues(PixelLayout::rgb565, row.data(), 9, values.data());
    EXPECT_EQ(values, Bytes(row.begin(), row.begin() + 18));
}

// ---- whole pictures ----

class Collected : public ByteSink {
public:
    // The defaults let everything through. The limit is the largest size_t, and failing write 0
    // never matches, because the count has already gone up to 1 when the first write is compared
    // with it.
    explicit Collected(std::size_t limit = ~std::size_t{0}, int failingWrite = 0)
        : limit_(limit), failingWrite_(failingWrite) {}
    bool open() override { return true; }
    // A refused write stores nothing, so the bytes held are those of the accepted writes in order.
    // With a failing write set, later writes succeed again, so a caller that forgets the failure
    // would end with a gap in its output and no further sign of it.
    bool write(const std::uint8_t* bytes, std::size_t size) override {
        ++writes;
        if (writes == failingWrite_ || bytes_.size() + size > limit_) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return true;
    }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
    const Bytes& bytes() const { return bytes_; }
    // Counts refused writes too. A first run without failures uses it to learn how many writes an
    // export makes, and so which ones can be made to fail.
    int writes = 0;

private:
    Bytes bytes_;
    std::size_t limit_;
    int failingWrite_;  // the one write (counted from 1) that fails, as a disk full for a moment
};

// The values of a source in display order, top row first, by the plain rule.
std::vector<std::uint16_t> topDownValues(const Bytes& source, const PlainRows& layout) {
    std::vector<std::uint16_t> values;
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        // Turns a display row into a row of the file. In a bottom-up file of height 3, display row
        // 0 is file row 2.
        const std::uint64_t row = layout.topDown ? y : layout.height - 1 - y;
        // The pointer is set afresh from the row stride, so any padding at the end of a row is
        // stepped over. The first three bytes of a pixel are blue, green and red, and a fourth is
        // ignored.
        const std::uint8_t* p = source.data() + layout.dataOffset + row * layout.rowBytes;
        for (std::uint32_t x = 0; x < layout.width; ++x, p += layout.bytesPerPixel) values.push_back(packRgb565(p[0], p[1], p[2]));
    }
    return values;
}

// The outcome of one export, with what is needed to judge it. The expected values stay in top-down
// order whatever row order was exported, so a bottom-up test has to pick its rows from them in
// reverse.
struct Exported {
    WriteResult status;
    Collected sink;
    std::vector<std::uint16_t> want;
};

// Runs one whole export into memory. The expected values come from the source bytes through the
// plain rule, not from the row supply or the writer under test. A small limit makes the sink
// refuse part of the output.
Exported exportOf(const Bytes& source, const ExportOptions& options, std::size_t limit = ~std::size_t{0}) {
    const PlainRows layout = test::plainRowsOf(source);
    HeldSupply rows(source, layout);
    // The status is a placeholder until the next line. The sink has to be inside the result before
    // writing starts, as the export writes straight into it.
    Exported e{WriteResult::written, Collected(limit), topDownValues(source, layout)};
    e.status = writePicture(plainRowsInfo(layout), options, rows, e.sink);
    return e;
}

TEST(WritePicture, RawInBothByteOrders) {
    const Bytes source = makeSource(5, 3, 32, 124, 0, 2);
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
        const Exported e = exportOf(source, optionsFor(ExportFormat::raw, order));
        ASSERT_EQ(e.status, WriteResult::written);
        // Raw output is values alone: 5 x 3 pixels give 30 bytes. Rows padded to four bytes would
        // give 36, and a header would add more.
        ASSERT_EQ(e.sink.bytes().size(), 2 * e.want.size());
        for (std::size_t i = 0; i < e.want.size(); ++i) {
            // Index of the low byte within a value, so 1 - first is that of the high byte. For
            // 0xF800, little order holds 00 F8 with the low byte at 0, and big order holds F8 00
            // with it at 1.
            const int first = order == ByteOrder::little ? 0 : 1;
            EXPECT_EQ(e.sink.bytes()[2 * i + first] | e.sink.bytes()[2 * i + 1 - first] << 8, e.want[i]) << i;
        }
    }
}

// A positive height stores the bottom row first, so a bottom-up export of such a source can read
// straight through the file, while a top-down one has to ask from the last row back. The supply
// records the file row numbers it was asked for.
TEST(WritePicture, BottomUpRowsAreAskedInFileOrder) {
    const Bytes source = makeSource(2, 4);
    const PlainRows j = test::plainRowsOf(source);
    HeldSupply rows(source, j);
    Collected sink;
    ASSERT_EQ(writePicture(plainRowsInfo(j), optionsFor(ExportFormat::raw, ByteOrder::little, RowOrder::bottomUp), rows, sink),
              WriteResult::written);
    EXPECT_EQ(rows.asked, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    HeldSupply reversed(source, j);
    ASSERT_EQ(writePicture(plainRowsInfo(j), optionsFor(ExportFormat::raw), reversed, sink), WriteResult::written);
    EXPECT_EQ(reversed.asked, (std::vector<std::uint64_t>{3, 2, 1, 0}));
}

TEST(WritePicture, BitmapHeaderAndPaddedRows) {
    // The negative height makes the source top-down, while the export is bottom-up. The rows must
    // then really be reversed, and the sign of the height must change in the header.
    const Bytes source = makeSource(3, -2);
    const Exported e = exportOf(source, optionsFor(ExportFormat::bmp, ByteOrder::little, RowOrder::bottomUp));
    ASSERT_EQ(e.status, WriteResult::written);
    const Bytes& out = e.sink.bytes();
    // 66 is the 14-byte file header, the 40-byte info header and three 4-byte colour masks. Three
    // values take 6 bytes, padded to 8 because bitmap rows end on a multiple of four.
    ASSERT_EQ(out.size(), 66u + 2 * 8);
    // Reads a little-endian field from its highest byte down, shifting what it has so far by one
    // byte at each step: 42 00 gives 0 and then 0x42.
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
    // Compression 3 means bit fields: the masks that follow the info header say where the channels
    // lie. This is why the pixel data starts at 66 and not at 54.
    EXPECT_EQ(le(30, 4), 3u);
    // The image size counts padding, so it is two rows of 8 bytes and not the 12 bytes of values.
    EXPECT_EQ(le(34, 4), 16u);
    // The masks come in the order red, green, blue, with 5, 6 and 5 bits that do not overlap and
    // together fill the 16 bits of a value.
    EXPECT_EQ(le(54, 4), 0xF800u);
    EXPECT_EQ(le(58, 4), 0x07E0u);
    EXPECT_EQ(le(62, 4), 0x001Fu);
    // The bottom row first; two bytes of padding after three values.
    for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(le(66 + 2 * x, 2), e.want[3 + x]);
    EXPECT_EQ(le(72, 2), 0u);
    // The second stored row starts at 66 + 8 = 74 and is the top row of the picture, the first
    // three expected values.
    for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(le(74 + 2 * x, 2), e.want[x]);
    // The same picture with its top row first has the height stored as a negative number: -2 is
    // the bytes FE FF FF FF.
    const auto topDown = bitmapHeader(plainRowsInfo(test::plainRowsOf(source)), RowOrder::topDown);
    EXPECT_EQ(static_cast<std::int32_t>(topDown[22] | topDown[23] << 8 | topDown[24] << 16 | topDown[25] << 24), -2);
}

TEST(WritePicture, BitmapHeaderKeepsEachResolution) {
    // The two resolutions differ so that swapping the fields, or writing one of them twice, would
    // show.
    const auto header = bitmapHeader(test::infoOf(3, 2), RowOrder::bottomUp);  // 2835 across, 3780 down
    EXPECT_EQ(header[38] | header[39] << 8 | header[40] << 16 | header[41] << 24, 2835);
    EXPECT_EQ(header[42] | header[43] << 8 | header[44] << 16 | header[45] << 24, 3780);
}

// Upper-case digits are refused on purpose: the tests hold the exported text to one spelling, so
// 0xF800 does not count as a value.
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Every "0x" with four lower-case hex digits and a comma after it.
std::vector<std::uint16_t> arrayValues(const std::string& text) {
    std::vector<std::uint16_t> values;
    // The search goes on just past the "0x", so an occurrence that is not a value is skipped
    // without hiding a later one.
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        const std::string digits = text.substr(at + 2, 4);
        // The length check has to come first. Near the end of the text substr returns fewer than
        // four characters, and compare throws if its start lies beyond the end; four digits found
        // mean that at + 6 is still within the text.
        const bool value = digits.size() == 4 && std::all_of(digits.begin(), digits.end(), isLowerHex) &&
                           text.compare(at + 6, 1, ",") == 0;
        if (value) values.push_back(static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16)));
    }
    return values;
}

// A line of the array: four spaces, then `count` values, each "0x" with four
// hex digits, separated by ", " and ended by ",".
bool isArrayLine(const std::string& line, std::size_t count) {
    // Builds a pattern in which 'h' stands for any lower-case hex digit and other characters stand
    // for themselves. Two values give a pattern of 19 characters: 4 spaces, then 8 and 7.
    std::string want = "    ";
    for (std::size_t i = 0; i < count; ++i) want += i + 1 < count ? "0xhhhh, " : "0xhhhh,";
    // Equal lengths are needed before the loop, which indexes both strings by the length of the
    // pattern.
    if (line.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == 'h' ? !isLowerHex(line[i]) : line[i] != want[i]) return false;
    }
    return true;
}

TEST(WritePicture, CValuesAcrossManyBlocks) {
    // 60,000 values are some 480 KB of text, more than one block.
    const Bytes source = makeSource(300, 200);
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
        const Exported e = exportOf(source, optionsFor(ExportFormat::c, order));
        ASSERT_EQ(e.status, WriteResult::written);
        // More than one write shows that the text really crossed a block boundary, so a value lost
        // or doubled there would upset the comparison below.
        EXPECT_GT(e.sink.writes, 1);
        const std::string text = e.sink.text();
        const std::size_t open = text.find("= {\n"), close = text.find("};\n");
        ASSERT_NE(open, std::string::npos);
        std::vector<std::uint16_t> want = e.want;
        if (order == ByteOrder::big) {
            // In big order the numbers themselves are swapped in the C text, so that a
            // little-endian machine keeps the high byte first in memory. 0xF800 becomes 0xF800F8
            // in int arithmetic, and the cast leaves 0x00F8.
            for (auto& v : want) v = static_cast<std::uint16_t>(v << 8 | v >> 8);
        }
        // Cutting the text from the opening brace to the closing one keeps any other hex number in
        // the header out of the comparison.
        EXPECT_EQ(arrayValues(text.substr(open, close - open)), want);
        EXPECT_EQ(text.substr(close), "};\n\n#endif /* PIC_H */\n");
    }
}

// 13 x 2 pixels are 26 values, written as lines of 12, 12 and 2. The breaks follow the count of
// values and not the picture's rows, which would have given 12, 1, 12 and 1.
TEST(WritePicture, CLinesOfTwelveValues) {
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

TEST(WritePicture, CPreamble) {
    ExportOptions options = optionsFor(ExportFormat::c, ByteOrder::big, RowOrder::bottomUp);
    options.name = "logo";
    options.sourceName = "a*/b.bmp";
    const std::string text = headerPreamble(test::infoOf(7, 3), options);
    // Finding the text from the back with a start of 0 can match just at the very beginning, so
    // this is a "starts with" test.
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
TEST(WritePicture, CPreambleOfALowAlignment) {
    ExportOptions options = optionsFor(ExportFormat::c, ByteOrder::little, RowOrder::topDown);
    options.name = "logo";
    // Tried with and without progmem, since that setting also adds to the definition and must not
    // bring an unneeded alignment with it.
    for (bool progmem : {false, true}) {
        options.progmem = progmem;
        options.align = 1;
        const std::string plain = headerPreamble(test::infoOf(2, 2), options);
        options.align = 2;
        EXPECT_EQ(headerPreamble(test::infoOf(2, 2), options), plain) << progmem;
    }
    options.progmem = false;
    // 4 is above the 2 bytes a uint16_t already has, so the alignment is now written. The progmem
    // setting is cleared first because the loop leaves it true.
    options.align = 4;
    EXPECT_NE(headerPreamble(test::infoOf(2, 2), options).find("_Alignas(4) const uint16_t logo["), std::string::npos);
}

TEST(WritePicture, FailuresStopTheExport) {
    const Bytes source = makeSource(300, 200);
    for (ExportFormat format : {ExportFormat::c, ExportFormat::raw, ExportFormat::bmp}) {
        SCOPED_TRACE(static_cast<int>(format));
        // A limit of 0 refuses the first write that carries bytes. The limit of 100000 below lets
        // output begin and stops it later: raw needs 120000 bytes, the bitmap 120066 and the C
        // text far more.
        EXPECT_EQ(exportOf(source, optionsFor(format), 0).status, WriteResult::writeFailed);
        EXPECT_EQ(exportOf(source, optionsFor(format), 100000).status, WriteResult::writeFailed);
        const PlainRows j = test::plainRowsOf(source);
        // The sink takes everything here, so a failure can come from the rows alone. It must be
        // reported as a failed read even though bytes may already have been written.
        HeldSupply rows(source, j, 150);
        Collected sink;
        EXPECT_EQ(writePicture(plainRowsInfo(j), optionsFor(format), rows, sink), WriteResult::readFailed);
    }
}

// A write that fails once ends the export, wherever it falls: in the
// header of a name longer than a block, in the rows, or at the end, and
// however the following writes go.
TEST(WritePicture, AnyOneFailedWriteFailsTheExport) {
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
        // A clean run counts the writes, and the loop then repeats the export with the first, the
        // second and so on up to the last refused. This relies on the export making the same
        // writes for the same input.
        const int writes = exportOf(c.source, c.options).sink.writes;
        ASSERT_GT(writes, 1);
        for (int failing = 1; failing <= writes; ++failing) {
            SCOPED_TRACE(failing);
            const PlainRows j = test::plainRowsOf(c.source);
            HeldSupply rows(c.source, j);
            // A new sink and a new supply for each round: the sink's count has to start at zero
            // for the failing number to mean the same write.
            Collected sink(~std::size_t{0}, failing);
            EXPECT_EQ(writePicture(plainRowsInfo(j), c.options, rows, sink), WriteResult::writeFailed);
        }
    }
}

// ---- alpha layouts ----------------------------------------------------------

// The pixels 3 x 2, alpha 0x11 to 0x66, exported in `options`.
Bytes exportedWithAlpha(ExportOptions options, RowOrder rows = RowOrder::topDown) {
    // The words are red, green, blue and alpha, 8 bits each from the top. 0x80808066 has 0x80 in
    // all three colours, which gives 16, 32 and 16 in 5, 6 and 5 bits, so 0x8410, with alpha 0x66.
    const Picture picture = pictureOf(3, 2, {0xF8000011, 0x00FC0022, 0x0000F833, 0xFFFFFF44, 0x00000055,
                                             0x80808066});
    // The row order and both names are set here, so whatever the caller put in these options is
    // replaced.
    options.rows = rows;
    options.name = "pic";
    options.sourceName = "pic.png";
    PictureRows pictureRows(picture);
    test::MemorySink sink;
    // A function that returns a value cannot use ASSERT, which returns nothing. After a failure
    // the bytes written so far are still handed back, and the caller's comparison most likely
    // fails as well.
    EXPECT_EQ(writePicture(pictureInfo(picture), options, pictureRows, sink), WriteResult::written);
    return sink.bytes;
}

struct AlphaCase {
    const char* what;
    AlphaLayout alpha;
    ByteOrder order;
    RowOrder rows;
    Bytes want;
};

// Both layouts take 18 bytes for six pixels: a plane puts 12 bytes of values before 6 of alpha,
// while interleaving puts the alpha after its own value. Byte order swaps the two bytes of a value
// and leaves alpha where it is; bottom-up reverses the rows in both planes.
TEST(Alpha, RawLayouts) {
    // The values: F800, 07E0, 001F, FFFF, 0000, 8410.
    const AlphaCase cases[] = {
        {"plane", AlphaLayout::plane, ByteOrder::little, RowOrder::topDown,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {"plane bottom-up", AlphaLayout::plane, ByteOrder::big, RowOrder::bottomUp,
         {0xFF, 0xFF, 0x00, 0x00, 0x84, 0x10, 0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x44, 0x55, 0x66, 0x11, 0x22, 0x33}},
        {"interleaved", AlphaLayout::interleaved, ByteOrder::little, RowOrder::topDown,
         {0x00, 0xF8, 0x11, 0xE0, 0x07, 0x22, 0x1F, 0x00, 0x33, 0xFF, 0xFF, 0x44, 0x00, 0x00, 0x55, 0x10, 0x84, 0x66}},
        {"interleaved big", AlphaLayout::interleaved, ByteOrder::big, RowOrder::topDown,
         {0xF8, 0x00, 0x11, 0x07, 0xE0, 0x22, 0x00, 0x1F, 0x33, 0xFF, 0xFF, 0x44, 0x00, 0x00, 0x55, 0x84, 0x10, 0x66}},
    };
    for (const AlphaCase& ac : cases) {
        SCOPED_TRACE(ac.what);
        ExportOptions options;
        options.format = ExportFormat::raw;
        options.alpha = ac.alpha;
        options.byteOrder = ac.order;
        EXPECT_EQ(exportedWithAlpha(options, ac.rows), ac.want);
    }
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Alpha, CLayouts) {
    // No format is set, so this also relies on C being the default of the options.
    ExportOptions options;
    options.alpha = AlphaLayout::plane;
    const std::string plane = text(exportedWithAlpha(options));
    EXPECT_NE(plane.find("#define PIC_HEIGHT 2\n#define PIC_ALPHA 1\n"), std::string::npos) << plane;
    EXPECT_NE(plane.find("static const uint16_t pic[PIC_WIDTH * PIC_HEIGHT] = {\n    0xf800, 0x07e0, 0x001f, 0xffff, "
                         "0x0000, 0x8410,\n};\nstatic const uint8_t pic_alpha[PIC_WIDTH * PIC_HEIGHT] = {\n    0x11, "
                         "0x22, 0x33, 0x44, 0x55, 0x66,\n};\n"),
              std::string::npos)
        << plane;
    // A pixel is now 3 bytes, so the array changes from uint16_t to uint8_t items and its length
    // gains a factor of 3. 0xF800 with alpha 0x11 is written 0x00, 0xf8, 0x11 in the default byte
    // order.
    options.alpha = AlphaLayout::interleaved;
    // External linkage puts an extern declaration ahead of a definition that is no longer static,
    // so both are looked for.
    options.linkage = Linkage::external;
    const std::string interleaved = text(exportedWithAlpha(options));
    EXPECT_NE(interleaved.find("#define PIC_ALPHA 2\n"), std::string::npos);
    EXPECT_NE(interleaved.find("extern const uint8_t pic[PIC_WIDTH * PIC_HEIGHT * 3];\n"), std::string::npos);
    EXPECT_NE(interleaved.find("const uint8_t pic[PIC_WIDTH * PIC_HEIGHT * 3] = {\n    0x00, 0xf8, 0x11, 0xe0, "),
              std::string::npos)
        << interleaved;
    // The picture still has alpha, but without a layout for it the text must not mention it,
    // neither as a define nor as an array.
    options.alpha = AlphaLayout::none;
    EXPECT_EQ(text(exportedWithAlpha(options)).find("ALPHA"), std::string::npos);
}


// ---- the one writer of C text ----

TEST(CText, ItemsOfEachSizeToALine) {
    const std::uint8_t bytes[] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12};
    test::TextSink values;
    WriteBuffer valuesOut(values);
    // Two bytes an item, three items a line, four items in all. The total is given beforehand
    // because the last item has to end its line even when the line is not full, as with 0x1234
    // here.
    HexItems twoBytes(2, 3, 4);
    // The items arrive in two calls, and the line goes on across them: the break comes after the
    // third item, which is the first of the second call. Bytes 00 F8 are read low byte first as
    // 0xf800.
    ASSERT_TRUE(twoBytes.put(valuesOut, bytes, 4) && twoBytes.put(valuesOut, bytes + 4, 4) && valuesOut.flush());
    EXPECT_EQ(values.text, "    0xf800, 0x07e0, 0x001f,\n    0x1234,\n");
    test::TextSink single;
    WriteBuffer singleOut(single);
    HexItems oneByte(1, 16, 3);
    ASSERT_TRUE(oneByte.put(singleOut, bytes, 3) && singleOut.flush());
    EXPECT_EQ(single.text, "    0x00, 0xf8, 0xe0,\n");
}

// Where each item's text starts: a line of 16 one-byte items takes 100
// bytes, of 12 two-byte items 100 too; the last item ends its line.
TEST(CText, TheTextOfTheFirstItems) {
    // A line of 16 one-byte items is 4 spaces and 16 times 6 characters, and one of 12 two-byte
    // items is 4 and 12 times 8. Forty items fill neither line length evenly, so a short last line
    // is covered too.
    for (const unsigned itemBytes : {1u, 2u}) {
        const unsigned perLine = itemBytes == 1 ? 16 : 12;
        const std::vector<std::uint8_t> bytes = test::randomBytes(itemBytes * 40, 9);
        for (std::uint64_t first = 0; first <= 40; ++first) {
            test::TextSink all, rest;
            WriteBuffer allOut(all), restOut(rest);
            HexItems whole(itemBytes, perLine, 40), fromFirst(itemBytes, perLine, 40, first);
            ASSERT_TRUE(whole.put(allOut, bytes.data(), bytes.size()) && allOut.flush());
            ASSERT_TRUE(fromFirst.put(restOut, bytes.data() + itemBytes * first, itemBytes * (40 - first)) &&
                        restOut.flush());
            // The offset is worked out without knowing the total. That works because the line
            // break ending a line takes the one character that a space would take between items:
            // 40 one-byte items are 100 + 100 + 52 = 252 characters.
            const std::uint64_t at = HexItems::textBytes(itemBytes, perLine, first);
            EXPECT_EQ(all.text.substr(at), rest.text) << first;
            // With all items before it, the remaining text is empty, so the offset must be the
            // full length, short last line included.
            if (first == 40) {
                EXPECT_EQ(at, all.text.size());
            }
        }
    }
    EXPECT_EQ(HexItems::textBytes(1, 16, 16), 100u);
    EXPECT_EQ(HexItems::textBytes(2, 12, 12), 100u);
}

// The buffer goes back over what it wrote: a field written over its place,
// bytes read back, and the position after them.
TEST(WriteBufferTest, GoesBackOverWhatItWrote) {
    test::RevisitedSink sink;
    WriteBuffer out(sink);
    ASSERT_TRUE(out.put(std::string("0000abcdefgh")) && out.putZeros(3));
    EXPECT_EQ(out.position(), 15u);
    // Four characters replace the four zeros at the start, and the position follows the move: it
    // is 4 afterwards and not 15.
    ASSERT_TRUE(out.moveTo(0) && out.put(std::string("head")));
    EXPECT_EQ(out.position(), 4u);
    std::uint8_t back[4];
    // Bytes 8 to 11 are "efgh". Reading moves the position too, to 12, where the three zero bytes
    // begin.
    ASSERT_TRUE(out.readBack(8, back, 4));
    EXPECT_EQ(std::string(back, back + 4), "efgh");
    EXPECT_EQ(out.position(), 12u);
    // The move back to the end is needed before writing on. Without it the "!" would land at 12
    // and replace the first zero byte.
    ASSERT_TRUE(out.moveTo(15) && out.put(std::string("!")) && out.flush());
    EXPECT_EQ(sink.text, std::string("headabcdefgh") + std::string(3, '\0') + "!");
    test::TextSink straight;
    WriteBuffer once(straight);
    // Going back depends on the sink. On a plain one the buffer says so beforehand and refuses the
    // move, even to 0 with nothing written yet.
    EXPECT_FALSE(once.revisits());
    EXPECT_FALSE(once.moveTo(0));
}

TEST(CText, AnArrayPlacedAsAsked) {
    // The caller supplies the definition with three open places, since the ways to place an array
    // need different ones: alignas goes before "static", _Alignas among the specifiers after it,
    // and PROGMEM or an attribute after the name.
    const DefinitionLine line = [](const std::string& before, const std::string& among, const std::string& after) {
        return before + "static " + among + "const uint8_t x[]" + after + " = {\n";
    };
    const std::string plain = "static const uint8_t x[] = {\n";
    const struct {
        const char* what;
        // As the cases show, the fields are the name, the section, the alignment asked for, the
        // alignment the items have anyway, progmem, and whether the text must also serve C++.
        ArrayPlacement placement;
        std::string want;
    } cases[] = {
        {"nothing asked", {"x", "", 1, 1, false, false}, plain},
        {"aligned to its own alignment", {"x", "", 2, 2, false, true}, plain},
        {"PROGMEM", {"x", "", 1, 2, true, true},
         "#if defined(__AVR__)\nstatic const uint8_t x[] PROGMEM = {\n#else\n" + plain + "#endif\n"},
        {"a section", {"x", ".s", 1, 1, false, false},
         std::string("#if ") + kNoGnuAttributes +
             "\n#error \"x is to go into the linker section .s, which takes GCC, Clang or Arm's compiler\"\n#else\n"
             "static const uint8_t x[] __attribute__((section(\".s\"))) = {\n#endif\n"},
        {"aligned, C alone", {"x", "", 8, 1, false, false},
         std::string("#if ") + kC11 + "\nstatic _Alignas(8) const uint8_t x[] = {\n#elif " + kGnuAttributes +
             "\nstatic const uint8_t x[] __attribute__((aligned(8))) = {\n#else\n"
             "#error \"x is to be aligned to 8 bytes, which takes C11, GCC, Clang or Arm's compiler\"\n#endif\n"},
        {"aligned, C or C++, in a section", {"x", ".s", 8, 2, false, true},
         std::string("#if ") + kNoGnuAttributes +
             "\n#error \"x is to go into the linker section .s, which takes GCC, Clang or Arm's compiler\"\n#elif " +
             kCxx11 + "\nalignas(8) static const uint8_t x[] __attribute__((section(\".s\"))) = {\n#elif " + kC11 +
             "\nstatic _Alignas(8) const uint8_t x[] __attribute__((section(\".s\"))) = {\n#else\n"
             "static const uint8_t x[] __attribute__((aligned(8))) __attribute__((section(\".s\"))) = {\n#endif\n"},
    };
    // The whole text is compared, so the order of the preprocessor branches counts. A section has
    // no standard spelling, so a compiler without the attributes is stopped first; alignment tries
    // the standard spellings before the attribute.
    for (const auto& c : cases) EXPECT_EQ(placedDefinition(c.placement, line), c.want) << c.what;
}

// ---- coded rows ----

// Every row of every plane coded on its own, as raw bytes or as a C array
// whose byte count the header gives.
TEST(CodedRows, EachRowOfEachPlaneOnItsOwn) {
    Bytes source = makeSource(5, 3);
    // The stored data begins with the bottom row, so these 8 bytes cover its first two pixels and
    // part of the third. Two equal pixels give two equal values, enough for a run.
    for (std::size_t i = 54; i < 54 + 8; ++i) source[i] = 0x40;  // a run in the bottom row
    const std::string values = test::exportedText(source, optionsFor(ExportFormat::raw));
    ASSERT_EQ(values.size(), 30u);
    Bytes want;
    for (std::size_t y = 0; y < 3; ++y) {
        std::uint8_t row[16];
        // Codes the 10 bytes of one uncoded row, 5 values of 2 bytes, apart from the others.
        // Joining the results gives the expected data, which would differ if the export let a run
        // pass from one row into the next.
        const std::size_t n = rleCodeRow(reinterpret_cast<const std::uint8_t*>(values.data()) + 10 * y, 5, 2, row);
        want.insert(want.end(), row, row + n);
    }
    ExportOptions raw = optionsFor(ExportFormat::raw);
    raw.compression = Compression::rle;
    const std::string coded = test::exportedText(source, raw);
    EXPECT_EQ(Bytes(coded.begin(), coded.end()), want);
    // A row without a run costs one control byte and its 10 bytes of values, so three such rows
    // would take 33. Fewer bytes prove that the run was coded as one.
    EXPECT_LT(want.size(), 33u);
    ExportOptions c = optionsFor(ExportFormat::c);
    c.compression = Compression::rle;
    const std::string text = test::exportedText(source, c);
    EXPECT_NE(text.find("#define PIC_BYTES " + std::to_string(want.size()) + "\n"), std::string::npos) << text;
    const std::size_t open = text.find("static const uint8_t pic[PIC_BYTES] = {\n");
    ASSERT_NE(open, std::string::npos) << text;
    Bytes items;
    // Stops at the brace closing this array, so hex numbers further on are not taken. The step of
    // 4 passes over a whole item such as 0x1f.
    for (std::size_t at = text.find("0x", open); at != std::string::npos && at < text.find("};", open);
         at = text.find("0x", at + 4)) {
        items.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
    }
    EXPECT_EQ(items, want);
}

// Coded rows written as C come out the same whether their count is had in a
// first reading or the output is gone back over and their bytes turned into
// text in place: rows long enough to take several parts, with an alpha
// plane, a row index, both linkages and a placement.
TEST(CodedRows, TheSameTextCountedFirstOrTurnedInPlace) {
    Bytes source = makeSource(300, 90);
    // The step of 7 shares no factor with the 3 bytes of a pixel, so the zeros fall on blue, green
    // and red in turn.
    for (std::size_t i = 54; i < source.size(); i += 7) source[i] = 0;
    for (const Linkage linkage : {Linkage::internal, Linkage::external}) {
        // Interval 0 leaves out the row index, and 7 puts 13 of the 90 rows in it, rows 0 to 84.
        for (const std::uint32_t interval : {0u, 7u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(linkage)) + " " + std::to_string(interval));
            ExportOptions c = optionsFor(ExportFormat::c);
            c.compression = Compression::rle;
            c.alpha = AlphaLayout::interleaved;
            c.linkage = linkage;
            c.rowInterval = interval;
            c.align = 16;
            // The same export into two kinds of sink. One that can be gone back over lets the
            // writer fill in the count afterwards; the other needs the count before the first byte
            // of the array.
            const std::string counted = test::exportedText(source, c), turned = test::exportedText<test::RevisitedSink>(source, c);
            // More than six blocks of 32 KB, so the text is long enough for turning it in place to
            // take several steps.
            EXPECT_GT(counted.size(), 6u * 32 * 1024);
            // Comparing inside EXPECT_TRUE keeps a failure message to the two sizes, where
            // EXPECT_EQ would print both long texts.
            EXPECT_TRUE(turned == counted) << turned.size() << " bytes against " << counted.size();
            EXPECT_NE(counted.find(interval ? "const uint8_t pic_row_index[PIC_ROW_INDEX_BYTES]" : "const uint8_t pic[PIC_BYTES]"),
                      std::string::npos);
        }
    }
}

// The row index of coded rows: where rows 0, R, 2R ... of each plane start,
// counted from the data's start, which a C export gives as the array
// IDENT_row_index, 4 bytes a row, low byte first.
TEST(CodedRows, WhereEveryIndexedRowStarts) {
    const Bytes source = makeSource(5, 7);
    ExportOptions raw = optionsFor(ExportFormat::raw);
    raw.compression = Compression::rle;
    raw.alpha = AlphaLayout::plane;
    raw.rowInterval = 3;
    const std::string coded = test::exportedText(source, raw);
    // Each row's start, walking the packets of 7 rows of 5 values of 2, then of 1 byte.
    std::vector<std::uint64_t> starts;
    std::size_t at = 0;
    // The planes follow each other in the data, values of 2 bytes and then alpha of 1, and the
    // offset runs on from one to the next, as the index counts from the start of all the data.
    for (const std::size_t size : {2u, 1u}) {
        for (int y = 0; y < 7; ++y) {
            // Noted before the row is walked, while the offset still points at its first packet.
            // Rows 0, 3 and 6 of the 7 qualify.
            if (y % 3 == 0) starts.push_back(at);
            for (std::size_t done = 0; done < 5;) {
                const unsigned control = static_cast<std::uint8_t>(coded[at]);
                // Below 128 the control byte is followed by control + 1 separate items, otherwise
                // by one item repeated control - 126 times. For 2-byte values, 4 means 5 items in
                // 11 bytes, and 131 means 5 items in 3 bytes.
                const std::size_t n = control < 128 ? control + 1 : control - 126;
                at += 1 + (control < 128 ? n * size : size);
                done += n;
            }
        }
    }
    // Ending exactly at the last byte shows that the walk stayed in step with the packets, so the
    // starts it noted can be used as the expected index.
    ASSERT_EQ(at, coded.size());
    ASSERT_EQ(starts.size(), 6u);
    // A copy of the raw options with just the format changed, so the coded data and the row starts
    // are the same as those walked above.
    ExportOptions c = raw;
    c.format = ExportFormat::c;
    const std::string text = test::exportedText(source, c);
    EXPECT_NE(text.find("#define PIC_ROW_INTERVAL 3\n#define PIC_ROW_INDEX_BYTES 24\n"), std::string::npos) << text;
    const std::size_t open = text.find("static const uint8_t pic_row_index[PIC_ROW_INDEX_BYTES] = {\n");
    ASSERT_NE(open, std::string::npos) << text;
    std::string want;
    for (const std::uint64_t start : starts) {
        // Four bytes a start, lowest first: a start of 0x0123 is expected as 0x23, 0x01, 0x00,
        // 0x00.
        for (int shift = 0; shift < 32; shift += 8) {
            char item[8];
            std::snprintf(item, sizeof item, "0x%02x", static_cast<unsigned>(start >> shift & 0xFF));
            want += item;
        }
    }
    std::string items;
    // Gathers the items without commas, spaces or line breaks, so the comparison does not depend
    // on how the index is laid out in lines.
    for (std::size_t i = text.find("0x", open); i != std::string::npos && i < text.find("};", open); i = text.find("0x", i + 4)) {
        items += text.substr(i, 4);
    }
    EXPECT_EQ(items, want);
    // Three indexed rows in each of two planes, at 4 bytes each, make 24, which must agree with
    // the size given in the header.
    EXPECT_EQ(rowIndexBytes(plainRowsInfo(test::plainRowsOf(source)), c), 24u);
}

}  // namespace
}  // namespace bmp565
