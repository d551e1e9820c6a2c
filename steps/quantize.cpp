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
void roundPixel(std::index_sequence<C...>, std::uint8_t* pixel, const std::size_t* offset,
                const std::uint8_t* const* rounded) {
    ((pixel[offset[C]] = rounded[C][pixel[offset[C]]]), ...);
}

// Four pixels at a time: the loop's own instructions are most of a pixel's.
template <std::size_t... C>
void roundRow(std::index_sequence<C...> each, std::uint8_t* row, std::size_t stride, std::uint32_t width,
              const PixelChannel* channels, const Levels* const* levels) {
    const std::size_t offset[] = {channels[C].offset...};
    const std::uint8_t* const rounded[] = {levels[C]->rounded...};
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4, row += 4 * stride) {
        for (std::size_t k = 0; k < 4; ++k) roundPixel(each, row + k * stride, offset, rounded);
    }
    for (; x < width; ++x, row += stride) roundPixel(each, row, offset, rounded);
}

// The comparison is taken as a number, not a branch: in a picture of any
// detail it goes either way at random.
std::uint8_t orderedValue(const Levels& levels, std::uint8_t v, std::uint8_t threshold) {
    const unsigned above = levels.rest[v] >= threshold;
    return static_cast<std::uint8_t>(levels.below[v] + (levels.one & -above));
}

// The ordered rule's value of every 8-bit value in every cell of the matrix,
// cell by cell (y mod 8, then x mod 8), for a channel of `Bits` bits: made
// once, the first time a channel of that depth is quantised, so that a
// pixel costs a look-up a channel.
using OrderedCells = std::array<std::uint8_t, 64 * 256>;

template <unsigned Bits>
const OrderedCells& orderedCells() {
    static const OrderedCells cells = [] {
        OrderedCells made{};
        const Levels& levels = levelsFor(Bits);
        for (unsigned cell = 0; cell < 64; ++cell) {
            const std::uint8_t threshold = orderedThresholds()[cell / 8][cell % 8];
            for (unsigned v = 0; v < 256; ++v) {
                made[cell * 256 + v] = orderedValue(levels, static_cast<std::uint8_t>(v), threshold);
            }
        }
        return made;
    }();
    return cells;
}

const std::uint8_t* orderedCellsFor(unsigned bits) {
    switch (bits) {
    case 1: return orderedCells<1>().data();
    case 2: return orderedCells<2>().data();
    case 3: return orderedCells<3>().data();
    case 4: return orderedCells<4>().data();
    case 5: return orderedCells<5>().data();
    case 6: return orderedCells<6>().data();
    case 7: return orderedCells<7>().data();
    default: return orderedCells<8>().data();
    }
}

// The channels of one pixel in the cell `cell` of its row of the matrix.
template <std::size_t... C>
void orderPixel(std::index_sequence<C...>, std::uint8_t* pixel, std::size_t cell, const std::size_t* offset,
                const std::uint8_t* const* cells) {
    ((pixel[offset[C]] = cells[C][cell * 256 + pixel[offset[C]]]), ...);
}

// Eight pixels from one at a multiple of 8, each in the cell of its place.
template <std::size_t... K, typename Channels>
void orderEight(std::index_sequence<K...>, Channels each, std::uint8_t* row, std::size_t stride,
                const std::size_t* offset, const std::uint8_t* const* cells) {
    (orderPixel(each, row + K * stride, K, offset, cells), ...);
}

template <std::size_t... C>
void orderRow(std::index_sequence<C...> each, std::uint8_t* row, std::size_t stride, std::uint32_t width,
              std::uint32_t y, const PixelChannel* channels) {
    const std::size_t offset[] = {channels[C].offset...};
    const std::uint8_t* const cells[] = {orderedCellsFor(channels[C].bits) + std::size_t{y % 8} * 8 * 256 ...};
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8, row += 8 * stride) {
        orderEight(std::make_index_sequence<8>(), each, row, stride, offset, cells);
    }
    for (; x < width; ++x, row += stride) orderPixel(each, row, x % 8, offset, cells);
}

// Floyd-Steinberg along a row, for one channel. The errors of two rows
// take turns: those the row above left for this one are read, and this
// row's for the next are made in the other. The shares below a pixel are
// added up as the row goes, so that each error of the next row is stored
// once, when its last share is known: that of the pixel below left of it,
// which is this one.
//
// No error grows without bound: a target inside 0..255 leaves an error of at
// most half a step plus a half (128 at 1 bit), one outside leaves at most what
// was carried to it, and what is carried is at most the largest earlier
// error plus 3 (the rounding of four shares). Over the 2^28 pixels that a
// picture may have (kPictureLimit), errors stay below 2^30 and are held in
// 32 bits; the shares are worked out in 64. (On noise, checkerboards and
// pictures near black and white, no error went past one step.)

