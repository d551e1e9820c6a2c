// What the colour formats' files pack with: a pixel read from wherever its
// row's layout keeps it (picture/layout.h), and a format's rule of one pixel
// made into a packer of whole rows (RulePacker), which writes the codes as
// the format lays them out in memory: bits from the most or the least
// significant bit of a byte, each row starting on a byte; single bytes; or
// values of 2, 3 or 4 bytes in a byte order. No row is turned into another
// layout first: each layout has a loop of its own, chosen once a picture.
//
// A rule is a type with
//   using Code = std::uint8_t, std::uint16_t or std::uint32_t;
//   static constexpr unsigned kBits;           // 1, 2, 4, 8, 16, 24 or 32
//   static constexpr bool kColour;             // --channel-order swaps its red and blue
//   static constexpr ByteOrder kOrder;         // of 8 bits and more: the order where --byte-order does not apply
//   static constexpr bool kByteOrdered;        // of 8 bits and more: --byte-order orders its values' bytes
//   static Code code(const Pixel&, const PackOptions&);  // a pixel's code
//   static Code nudged(Code);                  // the nearest other code, for a chroma key
// and, where a kernel of colours/kernels.h makes a byte a pixel of which the
// code follows (the luma, RGB332), so that the whole row goes at once:
//   static ByteRow bytesRow(PixelLayout, const PackOptions&);  // null: none
//   static bool bytesAreCodes(const PackOptions&);             // the bytes are the codes
//   static Code fromByte(std::uint8_t, const PackOptions&);    // else the code of a byte
// and where a kernel lays a row out whole (mono's bits), unkeyed, in rows:
//   static BitRow laidRow(PixelLayout);                        // null: none
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colours/colour.h"
#include "colours/kernels.h"
#include "picture/picture.h"

namespace bmp565 {

// A pixel's channels at 8 bits.
struct Pixel {
    std::uint8_t red, green, blue, alpha;
};

// Pixel `x` of a row in layout L; 255 for the alpha of a layout without one.
// An RGB565 value's channels widen as a picture held whole widens them.
template <PixelLayout L>
inline Pixel pixelAt(const std::uint8_t* row, std::size_t x) {
    constexpr LayoutChannels c = channelsOf(L);
    if constexpr (c.packed) {
        const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
        return {widenChannel(v >> 11, 5), widenChannel((v >> 5) & 63, 6), widenChannel(v & 31, 5), 255};
    } else if constexpr (c.alpha < 0) {
        const std::uint8_t* p = row + c.bytes * x;
        return {p[c.red], p[c.green], p[c.blue], 255};
    } else {
        const std::uint8_t* p = row + c.bytes * x;
        return {p[c.red], p[c.green], p[c.blue], p[c.alpha]};
    }
}

// The layout that reads red where `layout` keeps blue, and blue where it
// keeps red: a row of it packs as the row of `layout` with the two swapped.
PixelLayout mirroredLayout(PixelLayout layout);

// The values of `width` pixels of `row`, two bytes each, low byte first,
// as bmp565 packs RGB565 ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3).
void packValues(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* values);

// The alpha of `width` pixels of `row`, one byte each (255 where the layout
// keeps none).
void takeAlpha(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* alpha);

// Whether the chroma key of `options` marks pixel x: its alpha is below 128.
bool keyedAway(PixelLayout layout, const std::uint8_t* row, std::size_t x);

// Whether this CPU runs the AVX2 versions of the loops below, which GCC and
// Clang build for x86-64 beside the portable ones.
bool runsAvx2();

#if defined(__GNUC__) && defined(__x86_64__)
#define BMP565_AVX2_LOOPS 1
#define BMP565_AVX2 __attribute__((target("avx2")))
#endif

// The loops of a rule, each a plain loop free of calls and of loads that a
// store may change, so that compilers vectorize it: the portable version
// as the build targets, and on x86-64 an AVX2 one of the same code.
template <class Rule>
struct RuleLoops {
    using Code = typename Rule::Code;
    // Codes of a row in layout L, red and blue swapped where Swap.
    using Codes = void (*)(const std::uint8_t* row, std::uint32_t width, const PackOptions& options, Code* codes);
    // Codes laid out in memory: bits in bytes from the most or the least
    // significant bit, or values of bytes in a byte order.
    using Lay = void (*)(const Code* codes, std::uint32_t width, std::uint8_t* out);

    template <PixelLayout L, bool Swap>
    static inline __attribute__((always_inline)) void codesLoop(const std::uint8_t* __restrict row,
                                                                std::uint32_t width, const PackOptions& options,
                                                                Code* __restrict codes) {
        const PackOptions o = options;
        for (std::size_t x = 0; x < width; ++x) {
            Pixel p = pixelAt<L>(row, x);
            if constexpr (Swap) std::swap(p.red, p.blue);
            codes[x] = Rule::code(p, o);
        }
    }

