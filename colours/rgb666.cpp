// rgb666: three bytes a pixel, R, G and B on the wire in that order (B, G, R
// with bgr), each the channel's top 6 bits in bits 7..2: what ILI9488 and
// ILI9486 take over SPI in their 18-bit mode.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Rgb666 {
    using Code = std::uint32_t;
    static constexpr unsigned kBits = 24;
    static constexpr bool kColour = true;
    static constexpr bool kByteOrdered = false;
    static constexpr ByteOrder kOrder = ByteOrder::big;
    static Code code(const Pixel& p, const PackOptions&) {
        return Code{p.red & 0xFCu} << 16 | Code{p.green & 0xFCu} << 8 | (p.blue & 0xFCu);
    }
    static Code nudged(Code c) { return greenNudged<Code>(c, 10, 6); }
};

bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::string title(const PackOptions& o) { return swapped(o) ? "BGR666 (RGB666, red and blue swapped)" : "RGB666"; }

std::string rule(const PackOptions& o) {
    return swapped(o) ? "Three bytes a pixel, B & 0xFC, G & 0xFC and R & 0xFC in that order\n"
                        "(each channel's top 6 bits in bits 7..2)"
                      : "Three bytes a pixel, R & 0xFC, G & 0xFC and B & 0xFC in that order\n"
                        "(each channel's top 6 bits in bits 7..2)";
}

}  // namespace

extern const ColourFormat kRgb666{"rgb666", 24, 1, {6, 6, 6, 0, 0}, false, false, BitmapKind::none,
                                  title, rule, makeRulePacker<Rgb666>, keyValueOf<Rgb666>};

}  // namespace bmp565
