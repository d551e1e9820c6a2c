// rgb888: three bytes a pixel, the value 0xRRGGBB (0xBBGGRR with bgr) in the
// byte order asked for: B, G, R in memory, as LVGL and a 24-bit bitmap
// keep them, or R, G, B.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Rgb888 {
    using Code = std::uint32_t;
    static constexpr unsigned kBits = 24;
    static constexpr bool kColour = true;
    static constexpr bool kByteOrdered = true;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions&) {
        return Code{p.red} << 16 | Code{p.green} << 8 | p.blue;
    }
    static Code nudged(Code c) { return greenNudged<Code>(c, 8, 8); }
};

bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::string title(const PackOptions& o) { return swapped(o) ? "BGR888 (RGB888, red and blue swapped)" : "RGB888"; }

std::string rule(const PackOptions& o) {
    return swapped(o) ? "Three bytes a pixel, the value B << 16 | G << 8 | R"
                      : "Three bytes a pixel, the value R << 16 | G << 8 | B";
}

}  // namespace

extern const ColourFormat kRgb888{"rgb888", 24, 1, {8, 8, 8, 0, 0}, true, false, BitmapKind::bgr24,
                                  title, rule, makeRulePacker<Rgb888>, keyValueOf<Rgb888>};

}  // namespace bmp565