    // The bits of `perByte` codes a byte, the leftmost at the most
    // significant bits (Msb) or the least; the last byte of a row partly.
    template <bool Msb>
    static inline __attribute__((always_inline)) void bitsLoop(const Code* __restrict codes, std::uint32_t width,
                                                               std::uint8_t* __restrict out) {
        constexpr unsigned bits = Rule::kBits, perByte = 8 / bits;
        const std::size_t whole = width / perByte;
        for (std::size_t i = 0; i < whole; ++i) {
            unsigned byte = 0;
            for (unsigned j = 0; j < perByte; ++j) {
                byte |= unsigned{codes[i * perByte + j]} << (Msb ? 8 - bits * (j + 1) : bits * j);
            }
            out[i] = static_cast<std::uint8_t>(byte);
        }
        if (whole * perByte == width) return;
        unsigned byte = 0;
        for (std::size_t j = 0; whole * perByte + j < width; ++j) {
            byte |= unsigned{codes[whole * perByte + j]} << (Msb ? 8 - bits * (j + 1) : bits * j);
        }
        out[whole] = static_cast<std::uint8_t>(byte);
    }

    // Values of kBits / 8 bytes, the lowest byte first (Little) or last.
    template <bool Little>
    static inline __attribute__((always_inline)) void bytesLoop(const Code* __restrict codes, std::uint32_t width,
                                                                std::uint8_t* __restrict out) {
        constexpr unsigned bytes = Rule::kBits / 8;
        for (std::size_t x = 0; x < width; ++x) {
            for (unsigned b = 0; b < bytes; ++b) {
                out[bytes * x + b] = static_cast<std::uint8_t>(codes[x] >> (Little ? 8 * b : 8 * (bytes - 1 - b)));
            }
        }
    }

    template <PixelLayout L, bool Swap>
    static void codesPortable(const std::uint8_t* row, std::uint32_t width, const PackOptions& o, Code* codes) {
        codesLoop<L, Swap>(row, width, o, codes);
    }
    template <bool Msb>
    static void bitsPortable(const Code* codes, std::uint32_t width, std::uint8_t* out) {
        bitsLoop<Msb>(codes, width, out);
    }
    template <bool Little>
    static void bytesPortable(const Code* codes, std::uint32_t width, std::uint8_t* out) {
        bytesLoop<Little>(codes, width, out);
    }
#ifdef BMP565_AVX2_LOOPS
    template <PixelLayout L, bool Swap>
    BMP565_AVX2 static void codesAvx2(const std::uint8_t* row, std::uint32_t width, const PackOptions& o, Code* codes) {
        codesLoop<L, Swap>(row, width, o, codes);
    }
    template <bool Msb>
    BMP565_AVX2 static void bitsAvx2(const Code* codes, std::uint32_t width, std::uint8_t* out) {
        bitsLoop<Msb>(codes, width, out);
    }
    template <bool Little>
    BMP565_AVX2 static void bytesAvx2(const Code* codes, std::uint32_t width, std::uint8_t* out) {
        bytesLoop<Little>(codes, width, out);
    }
#endif

    template <PixelLayout L, bool Swap>
    static Codes codesVersion() {
#ifdef BMP565_AVX2_LOOPS
        if (runsAvx2()) return &codesAvx2<L, Swap>;
#endif
        return &codesPortable<L, Swap>;
    }

    template <PixelLayout L>
    static Codes codesOf(bool swap) {
        return swap ? codesVersion<L, true>() : codesVersion<L, false>();
    }

    // The loop of the codes of a row in `layout`.
    static Codes codes(PixelLayout layout, bool swap) {
        switch (layout) {
        case PixelLayout::bgr8: return codesOf<PixelLayout::bgr8>(swap);
        case PixelLayout::bgrx8: return codesOf<PixelLayout::bgrx8>(swap);
        case PixelLayout::rgb8: return codesOf<PixelLayout::rgb8>(swap);
        case PixelLayout::rgba8: return codesOf<PixelLayout::rgba8>(swap);
        case PixelLayout::rgb565: break;
        }
        return codesOf<PixelLayout::rgb565>(swap);
    }

