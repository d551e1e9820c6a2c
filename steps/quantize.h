// How a channel of n bits (1 to 8) is chosen from its 8-bit value v under
// each --quantize rule. A code k of n bits stands for the level
// k * 255 / (2^n - 1); a decoder shows it as the nearest integer of that,
// widenChannel(k, n) (picture/picture.h). step = 255 / (2^n - 1) is the
// distance between two levels.
//
//   truncate   k = v >> (8 - n), the top n bits.
//   round      the nearest level: k = (v * (2^n - 1) + 127) / 255.
//   ordered    the nearest level to v + ((B + 0.5) / 64 - 0.5) * step, ties
//              upward, where B = kBayer8[y mod 8][x mod 8]; in integers,
//              k = (128 * v * (2^n - 1) + 255 * (2B + 1)) / 32640. A value
//              that is exactly what a code shows (widenChannel of it) keeps
//              that code, so that a picture decoded from such codes keeps them.
//   diffusion  Floyd-Steinberg, x left to right on every row: the target t
//              is v plus the error carried to the pixel; k is round's level
//              of t held to 0..255; the error e = t - widenChannel(k, n)
//              goes 7/16 to the right, 3/16 below left, 5/16 below and the
//              rest below right, the first three each rounded to the nearest
//              integer, halves upward ((w * e + 8) >> 4, w = 7, 3, 5), the
//              fourth e less those three, so that the whole error is passed
//              on; a share that would fall outside the picture is dropped.
//
// Every value is left at its code shifted back up, k << (8 - n), so that a
// packer that keeps the top n bits gives exactly that code. The arithmetic
// is in integers alone: the result is the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/layout.h"
#include "steps/steps.h"

namespace bmp565 {

// The 8x8 Bayer matrix of the ordered rule, B[y mod 8][x mod 8].
extern const std::uint8_t kBayer8[8][8];

// The level of `bits` bits (1 to 8) nearest to c: (c * (2^bits - 1) + 127) / 255.
unsigned roundedCode(std::uint8_t c, unsigned bits);
// Whether c is exactly what a code of `bits` bits shows (widenChannel of it).
bool isExactLevel(std::uint8_t c, unsigned bits);

// One channel of a pixel: the offset of its byte in the pixel, and the bits
// it keeps (1 to 8).
struct PixelChannel {
    unsigned offset;
    unsigned bits;
};

// The channels of a pixel of `layout` (picture/layout.h) that quantising
// at `levels` chooses codes for: those of fewer than 8 bits that the layout
// holds; with grey levels, red standing for all three. None for a packed
// layout, whose values are chosen already.
std::vector<PixelChannel> quantizedChannels(const ChannelBits& levels, PixelLayout layout);

// Quantises up to four channels of rows of pixels, handed one at a time from
// the top row down: the ordered rule follows the row's place, diffusion
// carries each row's errors to the next. Memory: for diffusion, two rows of
// errors (8 bytes a pixel and channel), made once.
class RowQuantizer {
public:
    // Rows of `width` pixels, `stride` bytes a pixel, of which up to four
    // `channels` are quantised (none: the rows are left as they are). Throws std::bad_alloc where diffusion's row
    // of errors cannot be had.
    RowQuantizer(Quantize rule, std::uint32_t width, std::size_t stride, const std::vector<PixelChannel>& channels);

    // Quantises the next row in place.
    void quantize(std::uint8_t* row);
    // Quantises row `y` in place: under round and ordered any row, under
    // diffusion the row after the one quantised last, or the top row, which
    // starts again.
    void quantize(std::uint8_t* row, std::uint32_t y);

    struct Levels;  // a channel's tables, by its bits

private:
    Quantize rule_;
    std::uint32_t width_;
    std::size_t stride_;
    unsigned count_ = 0;
    PixelChannel channels_[4] = {};
    const Levels* levels_[4] = {};
    std::uint32_t y_ = 0;
    // Diffusion's two rows of errors, which take turns.
    std::vector<std::uint32_t> errors_;
};

// Quantises rows of pixels of `layout` at `levels`, as RowQuantizer: each
// channel of fewer than 8 bits; with grey levels, the luma (lumaOf), which
// red, green and blue are made first and which each takes the code chosen
// for, so that a packer that takes the luma finds the code again.
class LayoutQuantizer {
public:
    // Throws std::bad_alloc where diffusion's row of errors cannot be had.
    LayoutQuantizer(Quantize rule, std::uint32_t width, PixelLayout layout, const ChannelBits& levels);

    // Quantises row `y` in place, as RowQuantizer::quantize(row, y).
    void quantize(std::uint8_t* row, std::uint32_t y);

private:
    RowQuantizer quantizer_;
    LayoutChannels channels_;
    std::uint32_t width_;
    bool grey_;
};

}  // namespace bmp565
