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
//   static constexpr ByteOrder kOrder;         // of values above 8 bits, where --byte-order does not apply
//   static constexpr bool kByteOrdered;        // --byte-order orders its values' bytes
//   static Code code(const Pixel&, const PackOptions&);  // a pixel's code
//   static Code nudged(Code);                  // the nearest other code, for a chroma key
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colours/colour.h"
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

// The values of `width` pixels of `row`, two bytes each, low byte first,
// as bmp565 packs RGB565 ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3).
void packValues(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* values);

// The alpha of `width` pixels of `row`, one byte each (255 where the layout
// keeps none).
void takeAlpha(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* alpha);

// Whether the chroma key of `options` marks pixel x: its alpha is below 128.
bool keyedAway(PixelLayout layout, const std::uint8_t* row, std::size_t x);

// The codes of a row written as the rule lays them out.
template <class Rule>
void layOut(const typename Rule::Code* codes, std::uint32_t width, ByteOrder order, BitOrder bits, std::uint8_t* out) {
    constexpr unsigned kBits = Rule::kBits;
    if constexpr (kBits < 8) {
        constexpr unsigned perByte = 8 / kBits;
        const std::size_t bytes = (std::size_t{width} * kBits + 7) / 8;
        for (std::size_t i = 0; i < bytes; ++i) {
            unsigned byte = 0;
            const std::size_t first = i * perByte;
            const std::size_t count = std::min<std::size_t>(perByte, width - first);
            for (std::size_t j = 0; j < count; ++j) {
                const unsigned shift = bits == BitOrder::msb ? 8 - kBits * (j + 1) : kBits * j;
                byte |= unsigned{codes[first + j]} << shift;
            }
            out[i] = static_cast<std::uint8_t>(byte);
        }
    } else {
        constexpr unsigned kBytes = kBits / 8;
        const ByteOrder used = Rule::kByteOrdered ? order : Rule::kOrder;
        for (std::size_t x = 0; x < width; ++x, out += kBytes) {
            for (unsigned b = 0; b < kBytes; ++b) {
                const unsigned shift = used == ByteOrder::little ? 8 * b : 8 * (kBytes - 1 - b);
                out[b] = static_cast<std::uint8_t>(codes[x] >> shift);
            }
        }
    }
}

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

// A format's rule made into a packer of whole rows.
template <class Rule>
class RulePacker : public RowPacker {
public:
    using Code = typename Rule::Code;

    RulePacker(PixelLayout layout, std::uint32_t width, ByteOrder order, const PackOptions& options)
        : layout_(layout), width_(width), order_(order), options_(options), codes_(width), key_(keyCodeOf<Rule>(options)),
          codesOf_(chooseCodes(layout, Rule::kColour && options.channels == ChannelOrder::bgr)) {}

    const std::uint8_t* pack(const std::uint8_t* row, std::uint64_t y, std::uint8_t* out) override {
        const bool pages = options_.monoLayout == MonoLayout::pages;
        if constexpr (Rule::kBits == 8) {
            // Byte codes in a row are the row itself.
            static_assert(sizeof(Code) == 1, "a rule of 8 bits has byte codes");
            if (!pages) {
                codesOf_(row, width_, options_, out);
                if (options_.keyed) keyRow(row, out);
                return out;
            }
        }
        codesOf_(row, width_, options_, codes_.data());
        if (options_.keyed) keyRow(row, codes_.data());
        if (pages) {
            layOutPage(codes_.data(), width_, y, out);
        } else {
            layOut<Rule>(codes_.data(), width_, order_, options_.bitOrder, out);
        }
        return out;
    }

private:
    using Codes = void (*)(const std::uint8_t* row, std::uint32_t width, const PackOptions& options, Code* codes);

    template <PixelLayout L, bool Swap>
    static void codesOf(const std::uint8_t* row, std::uint32_t width, const PackOptions& options, Code* codes) {
        for (std::size_t x = 0; x < width; ++x) {
            Pixel p = pixelAt<L>(row, x);
            if constexpr (Swap) std::swap(p.red, p.blue);
            codes[x] = Rule::code(p, options);
        }
    }

    template <PixelLayout L>
    static Codes codesFor(bool swap) {
        return swap ? &codesOf<L, true> : &codesOf<L, false>;
    }

    static Codes chooseCodes(PixelLayout layout, bool swap) {
        switch (layout) {
        case PixelLayout::bgr8: return codesFor<PixelLayout::bgr8>(swap);
        case PixelLayout::bgrx8: return codesFor<PixelLayout::bgrx8>(swap);
        case PixelLayout::rgb8: return codesFor<PixelLayout::rgb8>(swap);
        case PixelLayout::rgba8: return codesFor<PixelLayout::rgba8>(swap);
        case PixelLayout::rgb565: break;
        }
        return codesFor<PixelLayout::rgb565>(swap);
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
    ByteOrder order_;
    PackOptions options_;
    std::vector<Code> codes_;
    Code key_;
    Codes codesOf_;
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
};

// The words of an alpha format's comment.
inline std::string alphaRuleWords(unsigned bits, const PackOptions& options) {
    const std::string of = options.alphaFromLuma ? "its luma (77 R + 150 G + 29 B + 128) >> 8,\nas the alpha"
                                                 : "its alpha";
    if (bits == 8) return "Each byte is " + of;
    return (bits == 1 ? std::string("Each pixel is the top bit") : "Each pixel is the top " + std::to_string(bits) + " bits") +
           " of " + of;
}

}  // namespace bmp565
