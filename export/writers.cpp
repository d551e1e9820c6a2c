#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "bitmap/bitmap.h"
#include "export/export.h"

namespace bmp565 {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr unsigned kValuesPerLine = 12;
// The longest text of one value: an indent, "0x", four digits, a comma, a space.
constexpr std::size_t kLongestValueText = 4 + 8;

// What the sink is given: full blocks, so that a write call carries many rows.
class Block {
public:
    explicit Block(ByteSink& sink) : sink_(sink), bytes_(kBlockBytes) {}

    std::size_t room() const { return bytes_.size() - used_; }
    std::uint8_t* end() { return bytes_.data() + used_; }
    void advance(std::size_t size) { used_ += size; }

    bool put(const std::uint8_t* bytes, std::size_t size) {
        if (size > room() && !flush()) return false;
        if (size > room()) return sink_.write(bytes, size);
        std::memcpy(end(), bytes, size);
        used_ += size;
        return true;
    }

    bool put(const std::string& text) { return put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

    bool flush() {
        const std::size_t size = used_;
        used_ = 0;
        return size == 0 || sink_.write(bytes_.data(), size);
    }

private:
    ByteSink& sink_;
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

// One output format: its header, each row of packed values, its end.
class FormatWriter {
public:
    explicit FormatWriter(Block& block) : block_(block) {}
    virtual ~FormatWriter() = default;
    virtual bool begin() = 0;
    virtual bool row(const std::uint8_t* values, std::uint32_t width) = 0;
    // Bytes in memory order: pixels with their alpha interleaved, or the alpha plane.
    virtual bool bytes(const std::uint8_t* bytes, std::size_t count) { return block_.put(bytes, count); }
    // Between the last value and the first byte of the alpha plane.
    virtual bool beginAlphaPlane() { return true; }
    virtual bool end() { return true; }

protected:
    Block& block_;
};

class RawWriter : public FormatWriter {
public:
    RawWriter(Block& block, ByteOrder order) : FormatWriter(block), order_(order) {}
    bool begin() override { return true; }

    bool row(const std::uint8_t* values, std::uint32_t width) override {
        const std::size_t size = 2 * static_cast<std::size_t>(width);
        if (order_ == ByteOrder::little) return block_.put(values, size);
        for (std::size_t done = 0; done < size;) {
            if (block_.room() < 2 && !block_.flush()) return false;
            const std::size_t part = std::min(size - done, block_.room() / 2 * 2);
            swapInto(block_.end(), values + done, part);
            block_.advance(part);
            done += part;
        }
        return true;
    }

private:
    static void swapInto(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
    }

    ByteOrder order_;
};

class BitmapWriter : public FormatWriter {
public:
    BitmapWriter(Block& block, const SourceLayout& layout, RowOrder rows)
        : FormatWriter(block), layout_(layout), rows_(rows) {}

    bool begin() override {
        const auto header = bitmapHeader(layout_, rows_);
        return block_.put(header.data(), header.size());
    }

    // Rows of 16-bit values are padded to four bytes when the width is odd.
    bool row(const std::uint8_t* values, std::uint32_t width) override {
        static const std::uint8_t padding[2] = {0, 0};
        return block_.put(values, 2 * static_cast<std::size_t>(width)) && (width % 2 == 0 || block_.put(padding, 2));
    }

private:
    SourceLayout layout_;
    RowOrder rows_;
};

// Two lower-case hex digits for every byte.
constexpr std::array<char, 512> hexPairs() {
    const char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 15];
    }
    return pairs;
}

constexpr std::array<char, 512> kHexPairs = hexPairs();

// The items of a C array, each "0x" and two hex digits a byte given, then a
// comma; `perLine` to a line, each line indented by four spaces, the last
// item ending its line. The caller leaves room in the block for one item.
class HexItems {
public:
    HexItems(unsigned perLine, std::uint64_t total) : perLine_(perLine), total_(total) {}

