#include "picture/bitmap_rows.h"

#include <algorithm>
#include <vector>

namespace bmp565 {
namespace {

constexpr std::size_t kWindowBytes = 256 * 1024;

class HeldRows : public RowSource {
public:
    HeldRows(const std::uint8_t* bytes, const PlainRows& rows) : bytes_(bytes), rows_(rows) {}
    const std::uint8_t* row(std::uint64_t y) override {
        return bytes_ + rows_.dataOffset + storedRowFor(rows_, y) * rows_.rowBytes;
    }

private:
    const std::uint8_t* bytes_;
    PlainRows rows_;
};

class WindowRows : public RowSource {
public:
    WindowRows(SeekableSource& file, const PlainRows& rows)
        : file_(file), rows_(rows), perWindow_(std::max<std::uint64_t>(1, kWindowBytes / rows.rowBytes)),
          window_(static_cast<std::size_t>(std::min(perWindow_, rows.height) * rows.rowBytes)) {}

    const std::uint8_t* row(std::uint64_t y) override {
        const std::uint64_t index = storedRowFor(rows_, y);
        if ((index < first_ || index >= first_ + count_) && !load(windowStart(index))) return nullptr;
        return window_.data() + (index - first_) * rows_.rowBytes;
    }

private:
    // The last row is never followed by a later one: from it, or from before
    // the window, the reading goes backwards.
    std::uint64_t windowStart(std::uint64_t index) const {
        const bool backwards = index < first_ || index + 1 == rows_.height;
        if (!backwards) return index;
        return index + 1 >= perWindow_ ? index + 1 - perWindow_ : 0;
    }

    bool load(std::uint64_t start) {
        const std::uint64_t count = std::min(perWindow_, rows_.height - start);
        const auto size = static_cast<std::size_t>(count * rows_.rowBytes);
        if (!file_.readAt(rows_.dataOffset + start * rows_.rowBytes, window_.data(), size)) {
            count_ = 0;
            return false;
        }
        first_ = start;
        count_ = count;
        return true;
    }

    SeekableSource& file_;
    PlainRows rows_;
    std::uint64_t perWindow_;
    std::vector<std::uint8_t> window_;
    std::uint64_t first_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace

PictureInfo plainRowsInfo(const PlainRows& rows) {
    PictureInfo info;
    info.width = rows.width;
    info.height = rows.height;
    info.layout = rows.bytesPerPixel == 3 ? PixelLayout::bgr8 : PixelLayout::bgrx8;
    info.xPelsPerMeter = rows.xPelsPerMeter;
    info.yPelsPerMeter = rows.yPelsPerMeter;
    return info;
}

std::uint64_t storedRowFor(const PlainRows& rows, std::uint64_t y) { return rows.topDown ? y : rows.height - 1 - y; }

std::unique_ptr<RowSource> heldBitmapRows(const std::uint8_t* bytes, const PlainRows& rows) {
    return std::make_unique<HeldRows>(bytes, rows);
}

HeldPixels heldBitmapPixels(const std::uint8_t* bytes, const PlainRows& rows) {
    const auto rowBytes = static_cast<std::ptrdiff_t>(rows.rowBytes);
    return {bytes + rows.dataOffset + storedRowFor(rows, 0) * rows.rowBytes, rows.topDown ? rowBytes : -rowBytes};
}

std::unique_ptr<RowSource> windowedBitmapRows(SeekableSource& file, const PlainRows& rows) {
    return std::make_unique<WindowRows>(file, rows);
}

}  // namespace bmp565
