// rgb565: a 16-bit value a pixel, ((R & 0xF8) << 8) | ((G & 0xFC) << 3) |
// (B >> 3), as bmp565 packs it, by the codec's kernels; with bgr, blue in
// the high bits and red in the low ones.
#include <utility>

#include "bitmap/bitmap.h"
#include "colours/pack.h"

namespace bmp565 {
namespace {

bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::uint16_t valueAt(const std::uint8_t* values, std::size_t x) {
    return static_cast<std::uint16_t>(values[2 * x] | values[2 * x + 1] << 8);
}

void putValue(std::uint8_t* values, std::size_t x, std::uint16_t value) {
    values[2 * x] = static_cast<std::uint8_t>(value);
    values[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Red's five bits and blue's traded.
std::uint16_t tradedEnds(std::uint16_t v) {
    return static_cast<std::uint16_t>((v & 0x07E0u) | (v >> 11) | ((v & 0x1Fu) << 11));
}

std::uint16_t keyValue(const PackOptions& o) {
    const std::uint16_t value = packRgb565(o.key[2], o.key[1], o.key[0]);
    return swapped(o) ? tradedEnds(value) : value;
}

class Rgb565Packer : public RowPacker {
public:
    Rgb565Packer(PixelLayout layout, std::uint32_t width, ByteOrder order, const PackOptions& options)
        : layout_(layout), read_(swapped(options) ? mirroredLayout(layout) : layout), width_(width), order_(order),
          options_(options), key_(keyValue(options)) {}

    const std::uint8_t* pack(const std::uint8_t* row, std::uint64_t, std::uint8_t* out) override {
        const bool tradeEnds = swapped(options_) && read_ == PixelLayout::rgb565;
        // Values as the row holds them are handed on as they are.
        if (layout_ == PixelLayout::rgb565 && !tradeEnds && !options_.keyed && order_ == ByteOrder::little) return row;
        packValues(read_, row, width_, out);
        if (tradeEnds) {
            for (std::size_t x = 0; x < width_; ++x) putValue(out, x, tradedEnds(valueAt(out, x)));
        }
        if (options_.keyed) keyRow(row, out);
        if (order_ == ByteOrder::big) {
            for (std::size_t i = 0; i < 2 * std::size_t{width_}; i += 2) std::swap(out[i], out[i + 1]);
        }
        return out;
    }

private:
    // The key where the alpha is below 128; green a level off the key elsewhere.
    void keyRow(const std::uint8_t* row, std::uint8_t* values) const {
        const std::uint16_t nudged = greenNudged<std::uint16_t>(key_, 5, 6);
        for (std::size_t x = 0; x < width_; ++x) {
            if (keyedAway(layout_, row, x)) putValue(values, x, key_);
            else if (valueAt(values, x) == key_) putValue(values, x, nudged);
        }
    }

    PixelLayout layout_, read_;
    std::uint32_t width_;
    ByteOrder order_;
    PackOptions options_;
    std::uint16_t key_;
};

std::unique_ptr<RowPacker> makePacker(PixelLayout layout, std::uint32_t width, ByteOrder order,
                                      const PackOptions& options) {
    return std::make_unique<Rgb565Packer>(layout, width, order, options);
}

std::string title(const PackOptions& o) { return swapped(o) ? "BGR565 (RGB565, red and blue swapped)" : "RGB565"; }

std::string rule(const PackOptions& o) {
    return swapped(o) ? "Each value is ((B & 0xF8) << 8) | ((G & 0xFC) << 3) | (R >> 3)"
                      : "Each value is ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3)";
}

std::uint32_t key(const PackOptions& o) { return keyValue(o); }

}  // namespace

extern const ColourFormat kRgb565{"rgb565", 16, 2, {5, 6, 5, 0, 0}, true, true, BitmapKind::rgb565,
                                  title, rule, makePacker, key};

}  // namespace bmp565
