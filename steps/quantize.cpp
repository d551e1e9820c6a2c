#include "steps/quantize.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "picture/picture.h"

namespace bmp565 {

const std::uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

unsigned roundedCode(std::uint8_t c, unsigned bits) {
    const unsigned top = (1u << bits) - 1;
    return (c * top + 127) / 255;
}

bool isExactLevel(std::uint8_t c, unsigned bits) { return widenChannel(roundedCode(c, bits), bits) == c; }

// What each rule needs of a channel of some bits, for every 8-bit value, so
// that no pixel costs a division.
struct RowQuantizer::Levels {
    std::uint8_t rounded[256];  // round and diffusion: the nearest code, shifted up
    std::uint8_t shown[256];    // diffusion: what the nearest code shows
    // ordered: v * (2^n - 1) / 255 = below + rest / 255, below shifted up;
    // the code is below, or the one above where rest reaches the cell's
    // threshold. A value exactly as a code shows has that code as below
    // and rest 0, under every threshold.
    std::uint8_t below[256];
    std::uint8_t rest[256];
    std::uint8_t one;  // a code of 1, shifted up
};

namespace {

// Error shares are taken as (w * e + 8) >> 4, which rounds to the nearest
// sixteenth, halves upward, only where >> on a negative number shifts in its
// sign, as it does on every compiler this builds with.
static_assert((std::int64_t{-24} >> 4) == -2, "a right shift of a negative number rounds down");

using Levels = RowQuantizer::Levels;

Levels levelsOf(unsigned bits) {
    Levels levels{};
    const unsigned top = (1u << bits) - 1, shift = 8 - bits;
    levels.one = static_cast<std::uint8_t>(1u << shift);
    for (unsigned v = 0; v < 256; ++v) {
        const auto c = static_cast<std::uint8_t>(v);
        const unsigned nearest = roundedCode(c, bits);
        levels.rounded[v] = static_cast<std::uint8_t>(nearest << shift);
        levels.shown[v] = widenChannel(nearest, bits);
        const bool exact = isExactLevel(c, bits);
        levels.below[v] = static_cast<std::uint8_t>((exact ? nearest : v * top / 255) << shift);
        levels.rest[v] = static_cast<std::uint8_t>(exact ? 0 : v * top % 255);
    }
    return levels;
}

const Levels& levelsFor(unsigned bits) {
    static const std::array<Levels, 8> all = [] {
        std::array<Levels, 8> made{};
        for (unsigned bits = 1; bits <= 8; ++bits) made[bits - 1] = levelsOf(bits);
        return made;
    }();
    return all[bits - 1];
}

// The ordered rule's code is below + 1 where
//     rest / 255 + (2B + 1) / 128 >= 1,  that is  128 * rest >= 255 * (127 - 2B),
// and 255 * (127 - 2B) is odd: rest at least this threshold. Each is at
// least 2 and at most 254.
using Thresholds = std::array<std::array<std::uint8_t, 8>, 8>;

const Thresholds& orderedThresholds() {
    static const Thresholds thresholds = [] {
        Thresholds made{};
        for (unsigned y = 0; y < 8; ++y) {
            for (unsigned x = 0; x < 8; ++x) {
                made[y][x] = static_cast<std::uint8_t>((255 * (127 - 2 * kBayer8[y][x]) + 127) / 128);
            }
        }
        return made;
    }();
    return thresholds;
}

// Each rule runs over all the channels of a pixel in its turn, the channels'
// places and tables copied out of the quantizer into the loop, where a byte
// stored into the row cannot be taken to change them.
template <std::size_t... C>
void roundRow(std::index_sequence<C...>, std::uint8_t* row, std::size_t stride, std::uint32_t width,
              const PixelChannel* channels, const Levels* const* levels) {
    const std::size_t offset[] = {channels[C].offset...};
    const std::uint8_t* const rounded[] = {levels[C]->rounded...};
    for (std::uint32_t x = 0; x < width; ++x, row += stride) ((row[offset[C]] = rounded[C][row[offset[C]]]), ...);
}

// The comparison is taken as a number, not a branch: in a picture of any
// detail it goes either way at random.
std::uint8_t orderedValue(const Levels& levels, std::uint8_t v, std::uint8_t threshold) {
    const unsigned above = levels.rest[v] >= threshold;
    return static_cast<std::uint8_t>(levels.below[v] + (levels.one & -above));
}

template <std::size_t... C>
void orderRow(std::index_sequence<C...>, std::uint8_t* row, std::size_t stride, std::uint32_t width,
              std::uint32_t y, const PixelChannel* channels, const Levels* const* levels) {
    const std::array<std::uint8_t, 8> thresholds = orderedThresholds()[y % 8];
    const std::size_t offset[] = {channels[C].offset...};
    const Levels* const tables[] = {levels[C]...};
    for (std::uint32_t x = 0; x < width; ++x, row += stride) {
        const std::uint8_t threshold = thresholds[x % 8];
        ((row[offset[C]] = orderedValue(*tables[C], row[offset[C]], threshold)), ...);
    }
}

// Floyd-Steinberg along a row, for one channel. The errors of two rows
// take turns: those the row above left for this one are read, and this
// row's for the next are made in the other, which each pixel starts with
// its share below right, so that nothing is cleared.
//
// No error grows without bound: a target inside 0..255 leaves an error of at
// most half a step plus a half (128 at 1 bit), one outside leaves at most what
// was carried to it, and what is carried is at most the largest earlier
// error plus 3 (the rounding of four shares). Over the 2^28 pixels that a
// picture may have (kPictureLimit), errors stay below 2^30 and are held in
// 32 bits; the shares are worked out in 64. (On noise, checkerboards and
// pictures near black and white, no error went past one step.)
template <std::size_t Count>
struct DiffusedChannel {
    std::size_t offset;
    const Levels* levels;
    std::int64_t right = 0;  // the share of the pixel to the left

