// xrgb8888: a 32-bit value a pixel, 0xFF000000 | R << 16 | G << 8 | B (red and
// blue swapped with bgr), in the byte order asked for.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Xrgb8888 {
    using Code = std::uint32_t;
    static constexpr unsigned kBits = 32;
    static constexpr bool kColour = true;
    static constexpr bool kByteOrdered = true;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions&) {
        return 0xFF000000u | Code{p.red} << 16 | Code{p.green} << 8 | p.blue;
    }
    static Code nudged(Code c) { return greenNudged<Code>(c, 8, 8); }
};

bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::string title(const PackOptions& o) {
    return swapped(o) ? "XBGR8888 (XRGB8888, red and blue swapped)" : "XRGB8888";
}

std::string rule(const PackOptions& o) {
    return swapped(o) ? "Each value is 0xFF000000 | B << 16 | G << 8 | R"
                      : "Each value is 0xFF000000 | R << 16 | G << 8 | B";
}

}  // namespace

extern const ColourFormat kXrgb8888{"xrgb8888", 32, 4, {8, 8, 8, 0, 0}, true, false, BitmapKind::bgra32,
                                    title, rule, makeRulePacker<Xrgb8888>, keyValueOf<Xrgb8888>};

}  // namespace bmp565