    // The loop that lays codes out, for bits or for bytes in `order`.
    static Lay lay(ByteOrder order, BitOrder bitOrder) {
        if constexpr (Rule::kBits < 8) {
            const bool msb = bitOrder == BitOrder::msb;
#ifdef BMP565_AVX2_LOOPS
            if (runsAvx2()) return msb ? &bitsAvx2<true> : &bitsAvx2<false>;
#endif
            return msb ? &bitsPortable<true> : &bitsPortable<false>;
        } else {
            const bool little = (Rule::kByteOrdered ? order : Rule::kOrder) == ByteOrder::little;
#ifdef BMP565_AVX2_LOOPS
            if (runsAvx2()) return little ? &bytesAvx2<true> : &bytesAvx2<false>;
#endif
            return little ? &bytesPortable<true> : &bytesPortable<false>;
        }
    }
};

// The code of each byte of a row that a kernel made.
using MapBytes = void (*)(std::uint8_t* codes, std::uint32_t width, const PackOptions& options);

// Whether a rule has a kernel of whole rows (bytesRow): its kernel for a
// layout and options, or null, and the loop that makes its bytes codes,
// null where they are its codes already.
template <class Rule, class = void>
struct KernelOf {
    static ByteRow of(PixelLayout, const PackOptions&) { return nullptr; }
    static MapBytes map(const PackOptions&) { return nullptr; }
};
template <class Rule>
struct KernelOf<Rule, std::void_t<decltype(Rule::bytesRow(PixelLayout::rgb8, PackOptions{}))>> {
    static_assert(sizeof(typename Rule::Code) == 1, "a kernel makes a byte a pixel");
    static ByteRow of(PixelLayout layout, const PackOptions& options) { return Rule::bytesRow(layout, options); }

    static inline __attribute__((always_inline)) void mapLoop(std::uint8_t* __restrict codes, std::uint32_t width,
                                                              const PackOptions& options) {
        const PackOptions o = options;
        for (std::size_t x = 0; x < width; ++x) codes[x] = Rule::fromByte(codes[x], o);
    }
    static void mapPortable(std::uint8_t* codes, std::uint32_t width, const PackOptions& o) { mapLoop(codes, width, o); }
#ifdef BMP565_AVX2_LOOPS
    BMP565_AVX2 static void mapAvx2(std::uint8_t* codes, std::uint32_t width, const PackOptions& o) {
        mapLoop(codes, width, o);
    }
#endif
    static MapBytes map(const PackOptions& options) {
        if (Rule::bytesAreCodes(options)) return nullptr;
#ifdef BMP565_AVX2_LOOPS
        if (runsAvx2()) return &mapAvx2;
#endif
        return &mapPortable;
    }
};

// A rule's kernel of rows laid out whole (laidRow), or null.
template <class Rule, class = void>
struct LaidRowOf {
    static BitRow of(PixelLayout) { return nullptr; }
};
template <class Rule>
struct LaidRowOf<Rule, std::void_t<decltype(Rule::laidRow(PixelLayout::rgb8))>> {
    static BitRow of(PixelLayout layout) { return Rule::laidRow(layout); }
};

// The bit of each code in the page row `y & 7` of `out`, a byte a column.
template <class Code>
void layOutPage(const Code* codes, std::uint32_t width, std::uint64_t y, std::uint8_t* out) {
    const unsigned bit = y & 7;
    for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(out[x] | (codes[x] & 1u) << bit);
}

// The code of the chroma key's colour, channels in the order asked for.
template <class Rule>
typename Rule::Code keyCodeOf(const PackOptions& options) {
    Pixel key{options.key[0], options.key[1], options.key[2], 255};
    if (Rule::kColour && options.channels == ChannelOrder::bgr) std::swap(key.red, key.blue);
    return Rule::code(key, options);
}

template <class Rule>
std::uint32_t keyValueOf(const PackOptions& options) {
    return keyCodeOf<Rule>(options);
}

// A format's rule made into a packer of whole rows: its loops chosen once,
// for the layout, the orders and the CPU.
template <class Rule>
class RulePacker : public RowPacker {
public:
    using Code = typename Rule::Code;
    using Loops = RuleLoops<Rule>;

    RulePacker(PixelLayout layout, std::uint32_t width, ByteOrder order, const PackOptions& options)
        : layout_(layout), width_(width), options_(options), codes_(width), key_(keyCodeOf<Rule>(options)),
          codesOf_(Loops::codes(layout, Rule::kColour && options.channels == ChannelOrder::bgr)),
          kernel_(KernelOf<Rule>::of(layout, options)), map_(KernelOf<Rule>::map(options)),
          laid_(options.keyed || options.monoLayout == MonoLayout::pages ? nullptr : LaidRowOf<Rule>::of(layout)),
          layOut_(Loops::lay(order, options.bitOrder)) {}