    // The channel of `pixel`, given `fromAbove`, the errors carried to it
    // from the row above; `next` is the pixel below it in the next row's
    // errors, where the pixel below left has all its shares once this one
    // has given its own.
    void quantize(std::uint8_t* pixel, std::int64_t fromAbove, std::int32_t* next) {
        std::uint8_t& value = pixel[offset];
        const std::int64_t target = value + fromAbove + right;
        const std::int64_t nearest = std::clamp<std::int64_t>(target, 0, 255);
        value = levels->rounded[nearest];
        const std::int64_t error = target - levels->shown[nearest];
        const std::int64_t toRight = (7 * error + 8) >> 4, toBelowLeft = (3 * error + 8) >> 4,
                           toBelow = (5 * error + 8) >> 4;
        std::int32_t& belowLeft = next[-static_cast<std::ptrdiff_t>(Count)];
        belowLeft = static_cast<std::int32_t>(belowLeft + toBelowLeft);
        next[0] = static_cast<std::int32_t>(next[0] + toBelow);
        next[Count] = static_cast<std::int32_t>(error - toRight - toBelowLeft - toBelow);
        right = toRight;
    }
};

// The rows of errors hold each pixel's channels together, after a pixel of
// room on the left and before one on the right for the shares that fall
// outside.
template <std::size_t... C>
void diffuseRow(std::index_sequence<C...>, std::uint8_t* row, std::size_t stride, std::uint32_t width,
                const PixelChannel* channels, const Levels* const* levels, const std::int32_t* above,
                std::int32_t* next) {
    constexpr std::size_t count = sizeof...(C);
    DiffusedChannel<count> state[count] = {{channels[C].offset, levels[C]}...};
    std::fill(next, next + 2 * count, 0);  // the room on the left, and the first pixel
    for (std::uint32_t x = 0; x < width; ++x, row += stride) {
        const std::size_t here = count * (std::size_t{x} + 1);
        (state[C].quantize(row, above[here + C], next + here + C), ...);
    }
}

template <std::size_t Count>
void quantizeRow(Quantize rule, std::uint8_t* row, std::size_t stride, std::uint32_t width, std::uint32_t y,
                 const PixelChannel* channels, const Levels* const* levels, const std::int32_t* above,
                 std::int32_t* next) {
    const auto each = std::make_index_sequence<Count>();
    switch (rule) {
    case Quantize::truncate: break;  // the packer keeps the top bits
    case Quantize::round: roundRow(each, row, stride, width, channels, levels); break;
    case Quantize::ordered: orderRow(each, row, stride, width, y, channels, levels); break;
    case Quantize::diffusion: diffuseRow(each, row, stride, width, channels, levels, above, next); break;
    }
}

}  // namespace

RowQuantizer::RowQuantizer(Quantize rule, std::uint32_t width, std::size_t stride,
                           const std::vector<PixelChannel>& channels)
    : rule_(rule), width_(width), stride_(stride) {
    for (const PixelChannel& channel : channels) {
        channels_[count_] = channel;
        levels_[count_++] = &levelsFor(channel.bits);
    }
    if (rule == Quantize::diffusion) errors_.assign(2 * count_ * (std::size_t{width} + 2), 0);
}

void RowQuantizer::quantize(std::uint8_t* row) {
    // Diffusion's rows of errors take turns; the other rules have none.
    std::int32_t *above = errors_.data(), *next = errors_.data();
    if (!errors_.empty()) (y_ % 2 ? above : next) += errors_.size() / 2;
    const auto rowOf = [&](auto count) {
        quantizeRow<decltype(count)::value>(rule_, row, stride_, width_, y_, channels_, levels_, above, next);
    };
    switch (count_) {
    case 1: rowOf(std::integral_constant<std::size_t, 1>()); break;
    case 2: rowOf(std::integral_constant<std::size_t, 2>()); break;
    case 3: rowOf(std::integral_constant<std::size_t, 3>()); break;
    default: rowOf(std::integral_constant<std::size_t, 4>()); break;
    }
    ++y_;
}

namespace {

// The channels of an RGBA pixel that quantising at `levels` chooses codes
// for: those of fewer than 8 bits; with grey, red standing for all three.
std::vector<PixelChannel> quantizedChannels(const ChannelBits& levels) {
    std::vector<PixelChannel> channels;
    const auto add = [&](unsigned offset, unsigned bits) {
        if (bits != 0 && bits < 8) channels.push_back({offset, bits});
    };
    if (levels.grey != 0) {
        add(0, levels.grey);
    } else {
        add(0, levels.red);
        add(1, levels.green);
        add(2, levels.blue);
    }
    add(3, levels.alpha);
    return channels;
}

}  // namespace

bool quantizes(const ChannelBits& levels) { return !quantizedChannels(levels).empty(); }

void quantizePicture(Picture& picture, Quantize rule, const ChannelBits& levels) {
    const std::vector<PixelChannel> channels = quantizedChannels(levels);
    if (rule == Quantize::truncate || channels.empty()) return;
    const bool grey = levels.grey != 0;
    RowQuantizer quantizer(rule, picture.width, 4, channels);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* row = &picture.rgba[4 * static_cast<std::size_t>(y) * picture.width];
        std::uint8_t* const end = row + 4 * std::size_t{picture.width};
        if (grey) {
            for (std::uint8_t* p = row; p != end; p += 4) p[0] = lumaOf(p[0], p[1], p[2]);
        }
        quantizer.quantize(row);
        // A grey pixel's luma is its grey: the packer finds the code again.
        if (grey) {
            for (std::uint8_t* p = row; p != end; p += 4) p[1] = p[2] = p[0];
        }
    }
}

}  // namespace bmp565
