// mono: a bit a pixel, 1 where the luma is at least the threshold (or as
// the quantising step dithered the luma to one of two levels), 0 and 1
// swapped where asked; in rows of bytes from the most or the least
// significant bit, or in an SSD1306's pages of eight rows.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Mono {
    using Code = std::uint8_t;
    static constexpr unsigned kBits = 1;
    static constexpr bool kColour = false;
    static Code code(const Pixel& p, const PackOptions& options) {
        return static_cast<Code>((lumaOf(p.red, p.green, p.blue) >= options.threshold) != options.invert);
    }
    static Code nudged(Code c) { return static_cast<Code>(c ^ 1u); }
    static ByteRow bytesRow(PixelLayout layout, const PackOptions&) { return lumaRow(layout); }
    static bool bytesAreCodes(const PackOptions&) { return false; }
    static Code fromByte(std::uint8_t luma, const PackOptions& options) {
        return static_cast<Code>((luma >= options.threshold) != options.invert);
    }
    static BitRow laidRow(PixelLayout layout) { return monoRow(layout); }
};

std::string title(const PackOptions&) { return "mono (1-bit grey)"; }

std::string rule(const PackOptions& o) {
    return std::string("Each bit is ") + (o.invert ? "0" : "1") +
           " where the luma (77 R + 150 G + 29 B + 128) >> 8\nis at least " + std::to_string(o.threshold) + ", else " +
           (o.invert ? "1" : "0");
}

}  // namespace

extern const ColourFormat kMono{"mono", 1, 1, {0, 0, 0, 1, 0}, false, false, BitmapKind::mono1,
                                title, rule, makeRulePacker<Mono>, keyValueOf<Mono>};

}  // namespace bmp565