    const std::uint8_t* pack(const std::uint8_t* row, std::uint64_t y, std::uint8_t* out) override {
        if (laid_) {
            laid_(row, width_, options_, out);
            return out;
        }
        const bool pages = options_.monoLayout == MonoLayout::pages;
        if constexpr (Rule::kBits == 8) {
            // Byte codes in a row are the row itself.
            static_assert(sizeof(Code) == 1, "a rule of 8 bits has byte codes");
            if (!pages) {
                codesOfRow(row, out);
                return out;
            }
        }
        codesOfRow(row, codes_.data());
        if (pages) {
            layOutPage(codes_.data(), width_, y, out);
        } else {
            layOut_(codes_.data(), width_, out);
        }
        return out;
    }

private:
    // The codes of a row, by the rule's kernel where it has one, keyed.
    void codesOfRow(const std::uint8_t* row, Code* codes) {
        if constexpr (sizeof(Code) == 1) {
            if (kernel_) {
                kernel_(row, width_, codes);
                if (map_) map_(codes, width_, options_);
                if (options_.keyed) keyRow(row, codes);
                return;
            }
        }
        codesOf_(row, width_, options_, codes);
        if (options_.keyed) keyRow(row, codes);
    }

    // The key where the alpha is below 128; every other code that is the
    // key's moved to the nearest other one.
    void keyRow(const std::uint8_t* row, Code* codes) const {
        const Code nudged = Rule::nudged(key_);
        for (std::size_t x = 0; x < width_; ++x) {
            if (keyedAway(layout_, row, x)) codes[x] = key_;
            else if (codes[x] == key_) codes[x] = nudged;
        }
    }

    PixelLayout layout_;
    std::uint32_t width_;
    PackOptions options_;
    std::vector<Code> codes_;
    Code key_;
    typename Loops::Codes codesOf_;
    ByteRow kernel_;
    MapBytes map_;
    BitRow laid_;
    typename Loops::Lay layOut_;
};

template <class Rule>
std::unique_ptr<RowPacker> makeRulePacker(PixelLayout layout, std::uint32_t width, ByteOrder order,
                                          const PackOptions& options) {
    return std::make_unique<RulePacker<Rule>>(layout, width, order, options);
}

// A code of `bits` bits, the channel's top bits: what truncation keeps, and
// what the quantising step leaves a channel at (its code shifted back up).
constexpr unsigned topBits(std::uint8_t c, unsigned bits) { return c >> (8 - bits); }

// Green one level down, or up from its lowest: the nearest other code of a
// colour format, whose green has the finest levels or ties with another
// channel's, found at `shift` in the code with `bits` bits.
template <class Code>
constexpr Code greenNudged(Code code, unsigned shift, unsigned bits) {
    const unsigned mask = ((1u << bits) - 1) << shift;
    const unsigned green = (code & mask) >> shift;
    const unsigned moved = green > 0 ? green - 1 : 1;
    return static_cast<Code>((code & ~mask) | (moved << shift));
}

// A pixel's alpha, or its luma where the alpha is made of the luma.
inline std::uint8_t alphaOf(const Pixel& p, const PackOptions& options) {
    return options.alphaFromLuma ? lumaOf(p.red, p.green, p.blue) : p.alpha;
}

// Alpha alone of `Bits` bits (8, 4, 2 or 1): the alpha's top bits.
template <unsigned Bits>
struct AlphaRule {
    using Code = std::uint8_t;
    static constexpr unsigned kBits = Bits;
    static constexpr bool kColour = false;
    static constexpr bool kByteOrdered = false;
    static constexpr ByteOrder kOrder = ByteOrder::little;
    static Code code(const Pixel& p, const PackOptions& options) {
        return static_cast<Code>(topBits(alphaOf(p, options), Bits));
    }
    static Code nudged(Code c) { return c; }
    // Of the luma, whole rows at once.
    static ByteRow bytesRow(PixelLayout layout, const PackOptions& options) {
        return options.alphaFromLuma ? lumaRow(layout) : nullptr;
    }
    static bool bytesAreCodes(const PackOptions&) { return Bits == 8; }
    static Code fromByte(std::uint8_t luma, const PackOptions&) { return static_cast<Code>(topBits(luma, Bits)); }
};

// The words of an alpha format's comment.
template <unsigned Bits>
std::string alphaTitle(const PackOptions&) {
    return "A" + std::to_string(Bits) + " (alpha of " + std::to_string(Bits) + (Bits == 1 ? " bit)" : " bits)");
}

template <unsigned Bits>
std::string alphaRule(const PackOptions& options) {
    const std::string of = options.alphaFromLuma ? "its luma (77 R + 150 G + 29 B + 128) >> 8,\nas the alpha"
                                                 : "its alpha";
    if (Bits == 8) return "Each byte is " + of;
    return (Bits == 1 ? std::string("Each pixel is the top bit") : "Each pixel is the top " + std::to_string(Bits) + " bits") +
           " of " + of;
}

// The description of the format of alpha alone of `Bits` bits, named `name`.
template <unsigned Bits>
constexpr ColourFormat alphaFormat(const char* name) {
    return {name, Bits, 1, {0, 0, 0, 0, Bits}, false, false, BitmapKind::none, alphaTitle<Bits>, alphaRule<Bits>,
            makeRulePacker<AlphaRule<Bits>>, keyValueOf<AlphaRule<Bits>>};
}

}  // namespace bmp565