    void put(Block& block, const std::uint8_t* bytes, std::size_t count) {
        char* const start = reinterpret_cast<char*>(block.end());
        char* p = start;
        if (column_ == 0) {
            std::memcpy(p, "    ", 4);
            p += 4;
        }
        *p++ = '0';
        *p++ = 'x';
        for (std::size_t i = 0; i < count; ++i, p += 2) std::memcpy(p, &kHexPairs[2 * bytes[i]], 2);
        *p++ = ',';
        ++written_;
        column_ = column_ + 1 == perLine_ ? 0 : column_ + 1;
        *p++ = column_ == 0 || written_ == total_ ? '\n' : ' ';
        block.advance(static_cast<std::size_t>(p - start));
    }

private:
    unsigned perLine_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
    unsigned column_ = 0;
};

// The longest text of one byte: an indent, "0x", two digits, a comma, a space.
constexpr std::size_t kLongestByteText = 4 + 6;
constexpr unsigned kBytesPerLine = 16;

// Each byte an item of its own.
bool putBytes(Block& block, HexItems& items, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (block.room() < kLongestByteText && !block.flush()) return false;
        items.put(block, &bytes[i], 1);
    }
    return true;
}

class CWriter : public FormatWriter {
public:
    CWriter(Block& block, const SourceLayout& layout, const ExportOptions& options)
        : FormatWriter(block), layout_(layout), options_(options),
          items_(kValuesPerLine, pixelItems(layout, options)) {}

    bool begin() override { return block_.put(headerPreamble(layout_, options_)); }

    bool bytes(const std::uint8_t* bytes, std::size_t count) override { return putBytes(block_, items_, bytes, count); }

    bool beginAlphaPlane() override {
        items_ = HexItems(kBytesPerLine, static_cast<std::uint64_t>(layout_.width) * layout_.height);
        return block_.put(alphaPlaneStart(options_));
    }

    bool row(const std::uint8_t* values, std::uint32_t width) override {
        // The byte printed first: the value's high byte, or for "big" its low one.
        const std::size_t first = options_.byteOrder == ByteOrder::little ? 1 : 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (block_.room() < kLongestValueText && !block_.flush()) return false;
            const std::uint8_t value[2] = {values[2 * x + first], values[2 * x + 1 - first]};
            items_.put(block_, value, 2);
        }
        return true;
    }

    bool end() override { return block_.put(headerEnd(options_)); }

private:
    // Values, or bytes where each pixel's three bytes are items of their own.
    static std::uint64_t pixelItems(const SourceLayout& layout, const ExportOptions& options) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) * layout.height;
        return options.alpha == AlphaLayout::interleaved ? 3 * pixels : pixels;
    }

    SourceLayout layout_;
    const ExportOptions& options_;
    HexItems items_;
};

// An LVGL image: the preamble, each pixel's two bytes in memory order
// (swapped for "big"), the descriptor.
class LvglWriter : public FormatWriter {
public:
    LvglWriter(Block& block, const SourceLayout& layout, const ExportOptions& options)
        : FormatWriter(block), layout_(layout), options_(options),
          items_(kBytesPerLine, (options.alpha == AlphaLayout::none ? 2 : 3) *
                                    static_cast<std::uint64_t>(layout.width) * layout.height) {}

    bool begin() override { return block_.put(lvglPreamble(layout_, options_)); }

    bool row(const std::uint8_t* values, std::uint32_t width) override {
        const std::size_t first = options_.byteOrder == ByteOrder::little ? 0 : 1;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (block_.room() < 2 * kLongestByteText && !block_.flush()) return false;
            items_.put(block_, &values[2 * x + first], 1);
            items_.put(block_, &values[2 * x + 1 - first], 1);
        }
        return true;
    }

    bool bytes(const std::uint8_t* bytes, std::size_t count) override { return putBytes(block_, items_, bytes, count); }

    bool end() override { return block_.put(lvglEnd(layout_, options_)); }

private:
    SourceLayout layout_;
    const ExportOptions& options_;
    HexItems items_;
};

std::unique_ptr<FormatWriter> writerFor(Block& block, const SourceLayout& layout, const ExportOptions& options) {
    switch (options.format) {
    case ExportFormat::raw: return std::make_unique<RawWriter>(block, options.byteOrder);
    case ExportFormat::bmp: return std::make_unique<BitmapWriter>(block, layout, options.rows);
    case ExportFormat::lvgl9:
    case ExportFormat::lvgl8: return std::make_unique<LvglWriter>(block, layout, options);
    case ExportFormat::c: break;
    }
    return std::make_unique<CWriter>(block, layout, options);
}