// What a target gives: the value it leaves and the four shares of its error.
struct Diffused {
    std::int64_t toRight, toBelowLeft, toBelow, toBelowRight;
    std::uint8_t value;
};

Diffused diffusedOf(const Levels& levels, std::int64_t target) {
    const std::int64_t nearest = std::clamp<std::int64_t>(target, 0, 255);
    const std::int64_t error = target - levels.shown[nearest];
    Diffused made{(7 * error + 8) >> 4, (3 * error + 8) >> 4, (5 * error + 8) >> 4, 0, levels.rounded[nearest]};
    made.toBelowRight = error - made.toRight - made.toBelowLeft - made.toBelow;
    return made;
}

// The errors of the next row are held as unsigned 32-bit numbers with
// kErrorBias (2^31) added, so that the two errors below a pixel that are
// still taking shares can be kept as the two halves of one 64-bit number
// and given their shares with one addition (ErrorsBelow).
constexpr std::uint32_t kErrorBias = 0x80000000u;

// A pair of shares, toBelowLeft and toBelow, as ErrorsBelow adds them:
// toBelow * 2^32 + toBelowLeft.
std::uint64_t belowPairOf(std::int64_t toBelowLeft, std::int64_t toBelow) {
    return static_cast<std::uint64_t>(toBelow * (std::int64_t{1} << 32) + toBelowLeft);
}

// A share below right, as ErrorsBelow::moveOn takes it: biased, in the high half.
std::uint64_t belowRightOf(std::int64_t toBelowRight) {
    return static_cast<std::uint64_t>(toBelowRight + std::int64_t{kErrorBias}) << 32;
}

// The error of the pixel below left of the one being quantised in the low
// half, that of the pixel below it in the high half, each biased. Adding a
// pair of shares adds each to its half, with no carry between them, as
// long as each error stays within 2^31 of 0, which errors below 2^30 do.
struct ErrorsBelow {
    std::uint64_t halves = std::uint64_t{kErrorBias} << 32 | kErrorBias;

    // The pair of shares added, the error below left is whole.
    std::uint32_t takeShares(std::uint64_t pair) {
        halves += pair;
        return static_cast<std::uint32_t>(halves);
    }
    // On to the next pixel: the error below becomes the one below left, the
    // share below right the first of the one below.
    void moveOn(std::uint64_t belowRight) { halves = (halves >> 32) + belowRight; }
    std::uint32_t belowLeft() const { return static_cast<std::uint32_t>(halves); }
};

// diffusedOf of every target from -kNearTargets to 255 + kNearTargets, for a
// channel of `Bits` bits, made once, the first time a channel of that depth
// is diffused, so that a pixel costs a look-up a channel. The targets lie
// within about a step of 0..255: from 3 bits on (a step of 36 or less) they
// are all in the table; at 1 and 2 bits any further out are worked out.
constexpr std::int64_t kNearTargets = 64;
constexpr std::uint32_t kTableTargets = 256 + 2 * kNearTargets;

// The shares below as ErrorsBelow takes them, the share to the right and
// the value, by the target's place in the table: at these targets an error
// is at most kNearTargets. Each in an array of its own, so that an entry is
// a scaled index away; with the tables of the channel's depth, for the
// targets further out.
struct DiffusedTargets {
    std::array<std::uint64_t, kTableTargets> belowPair;
    std::array<std::uint64_t, kTableTargets> belowRight;
    std::array<std::uint32_t, kTableTargets> toRight;
    std::array<std::uint8_t, kTableTargets> value;
    const Levels* levels;
};

template <unsigned Bits>
const DiffusedTargets& diffusedTargets() {
    static const DiffusedTargets targets = [] {
        DiffusedTargets made{};
        made.levels = &levelsFor(Bits);
        for (std::size_t i = 0; i < kTableTargets; ++i) {
            const Diffused d = diffusedOf(*made.levels, static_cast<std::int64_t>(i) - kNearTargets);
            made.belowPair[i] = belowPairOf(d.toBelowLeft, d.toBelow);
            made.belowRight[i] = belowRightOf(d.toBelowRight);
            made.toRight[i] = static_cast<std::uint32_t>(d.toRight);
            made.value[i] = d.value;
        }
        return made;
    }();
    return targets;
}

