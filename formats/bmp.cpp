/*
 * Builds everything that comes before a bitmap's pixels as one block of bytes, then puts it out
 * ahead of the rows, each filled up to a multiple of four bytes. RGB565 takes its header from
 * Rgb565Bitmap, while the other kinds are laid out here field by field at fixed offsets, low byte
 * first. The size fields are narrowed to 32 bits with no check on the way, so bmpRefusal must have
 * returned an empty string for the picture beforehand.
 */
#include "formats/bmp.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "formats/format.h"

namespace bmp565 {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kV4HeaderSize = 108;
// LCS_sRGB, the colour space of a V4 header's pixels.
constexpr std::uint32_t kSrgb = 0x73524742;

// A row's bytes padded to four.
std::uint64_t paddedRow(const PictureInfo& info, const ExportOptions& options) {
    // Rounds up in whole fours: 9 bytes give 12 / 4 * 4 = 12, and 12 bytes stay 12.
    return (rowBytesOf(*options.colour, info.width) + 3) / 4 * 4;
}

// The palette that follows the info header: greys for 8 bits, black and
// white for 1, four bytes each (blue, green, red, 0).
std::vector<std::uint8_t> paletteOf(BitmapKind kind) {
    std::vector<std::uint8_t> palette;
    // The other kinds get an empty palette, so their pixels follow the info header directly.
    const unsigned colours = kind == BitmapKind::grey8 ? 256 : kind == BitmapKind::mono1 ? 2 : 0;
    for (unsigned i = 0; i < colours; ++i) {
        const auto grey = static_cast<std::uint8_t>(colours == 2 ? 255 * i : i);
        palette.insert(palette.end(), {grey, grey, grey, 0});
    }
    return palette;
}

class BmpFormat : public Format {
public:
    BmpFormat(const PictureInfo& info, const ExportOptions& options) : header_(bitmapHeaderOf(info, options)) {}

    bool begin(WriteBuffer& out) override { return out.put(header_.data(), header_.size()); }

    // Every row is padded to four bytes.
    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override {
        static const std::uint8_t padding[3] = {0, 0, 0};
        // Padding is worked out from `count`, so each call must bring one whole row: 9 bytes get 3
        // more. The test for 0 comes first because 4 - 0 would read past the three padding bytes.
        return out.put(bytes, count) && (count % 4 == 0 || out.put(padding, 4 - count % 4));
    }

    bool end(WriteBuffer&) override { return true; }

private:
    std::vector<std::uint8_t> header_;
};

}  // namespace

std::array<std::uint8_t, kRgb565HeaderSize> bitmapHeader(const PictureInfo& info, RowOrder rows) {
    Rgb565Bitmap bitmap;
    bitmap.width = info.width;
    const auto height = static_cast<std::int64_t>(info.height);
    // Negated as a signed 64-bit value, so that an unsigned height does not wrap.
    bitmap.height = rows == RowOrder::topDown ? -height : height;
    bitmap.xPelsPerMeter = info.xPelsPerMeter;
    bitmap.yPelsPerMeter = info.yPelsPerMeter;
    return rgb565BitmapHeader(bitmap);
}

std::vector<std::uint8_t> bitmapHeaderOf(const PictureInfo& info, const ExportOptions& options) {
    const BitmapKind kind = options.colour->bitmap;
    if (kind == BitmapKind::rgb565) {
        const auto header = bitmapHeader(info, options.rows);
        return {header.begin(), header.end()};
    }
    const std::size_t infoSize = kind == BitmapKind::bgra32 ? kV4HeaderSize : kInfoHeaderSize;
    const std::vector<std::uint8_t> palette = paletteOf(kind);
    // For grey8 this is 14 + 40 + 256 * 4 = 1078, where the pixels start.
    const std::size_t offset = kFileHeaderSize + infoSize + palette.size();
    const auto image = static_cast<std::uint32_t>(paddedRow(info, options) * info.height);
    const auto height = static_cast<std::int32_t>(info.height);
    // Zero-filled, so fields not set below, such as the rest of the V4 header, read as 0.
    std::vector<std::uint8_t> h(offset, 0);
    h[0] = 'B';
    h[1] = 'M';
    putLe32(&h[2], static_cast<std::uint32_t>(offset) + image);
    std::copy(std::begin(kExportMark), std::end(kExportMark), h.begin() + 6);
    putLe32(&h[10], static_cast<std::uint32_t>(offset));
    putLe32(&h[14], static_cast<std::uint32_t>(infoSize));
    putLe32(&h[18], info.width);
    // A negative height marks rows as top-down: 2 is stored as 0xFFFFFFFE.
    putLe32(&h[22], static_cast<std::uint32_t>(options.rows == RowOrder::topDown ? -height : height));
    putLe16(&h[26], 1);
    putLe16(&h[28], static_cast<std::uint16_t>(options.colour->bits));
    putLe32(&h[30], kind == BitmapKind::bgra32 ? kBiBitfields : kBiRgb);
    putLe32(&h[34], image);
    putLe32(&h[38], static_cast<std::uint32_t>(info.xPelsPerMeter));
    putLe32(&h[42], static_cast<std::uint32_t>(info.yPelsPerMeter));
    putLe32(&h[46], static_cast<std::uint32_t>(palette.size() / 4));
    if (kind == BitmapKind::bgra32) {
        // Masks of red, green, blue and alpha, in that order; a pixel's bytes in the file thus run
        // B, G, R, A.
        putLe32(&h[54], 0x00FF0000);
        putLe32(&h[58], 0x0000FF00);
        putLe32(&h[62], 0x000000FF);
        putLe32(&h[66], 0xFF000000);
        putLe32(&h[70], kSrgb);
    }
    std::copy(palette.begin(), palette.end(), h.begin() + static_cast<std::ptrdiff_t>(kFileHeaderSize + infoSize));
    return h;
}

bool carriesExportMark(const std::uint8_t* head, std::size_t count) {
    // The count is tested first, so a shorter head is never read past its end.
    return count >= 10 && head[0] == 'B' && head[1] == 'M' && std::equal(head + 6, head + 10, kExportMark);
}

std::unique_ptr<Format> makeBmpFormat(const PictureInfo& info, const ExportOptions& options) {
    return std::make_unique<BmpFormat>(info, options);
}

// Sizes are held in 32 bits: the headers and every row, the height in 31.
std::string bmpRefusal(const PictureInfo& info, const ExportOptions& options) {
    // The header's length depends on the options alone, so an empty picture serves to measure it.
    const std::uint64_t before = bitmapHeaderOf(PictureInfo{}, options).size();
    // Dividing avoids a product that could overflow: with 54 bytes before and rows of 3000, up to
    // 1431655 rows fit.
    const std::uint64_t rows = (std::numeric_limits<std::uint32_t>::max() - before) / paddedRow(info, options);
    if (info.height <= rows && info.height <= std::numeric_limits<std::int32_t>::max()) return {};
    return "its " + std::to_string(info.width) + " x " + std::to_string(info.height) +
           " pixels are more than a bitmap holds";
}

}  // namespace bmp565
