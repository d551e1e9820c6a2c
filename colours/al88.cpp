// al88: two bytes a pixel in memory, its luma then its alpha, as LVGL 9's
// AL88 keeps them.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Al88 {
    using Code = std::uint16_t;
    static constexpr unsigned kBits = 16;
    static constexpr bool kColour = false;
    static constexpr bool kByteOrdered = false;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions& options) {
        return static_cast<Code>(alphaOf(p, options) << 8 | lumaOf(p.red, p.green, p.blue));
    }
    static Code nudged(Code c) { return c; }
};

std::string title(const PackOptions&) { return "AL88 (grey and alpha)"; }

std::string rule(const PackOptions& o) {
    return std::string("Two bytes a pixel: the luma (77 R + 150 G + 29 B + 128) >> 8,\nthen ") +
           (o.alphaFromLuma ? "the luma again as the alpha" : "the alpha");
}

}  // namespace

extern const ColourFormat kAl88{"al88", 16, 1, {0, 0, 0, 8, 8}, false, false, BitmapKind::none,
                                title, rule, makeRulePacker<Al88>, keyValueOf<Al88>};

}  // namespace bmp565
