#include "formats/bmp.h"

#include <limits>

#include "formats/format.h"

namespace bmp565 {
namespace {

class BmpFormat : public Format {
public:
    BmpFormat(const PictureInfo& info, RowOrder rows) : header_(bitmapHeader(info, rows)) {}

    bool begin(WriteBuffer& out) override { return out.put(header_.data(), header_.size()); }

    // Rows of 16-bit values are padded to four bytes when the width is odd.
    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override {
        static const std::uint8_t padding[2] = {0, 0};
        return out.put(bytes, count) && (count % 4 == 0 || out.put(padding, 2));
    }

    bool end(WriteBuffer&) override { return true; }

private:
    std::array<std::uint8_t, kRgb565HeaderSize> header_;
};

}  // namespace

std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const PictureInfo& info, RowOrder rows) {
    Rgb565Bitmap bitmap;
    bitmap.width = info.width;
    const auto height = static_cast<std::int64_t>(info.height);
    bitmap.height = rows == RowOrder::topDown ? -height : height;
    bitmap.xPelsPerMeter = info.xPelsPerMeter;
    bitmap.yPelsPerMeter = info.yPelsPerMeter;
    return rgb565BitmapHeader(bitmap);
}

std::unique_ptr<Format> makeBmpFormat(const PictureInfo& info, const ExportOptions& options) {
    return std::make_unique<BmpFormat>(info, options.rows);
}

// Sizes are held in 32 bits: the header's 66 bytes and every row.
std::string bmpRefusal(const PictureInfo& info, ExportFormat) {
    const std::uint64_t rows = (std::numeric_limits<std::uint32_t>::max() - 66) / rgb565RowBytes(info.width);
    if (info.height <= rows) return {};
    return "its " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels are more than a bitmap holds";
}

}  // namespace bmp565