const DiffusedTargets* diffusedTargetsFor(unsigned bits) {
    switch (bits) {
    case 1: return &diffusedTargets<1>();
    case 2: return &diffusedTargets<2>();
    case 3: return &diffusedTargets<3>();
    case 4: return &diffusedTargets<4>();
    case 5: return &diffusedTargets<5>();
    case 6: return &diffusedTargets<6>();
    case 7: return &diffusedTargets<7>();
    default: return &diffusedTargets<8>();
    }
}

// What a target outside the table gives, as the table gives it. Out of
// the loop of a row, which keeps its registers for the errors.
struct FarDiffused {
    std::uint64_t belowPair, belowRight;
    std::uint32_t right;
    std::uint8_t value;
};

#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
FarDiffused farDiffusedOf(const Levels& levels, std::int32_t target) {
    const Diffused d = diffusedOf(levels, target);
    return {belowPairOf(d.toBelowLeft, d.toBelow), belowRightOf(d.toBelowRight), static_cast<std::uint32_t>(d.toRight),
            d.value};
}

struct DiffusedChannel {
    const DiffusedTargets* near;
    std::uint32_t right = 0;  // the share of the pixel to the left
    ErrorsBelow below;

    // The channel's `value` in a pixel, given `fromAbove`, the errors
    // carried to it from the row above (biased); `belowLeftOut` is where the
    // error of the pixel below left of it in the next row goes, which has
    // all its shares once this one has given its own. The sums are taken
    // modulo 2^32, the bias with them. The share of the pixel to the left,
    // which each pixel waits for, is added last.
    void quantize(std::uint8_t& value, std::uint32_t fromAbove, std::uint32_t* belowLeftOut) {
        const std::uint32_t index = value + fromAbove + (static_cast<std::uint32_t>(kNearTargets) - kErrorBias) + right;
        if (index < kTableTargets) {
            *belowLeftOut = below.takeShares(near->belowPair[index]);
            below.moveOn(near->belowRight[index]);
            value = near->value[index];
            right = near->toRight[index];
        } else {
            const auto target = static_cast<std::int32_t>(index - static_cast<std::uint32_t>(kNearTargets));
            const FarDiffused far = farDiffusedOf(*near->levels, target);
            *belowLeftOut = below.takeShares(far.belowPair);
            below.moveOn(far.belowRight);
            value = far.value;
            right = far.right;
        }
    }
};

// The rows of errors hold each pixel's channels together, after a pixel of
// room on the left and before one on the right for the shares that fall
// outside, which are never read. Where the channels are the pixel's first
// bytes in order (`Packed`), their places are constants, which leaves the
// loop enough registers for its errors.
template <bool Packed, std::size_t... C>
void diffuseChannels(std::index_sequence<C...>, std::uint8_t* row, std::size_t stride, std::uint32_t width,
                     const PixelChannel* channels, const std::uint32_t* above, std::uint32_t* next) {
    constexpr std::size_t count = sizeof...(C);
    const std::size_t offset[] = {(Packed ? C : channels[C].offset)...};
    DiffusedChannel state[count] = {{diffusedTargetsFor(channels[C].bits), 0, ErrorsBelow{}}...};
    for (std::uint32_t x = 0; x < width; ++x, row += stride) {
        const std::size_t here = count * (std::size_t{x} + 1);
        (state[C].quantize(row[offset[C]], above[here + C], next + here - count + C), ...);
    }
    // The last pixel's error below; that below right of it falls outside.
    const std::size_t last = count * std::size_t{width};
    ((next[last + C] = state[C].below.belowLeft()), ...);
}

template <std::size_t... C>
void diffuseRow(std::index_sequence<C...> each, std::uint8_t* row, std::size_t stride, std::uint32_t width,
                const PixelChannel* channels, const std::uint32_t* above, std::uint32_t* next) {
    if (((channels[C].offset == C) && ...)) {
        diffuseChannels<true>(each, row, stride, width, channels, above, next);
    } else {
        diffuseChannels<false>(each, row, stride, width, channels, above, next);
    }
}

template <std::size_t Count>
void quantizeRow(Quantize rule, std::uint8_t* row, std::size_t stride, std::uint32_t width, std::uint32_t y,
                 const PixelChannel* channels, const Levels* const* levels, const std::uint32_t* above,
                 std::uint32_t* next) {
    const auto each = std::make_index_sequence<Count>();
    switch (rule) {
    case Quantize::truncate: break;  // the packer keeps the top bits
    case Quantize::round: roundRow(each, row, stride, width, channels, levels); break;
    case Quantize::ordered: orderRow(each, row, stride, width, y, channels); break;
    case Quantize::diffusion: diffuseRow(each, row, stride, width, channels, above, next); break;
    }
}

}  // namespace

