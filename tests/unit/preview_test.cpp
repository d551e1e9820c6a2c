#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fixtures.h"
#include "preview/preview.h"

namespace bmp565 {
namespace {

test::Bytes convertedHeader(std::int32_t width, std::int32_t height) {
    test::Bytes h = test::makeBitmap(1, 1);
    h.resize(kHeaderSize);
    test::putLe(h, 18, static_cast<std::uint32_t>(width), 4);
    test::putLe(h, 22, static_cast<std::uint32_t>(height), 4);
    return h;
}

ConvertedLayout layoutOf(std::int32_t width, std::int32_t height) {
    const test::Bytes h = convertedHeader(width, height);
    return readConvertedLayout(h.data(), h.size());
}

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

struct LayoutCase {
    const char* what;
    test::Bytes bytes;
    ConvertedKind kind;
};

TEST(PreviewLayout, JudgesConvertedFiles) {
    test::Bytes notBm = convertedHeader(4, 4), sixteen = notBm, short53 = notBm;
    notBm[1] = 'A';
    test::putLe(sixteen, 28, 16, 2);
    short53.pop_back();
    const LayoutCase cases[] = {
        {"16 x 8", convertedHeader(16, 8), ConvertedKind::converted},
        {"top-down", convertedHeader(16, -8), ConvertedKind::converted},
        {"largest width", convertedHeader(65535, 1), ConvertedKind::converted},
        {"largest top-down height", convertedHeader(1, -65535), ConvertedKind::converted},
        {"53 bytes", short53, ConvertedKind::tooShort},
        {"empty", test::Bytes(), ConvertedKind::tooShort},
        {"BA", notBm, ConvertedKind::notBitmap},
        {"16 bits", sixteen, ConvertedKind::notTwentyFourBit},
        {"width 0", convertedHeader(0, 4), ConvertedKind::badWidth},
        {"negative width", convertedHeader(-4, 4), ConvertedKind::badWidth},
        {"width 65536", convertedHeader(65536, 4), ConvertedKind::badWidth},
        {"height 0", convertedHeader(4, 0), ConvertedKind::badHeight},
        {"height 65536", convertedHeader(4, 65536), ConvertedKind::badHeight},
        {"height -65536", convertedHeader(4, -65536), ConvertedKind::badHeight},
        {"lowest height", convertedHeader(4, INT32_MIN), ConvertedKind::badHeight},
        {"beyond 4 GiB", convertedHeader(65535, 65535), ConvertedKind::tooLarge},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(readConvertedLayout(c.bytes.data(), c.bytes.size()).kind, c.kind) << c.what;
    }
}

TEST(PreviewLayout, OnlyWidthsOfWholeWordsStartRowsOnAPixel) {
    for (std::int32_t width = 1; width <= 12; ++width) {
        const std::uint32_t row = sourceRowBytes(width);
        EXPECT_EQ(row % 4, 0u) << width;
        EXPECT_LT(row - 3 * static_cast<std::uint32_t>(width), 4u) << width;
        EXPECT_EQ(rowsStartOnPixels(width), width % 4 == 0) << width;
    }
    EXPECT_EQ(sourceRowBytes(65535), 196608u);
}

TEST(PreviewHeader, IsASixteenBitBitfieldsBitmapOfTheSameShape) {
    for (const std::int32_t height : {3, -3}) {
        const auto header = pictureHeader(layoutOf(5, height));
        const _bitmapFileHeader file = decodeFileHeader(header.data());
        const _bitmapInfoHeader info = decodeInfoHeader(header.data() + kFileHeaderSize);
        const std::uint32_t image = 3 * (5 * 2 + 2);
        EXPECT_EQ(std::string(file.type, file.type + 2), "BM");
        EXPECT_EQ(file.size, kRgb565HeaderSize + image);
        EXPECT_EQ(file.offBits, kRgb565HeaderSize);
        EXPECT_EQ(info.size, kInfoHeaderSize);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, height);
        EXPECT_EQ(info.planes, 1);
        EXPECT_EQ(info.bitCount, 16);
        EXPECT_EQ(info.compression, 3u);
        EXPECT_EQ(info.sizeImage, image);
        EXPECT_EQ(info.clrUsed, 0u);
        const std::string masks(header.begin() + kHeaderSize, header.end());
        EXPECT_EQ(le(masks, 0, 4), 0xF800u);
        EXPECT_EQ(le(masks, 4, 4), 0x07E0u);
        EXPECT_EQ(le(masks, 8, 4), 0x001Fu);
    }
}

std::string valuesFrom(std::uint32_t first, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(first + 0x0101 * i);
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    return s;
}

struct PictureCase {
    const char* what;
    std::int32_t width;
    std::int32_t height;
    std::size_t valueBytes;  // in the converted file after its headers
};

// Rows of `width` values taken from `values`, each padded to four bytes with zeros.
std::string paddedRows(const std::string& values, std::int32_t width, std::size_t rows) {
    const std::size_t valueBytes = 2 * static_cast<std::size_t>(width), rowBytes = (valueBytes + 3) / 4 * 4;
    std::string out;
    for (std::size_t y = 0; y < rows; ++y) {
        out += values.substr(y * valueBytes, valueBytes) + std::string(rowBytes - valueBytes, '\0');
    }
    return out;
}

TEST(PreviewPicture, LaysOutWidthValuesARowAndBlackForWhatIsMissing) {
    const PictureCase cases[] = {
        {"whole, even width", 4, 3, 24},
        {"whole, odd width", 5, 2, 20},
        {"more values than pixels", 3, 2, 30},
        {"ends within a row", 5, 3, 14},
        {"ends within a value", 2, 2, 5},
        {"no values at all", 3, 2, 0},
        {"top-down", 3, -2, 12},
    };
    for (const PictureCase& c : cases) {
        const ConvertedLayout layout = layoutOf(c.width, c.height);
        const std::string given = valuesFrom(0x1234, c.valueBytes / 2) + std::string(c.valueBytes % 2, '\x77');
        test::MemorySource in(test::Bytes(given.begin(), given.end()));
        test::MemorySink out;
        const PictureResult result = writePreview(layout, in, out);
        const std::size_t rows = static_cast<std::size_t>(c.height < 0 ? -c.height : c.height);
        const std::size_t pixels = static_cast<std::size_t>(c.width) * rows;
        const std::size_t present = std::min(c.valueBytes / 2, pixels);
        EXPECT_EQ(result.status, WriteResult::written) << c.what;
        EXPECT_EQ(result.missing, pixels - present) << c.what;
        const auto header = pictureHeader(layout);
        const std::string values = valuesFrom(0x1234, present) + std::string(2 * (pixels - present), '\0');
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()),
                  std::string(header.begin(), header.end()) + paddedRows(values, c.width, rows))
            << c.what;
    }
}

TEST(PreviewPicture, ReportsStreamsThatFail) {
    const ConvertedLayout layout = layoutOf(4, 4);
    for (const std::size_t good : {0, 5, 20}) {
        test::MemorySource in(test::Bytes(good + 100, 0x11), good);
        test::MemorySink out;
        EXPECT_EQ(writePreview(layout, in, out).status, WriteResult::readFailed) << good;
    }
    const std::string values = valuesFrom(0, 16);
    for (const std::size_t room : {0, 10, 66, 70, 97}) {
        test::MemorySource in(test::Bytes(values.begin(), values.end()));
        test::MemorySink out(true, room);
        EXPECT_EQ(writePreview(layout, in, out).status, WriteResult::writeFailed) << room;
    }
}

}  // namespace
}  // namespace bmp565
