// Sources, options and writers for the tests of bmp565-export's pictures
// and formats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bitmap/headers.h"
#include "fixtures.h"
#include "formats/format.h"
#include "formats/options.h"
#include "picture/bitmap_rows.h"
#include "picture/picture.h"

namespace bmp565::test {

// `format` in the given orders, for a picture named pic from pic.bmp.
inline ExportOptions optionsFor(ExportFormat format, ByteOrder order = ByteOrder::little,
                                RowOrder rows = RowOrder::topDown) {
    ExportOptions options;
    options.format = format;
    options.byteOrder = order;
    options.rows = rows;
    options.name = "pic";
    options.sourceName = "pic.bmp";
    return options;
}

// A source of `bits` per pixel with an info header of `infoSize` bytes; at
// 32 bits with BI_BITFIELDS the standard masks follow at byte 54. Pixel
// bytes count up from `seed`; rows are padded to four bytes.
inline Bytes makeSource(std::int32_t width, std::int32_t height, int bits = 24, std::uint32_t infoSize = 40,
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

// The plain rows of a bitmap that the export streams; the test fails where
// they are refused.
inline PlainRows plainRowsOf(const Bytes& source) {
    const PlainRowsJudgement j = judgePlainRows(source.data(), std::min(source.size(), kBitmapHeadBytes), source.size());
    EXPECT_TRUE(j.plain && j.reason.empty()) << j.reason;
    return j.rows;
}

// Pixels as 0xRRGGBBAA, rows top-down.
using Pixels = std::vector<std::uint32_t>;

// A picture held whole, its pixels given as 0xRRGGBBAA, rows top-down.
inline Picture pictureOf(std::uint32_t width, std::uint32_t height, const Pixels& pixels) {
    Picture picture;
    std::string reason;
    EXPECT_TRUE(allocatePicture(picture, width, height, reason));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (unsigned c = 0; c < 4; ++c) picture.rgba[4 * i + c] = static_cast<std::uint8_t>(pixels[i] >> (24 - 8 * c));
    }
    return picture;
}

inline Pixels pixelsOf(const Picture& picture) {
    Pixels pixels(std::size_t{picture.width} * picture.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (unsigned c = 0; c < 4; ++c) pixels[i] = pixels[i] << 8 | picture.rgba[4 * i + c];
    }
    return pixels;
}

// A picture of random pixels, the same for the same seed.
inline Picture randomPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 gen(seed);
    Pixels pixels(std::size_t{width} * height);
    for (auto& p : pixels) p = static_cast<std::uint32_t>(gen());
    return pictureOf(width, height, pixels);
}

// A picture of `width` x `height` pixels, as a format is told of it.
inline PictureInfo infoOf(std::uint32_t width, std::uint64_t height) {
    PictureInfo info;
    info.width = width;
    info.height = height;
    info.xPelsPerMeter = 2835;
    info.yPelsPerMeter = 3780;
    return info;
}

// The rows of a bitmap held in memory, asked for by their place from the
// top; `asked` records the rows of the file that each request reads, and
// the row at `failAt` in the file cannot be had.
class HeldSupply : public RowSource {
public:
    HeldSupply(const Bytes& source, const PlainRows& rows, std::uint64_t failAt = ~std::uint64_t{0})
        : source_(source), rows_(rows), failAt_(failAt) {}
    const std::uint8_t* row(std::uint64_t y) override {
        const std::uint64_t index = storedRowFor(rows_, y);
        asked.push_back(index);
        return index == failAt_ ? nullptr : source_.data() + rows_.dataOffset + index * rows_.rowBytes;
    }
    std::vector<std::uint64_t> asked;

private:
    const Bytes& source_;
    PlainRows rows_;
    std::uint64_t failAt_;
};

class TextSink : public ByteSink {
public:
    bool open() override { return true; }
    bool write(const std::uint8_t* bytes, std::size_t size) override {
        text.append(reinterpret_cast<const char*>(bytes), size);
        return true;
    }
    std::string text;
};

// A sink that goes back over what it holds, as a file published once whole.
class RevisitedSink : public ByteSink {
public:
    bool open() override { return true; }
    bool write(const std::uint8_t* bytes, std::size_t size) override {
        if (text.size() < at + size) text.resize(at + size);
        text.replace(at, size, reinterpret_cast<const char*>(bytes), size);
        at += size;
        return true;
    }
    bool revisits() const override { return true; }
    // As a file's, past the end too: a write there fills the gap with zeros.
    bool seek(std::uint64_t offset) override {
        at = static_cast<std::size_t>(offset);
        return true;
    }
    bool readBack(std::uint8_t* bytes, std::size_t size) override {
        if (at + size > text.size()) return false;
        std::copy(text.begin() + at, text.begin() + at + size, bytes);
        at += size;
        return true;
    }
    std::string text;
    std::size_t at = 0;
};

// The export of a plain bitmap in `options`, as text, into a Sink: a
// TextSink, or a RevisitedSink that goes back over what it holds.
template <class Sink = TextSink>
std::string exportedText(const Bytes& source, const ExportOptions& options) {
    const PlainRows rows = plainRowsOf(source);
    HeldSupply supply(source, rows);
    Sink sink;
    EXPECT_EQ(writePicture(plainRowsInfo(rows), options, supply, sink), WriteResult::written);
    return sink.text;
}

}  // namespace bmp565::test
