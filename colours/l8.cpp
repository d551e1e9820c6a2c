// l8: a byte a pixel, its luma (77 R + 150 G + 29 B + 128) >> 8.
#include "colours/pack.h"

namespace bmp565 {
namespace {

// Reduces a pixel to its luma as a one-byte code, either from its channels or from a row of lumas
// that a kernel has made.
struct L8 {
    using Code = std::uint8_t;
    static constexpr unsigned kBits = 8;
    static constexpr bool kColour = false;
    static constexpr bool kByteOrdered = false;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    // The weights add up to 256, so white stays 255: (256 * 255 + 128) >> 8.
    static Code code(const Pixel& p, const PackOptions&) { return lumaOf(p.red, p.green, p.blue); }
    // Differs from c for every code: 200 gives 199, and 0 gives 1 rather than wrapping to 255.
    static Code nudged(Code c) { return static_cast<Code>(c > 0 ? c - 1 : 1); }
    static ByteRow bytesRow(PixelLayout layout, const PackOptions&) { return lumaRow(layout); }
    // The kernel's lumas are the codes already, with no threshold to apply as in mono.
    static bool bytesAreCodes(const PackOptions&) { return true; }
    static Code fromByte(std::uint8_t luma, const PackOptions&) { return luma; }
};

std::string title(const PackOptions&) { return "L8 (grey)"; }
std::string rule(const PackOptions&) { return "Each byte is the luma (77 R + 150 G + 29 B + 128) >> 8"; }

}  // namespace

extern const ColourFormat kL8{"l8", 8, 1, {0, 0, 0, 8, 0}, false, false, BitmapKind::grey8,
                              title, rule, makeRulePacker<L8>, keyValueOf<L8>};

}  // namespace bmp565
