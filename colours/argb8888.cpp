// argb8888: a 32-bit value a pixel, A << 24 | R << 16 | G << 8 | B (red and
// blue swapped with bgr), in the byte order asked for.
#include "colours/pack.h"

namespace bmp565 {
namespace {

// Joins a pixel's four 8-bit channels into one 32-bit value, alpha on top. makeRulePacker and
// keyValueOf are both instantiated with this struct, while title and rule only word the layout.
struct Argb8888 {
    using Code = std::uint32_t;
    static constexpr unsigned kBits = 32;
    static constexpr bool kColour = true;
    static constexpr bool kByteOrdered = true;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions& options) {
        // Each channel is widened before its shift, as a byte would promote to a signed int that
        // alpha 255 << 24 overflows. Alpha 255, red 18, green 52, blue 86 give 0xFF123456.
        return Code{alphaOf(p, options)} << 24 | Code{p.red} << 16 | Code{p.green} << 8 | p.blue;
    }
    static Code nudged(Code c) { return greenNudged<Code>(c, 8, 8); }
};

// Chooses the wording only: code() puts p.red at bit 16 whatever the channel order.
bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::string title(const PackOptions& o) {
    return swapped(o) ? "ABGR8888 (ARGB8888, red and blue swapped)" : "ARGB8888";
}

std::string rule(const PackOptions& o) {
    const std::string alpha = o.alphaFromLuma ? "A the luma (77 R + 150 G + 29 B + 128) >> 8" : "A the alpha";
    return (swapped(o) ? "Each value is A << 24 | B << 16 | G << 8 | R, " : "Each value is A << 24 | R << 16 | G << 8 | B, ") +
           alpha;
}

}  // namespace

extern const ColourFormat kArgb8888{"argb8888", 32, 4, {8, 8, 8, 0, 8}, true, false, BitmapKind::bgra32,
                                    title, rule, makeRulePacker<Argb8888>, keyValueOf<Argb8888>};

}  // namespace bmp565