// Three bytes a pixel: the value's two bytes (packed low byte first in
// `values`) in `order`, then the alpha, the fourth byte of the 32-bit `row`.
void interleaveAlpha(const std::uint8_t* values, const std::uint8_t* row, std::uint32_t width, ByteOrder order,
                     std::uint8_t* pixels) {
    const std::size_t first = order == ByteOrder::little ? 0 : 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        pixels[3 * x] = values[2 * x + first];
        pixels[3 * x + 1] = values[2 * x + 1 - first];
        pixels[3 * x + 2] = row[4 * x + 3];
    }
}

// Each pixel's value, and with interleaved alpha its alpha after it: the
// rows of 32 bits that a picture with alpha gives hold it in their fourth byte.
WriteResult writeValues(const SourceLayout& layout, const ExportOptions& options, RowSupply& rows,
                        FormatWriter& writer) {
    std::vector<std::uint8_t> scratch(layout.bytesPerPixel == 4 ? 3 * static_cast<std::size_t>(layout.width) : 0);
    std::vector<std::uint8_t> values(2 * static_cast<std::size_t>(layout.width));
    const bool interleaved = options.alpha == AlphaLayout::interleaved;
    std::vector<std::uint8_t> pixels(interleaved ? 3 * static_cast<std::size_t>(layout.width) : 0);
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const std::uint8_t* row = rows.row(sourceRowFor(layout, options.rows, y));
        if (!row) return WriteResult::readFailed;
        packRow(layout, row, scratch.data(), values.data());
        if (interleaved) interleaveAlpha(values.data(), row, layout.width, options.byteOrder, pixels.data());
        const bool put =
            interleaved ? writer.bytes(pixels.data(), pixels.size()) : writer.row(values.data(), layout.width);
        if (!put) return WriteResult::writeFailed;
    }
    return WriteResult::written;
}

// Every pixel's alpha, in the rows' order, after every value.
WriteResult writeAlphaPlane(const SourceLayout& layout, const ExportOptions& options, RowSupply& rows,
                            FormatWriter& writer) {
    if (!writer.beginAlphaPlane()) return WriteResult::writeFailed;
    std::vector<std::uint8_t> alpha(layout.width);
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const std::uint8_t* row = rows.row(sourceRowFor(layout, options.rows, y));
        if (!row) return WriteResult::readFailed;
        for (std::uint32_t x = 0; x < layout.width; ++x) alpha[x] = row[4 * x + 3];
        if (!writer.bytes(alpha.data(), alpha.size())) return WriteResult::writeFailed;
    }
    return WriteResult::written;
}

}  // namespace

std::uint16_t printedValue(std::uint8_t low, std::uint8_t high, ByteOrder order) {
    return order == ByteOrder::little ? static_cast<std::uint16_t>(high << 8 | low)
                                      : static_cast<std::uint16_t>(low << 8 | high);
}

std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const SourceLayout& layout, RowOrder rows) {
    Rgb565Bitmap bitmap;
    bitmap.width = layout.width;
    const auto height = static_cast<std::int64_t>(layout.height);
    bitmap.height = rows == RowOrder::topDown ? -height : height;
    bitmap.xPelsPerMeter = layout.xPelsPerMeter;
    bitmap.yPelsPerMeter = layout.yPelsPerMeter;
    return rgb565BitmapHeader(bitmap);
}

WriteResult exportPicture(const SourceLayout& layout, const ExportOptions& options, RowSupply& rows,
                           ByteSink& sink) {
    Block block(sink);
    const std::unique_ptr<FormatWriter> writer = writerFor(block, layout, options);
    if (!writer->begin()) return WriteResult::writeFailed;
    WriteResult result = writeValues(layout, options, rows, *writer);
    if (result == WriteResult::written && options.alpha == AlphaLayout::plane) {
        result = writeAlphaPlane(layout, options, rows, *writer);
    }
    if (result != WriteResult::written) return result;
    return writer->end() && block.flush() ? WriteResult::written : WriteResult::writeFailed;
}

}  // namespace bmp565