RowQuantizer::RowQuantizer(Quantize rule, std::uint32_t width, std::size_t stride,
                           const std::vector<PixelChannel>& channels)
    : rule_(rule), width_(width), stride_(stride) {
    // Each channel is quantised on its own, so that their order is free:
    // that of their places in the pixel.
    std::vector<PixelChannel> ordered = channels;
    std::sort(ordered.begin(), ordered.end(),
              [](const PixelChannel& a, const PixelChannel& b) { return a.offset < b.offset; });
    for (const PixelChannel& channel : ordered) {
        channels_[count_] = channel;
        levels_[count_++] = &levelsFor(channel.bits);
    }
    if (rule == Quantize::diffusion) errors_.assign(2 * count_ * (std::size_t{width} + 2), kErrorBias);
}

std::vector<PixelChannel> quantizedChannels(const ChannelBits& levels, PixelLayout layout) {
    const LayoutChannels c = channelsOf(layout);
    std::vector<PixelChannel> channels;
    const auto add = [&](int offset, unsigned bits) {
        if (offset >= 0 && bits != 0 && bits < 8) channels.push_back({static_cast<unsigned>(offset), bits});
    };
    if (levels.grey != 0) {
        add(c.red, levels.grey);
    } else {
        add(c.red, levels.red);
        add(c.green, levels.green);
        add(c.blue, levels.blue);
    }
    add(c.alpha, levels.alpha);
    return channels;
}

bool quantizes(const ChannelBits& levels) { return !quantizedChannels(levels, PixelLayout::rgba8).empty(); }

void RowQuantizer::quantize(std::uint8_t* row, std::uint32_t y) {
    // The top row again: no error is carried to it.
    if (y == 0 && y_ != 0) std::fill(errors_.begin(), errors_.begin() + errors_.size() / 2, kErrorBias);
    y_ = y;
    quantize(row);
}

void RowQuantizer::quantize(std::uint8_t* row) {
    // Diffusion's rows of errors take turns; the other rules have none.
    std::uint32_t *above = errors_.data(), *next = errors_.data();
    if (!errors_.empty()) (y_ % 2 ? above : next) += errors_.size() / 2;
    const auto rowOf = [&](auto count) {
        quantizeRow<decltype(count)::value>(rule_, row, stride_, width_, y_, channels_, levels_, above, next);
    };
    switch (count_) {
    case 0: break;  // no channel of fewer than 8 bits
    case 1: rowOf(std::integral_constant<std::size_t, 1>()); break;
    case 2: rowOf(std::integral_constant<std::size_t, 2>()); break;
    case 3: rowOf(std::integral_constant<std::size_t, 3>()); break;
    default: rowOf(std::integral_constant<std::size_t, 4>()); break;
    }
    ++y_;
}

LayoutQuantizer::LayoutQuantizer(Quantize rule, std::uint32_t width, PixelLayout layout, const ChannelBits& levels)
    : quantizer_(rule, width, bytesPerPixel(layout), quantizedChannels(levels, layout)),
      channels_(channelsOf(layout)),
      width_(width),
      grey_(levels.grey != 0 && !channels_.packed) {}

void LayoutQuantizer::quantize(std::uint8_t* row, std::uint32_t y) {
    std::uint8_t* const end = row + std::size_t{channels_.bytes} * width_;
    const int red = channels_.red, green = channels_.green, blue = channels_.blue;
    if (grey_) {
        for (std::uint8_t* p = row; p != end; p += channels_.bytes) p[red] = lumaOf(p[red], p[green], p[blue]);
    }
    quantizer_.quantize(row, y);
    // A grey pixel's luma is its grey: the packer finds the code again.
    if (grey_) {
        for (std::uint8_t* p = row; p != end; p += channels_.bytes) p[green] = p[blue] = p[red];
    }
}

void quantizePicture(Picture& picture, Quantize rule, const ChannelBits& levels) {
    if (rule == Quantize::truncate || !quantizes(levels)) return;
    // Alpha is left as it is where the levels keep it whole.
    LayoutQuantizer quantizer(rule, picture.width, PixelLayout::rgba8, levels);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        quantizer.quantize(&picture.rgba[4 * static_cast<std::size_t>(y) * picture.width], y);
    }
}

}  // namespace bmp565
