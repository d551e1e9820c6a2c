// rgb332: a byte a pixel, RRRGGGBB; with bgr, BBBGGGRR.
#include "colours/pack.h"

namespace bmp565 {
namespace {

struct Rgb332 {
    using Code = std::uint8_t;
    static constexpr unsigned kBits = 8;
    static constexpr bool kColour = true;
    static constexpr bool kByteOrdered = false;
    // Read when a layout loop is chosen, but one-byte codes come out the same in either order.
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions&) {
        // Red 200, green 100, blue 150 give 0xC0 | 0x0C | 0x02 = 0xCE.
        return static_cast<Code>((p.red & 0xE0) | ((p.green & 0xE0) >> 3) | (p.blue >> 6));
    }
    // Green sits in bits 4..2, so a key of 0xCE moves to 0xCA; green 0 goes up to 1 instead.
    static Code nudged(Code c) { return greenNudged<Code>(c, 2, 3); }
    // With bgr, the layout read with red and blue traded.
    static ByteRow bytesRow(PixelLayout layout, const PackOptions& o) {
        return rgb332Row(o.channels == ChannelOrder::bgr ? mirroredLayout(layout) : layout);
    }
    static bool bytesAreCodes(const PackOptions&) { return true; }
    // Needed for KernelOf's mapping loop to compile, though that loop is not chosen while
    // bytesAreCodes is true.
    static Code fromByte(std::uint8_t code, const PackOptions&) { return code; }
};

bool swapped(const PackOptions& o) { return o.channels == ChannelOrder::bgr; }

std::string title(const PackOptions& o) { return swapped(o) ? "BGR233 (RGB332, red and blue swapped)" : "RGB332"; }

std::string rule(const PackOptions& o) {
    return swapped(o) ? "Each byte is (B & 0xE0) | ((G & 0xE0) >> 3) | (R >> 6)"
                      : "Each byte is (R & 0xE0) | ((G & 0xE0) >> 3) | (B >> 6)";
}

}  // namespace

// The levels are in RGB order; quantizedLevels trades the 3 and the 2 for bgr.
extern const ColourFormat kRgb332{"rgb332", 8, 1, {3, 3, 2, 0, 0}, false, false, BitmapKind::none,
                                  title, rule, makeRulePacker<Rgb332>, keyValueOf<Rgb332>};

}  // namespace bmp565
