#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "steps/quantize.h"
#include "steps/steps.h"

namespace bmp565 {
namespace {

// ---- what the tests take as given --------------------------------------------

// The level a code of `bits` bits stands for, and the code whose level is
// nearest to c, ties upward: worked out with real numbers, by searching.
double realLevel(unsigned code, unsigned bits) { return code * 255.0 / ((1u << bits) - 1); }

unsigned nearestCode(double c, unsigned bits) {
    unsigned best = 0;
    for (unsigned k = 1; k < (1u << bits); ++k) {
        if (std::fabs(realLevel(k, bits) - c) <= std::fabs(realLevel(best, bits) - c)) best = k;
    }
    return best;
}

bool exactLevel(int c, unsigned bits) { return widenChannel(nearestCode(c, bits), bits) == c; }

// The Bayer matrix from its recursive definition: each doubling puts
// 4M, 4M + 2, 4M + 3 and 4M + 1 at the top left, top right, bottom left
// and bottom right.
int recursiveBayer(unsigned x, unsigned y, unsigned size = 8) {
    if (size == 1) return 0;
    const unsigned half = size / 2;
    const int quadrant[2][2] = {{0, 2}, {3, 1}};
    return 4 * recursiveBayer(x % half, y % half, half) + quadrant[y / half][x / half];
}

// A picture of one channel, rows top-down.
struct Channel {
    std::uint32_t width, height;
    std::vector<std::uint8_t> values;
    int at(std::uint32_t x, std::uint32_t y) const { return values[std::size_t{y} * width + x]; }
};

Channel randomChannel(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 gen(seed);
    Channel channel{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
    // Half the pictures lean to the ends, where targets leave 0..255.
    for (auto& v : channel.values) {
        const unsigned r = gen();
        v = static_cast<std::uint8_t>(seed % 2 && r % 3 == 0 ? (r >> 8) % 2 * 255 : r >> 8);
    }
    return channel;
}

// The codes that the quantizer leaves, row by row; each value must be its
// code shifted up, so that the packer's top bits are that code.
std::vector<unsigned> quantized(Quantize rule, unsigned bits, Channel channel) {
    RowQuantizer quantizer(rule, channel.width, 1, {{0, bits}});
    for (std::uint32_t y = 0; y < channel.height; ++y) {
        quantizer.quantize(&channel.values[std::size_t{y} * channel.width]);
    }
    std::vector<unsigned> codes(channel.values.size());
    unsigned lowBits = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        lowBits |= channel.values[i] & ((1u << (8 - bits)) - 1);
        codes[i] = channel.values[i] >> (8 - bits);
    }
    EXPECT_EQ(lowBits, 0u) << "values not shifted up";
    return codes;
}

// ---- round and truncate ---------------------------------------------------------

TEST(Quantize, RoundIsTheNearestLevelAtEveryDepth) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        Channel all{256, 1, std::vector<std::uint8_t>(256)};
        for (int c = 0; c < 256; ++c) all.values[c] = static_cast<std::uint8_t>(c);
        const std::vector<unsigned> codes = quantized(Quantize::round, bits, all);
        for (int c = 0; c < 256; ++c) {
            ASSERT_EQ(roundedCode(static_cast<std::uint8_t>(c), bits), nearestCode(c, bits)) << bits << " " << c;
            ASSERT_EQ(codes[c], nearestCode(c, bits)) << bits << " " << c;
        }
    }
}

TEST(Quantize, TruncateLeavesTheTopBitsToThePacker) {
    const Channel channel = randomChannel(13, 3, 2);
    Channel copy = channel;
    RowQuantizer quantizer(Quantize::truncate, copy.width, 1, {{0, 5}});
    for (std::uint32_t y = 0; y < copy.height; ++y) quantizer.quantize(&copy.values[std::size_t{y} * copy.width]);
    EXPECT_EQ(copy.values, channel.values);
}

TEST(Quantize, ExactLevelsAreWhatAWidenedCodeShows) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        for (unsigned k = 0; k < (1u << bits); ++k) EXPECT_TRUE(isExactLevel(widenChannel(k, bits), bits));
        int exact = 0;
        for (int v = 0; v < 256; ++v) exact += isExactLevel(static_cast<std::uint8_t>(v), bits);
        EXPECT_EQ(exact, 1 << bits);
    }
}

// ---- ordered ------------------------------------------------------------------------

TEST(Quantize, TheBayerMatrixIsTheRecursiveOne) {
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(kBayer8[y][x], recursiveBayer(x, y)) << x << " " << y;
    }
}

// The rule in real numbers: the level nearest to v + ((B + 0.5) / 64 - 0.5)
// * step, ties upward, unless v is exactly what a code shows.
unsigned orderedOracle(int v, unsigned bits, unsigned x, unsigned y) {
    if (exactLevel(v, bits)) return nearestCode(v, bits);
    const double step = 255.0 / ((1u << bits) - 1);
    return nearestCode(v + ((recursiveBayer(x % 8, y % 8) + 0.5) / 64 - 0.5) * step, bits);
}

TEST(Quantize, OrderedIsTheNearestLevelToTheValueMovedByTheMatrix) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        const Channel source = randomChannel(19, 11, bits);
        const std::vector<unsigned> codes = quantized(Quantize::ordered, bits, source);
        for (std::uint32_t y = 0; y < source.height; ++y) {
            for (std::uint32_t x = 0; x < source.width; ++x) {
                ASSERT_EQ(codes[std::size_t{y} * source.width + x], orderedOracle(source.at(x, y), bits, x, y))
                    << bits << " bits at " << x << " " << y;
            }
        }
    }
}

// k = (128 * v * (2^n - 1) + 255 * (2B + 1)) / 32640, by hand. The cells
// are B = 0 32 / 48 16, and (2^n - 1) = 31:
//   (0, 0)  97, B  0:  384896 +   255 = 385151, / 32640 = 11.80 -> 11
//   (1, 0) 153, B 32:  607104 + 16575 = 623679             19.11 -> 19
//   (0, 1)   2, B 48:    7936 + 24735 =  32671              1.0009 -> 1
//   (1, 1)  61, B 16:  242048 +  8415 = 250463              7.67 -> 7
// In real numbers (0, 1) is 2 + (97/128 - 0.5) * 255/31 = 4.121, just above
// the middle of 0 and 8.226 (4.113): taken as 256/32 = 8, the step would
// give 4.063 and the code 0.
TEST(Quantize, OrderedByHandTwoByTwo) {
    EXPECT_EQ(quantized(Quantize::ordered, 5, {2, 2, {97, 153, 2, 61}}), (std::vector<unsigned>{11, 19, 1, 7}));
}

// Three bits, (2^n - 1) = 7, so k = (896 v + 255 (2B + 1)) / 32640; the
// cells are the matrix's first three rows, 0 32 8 40 / 48 16 56 24 / 12 44 4 36.
//   row 0:  36 is what code 1 shows ((255 + 3) / 7): 1, where the rule alone
//           gives (32256 + 255) / 32640 = 0.996 -> 0;  146 is code 4's: 4;
//           30, B 8: (26880 + 4335) = 31215 -> 0;  50, B 40: 65455 -> 2.005 -> 2
//   row 1:  30, B 48: 51615 -> 1;  240, B 16: 223455 -> 6;  120, B 56: 136335 -> 4;
//           160, B 24: 155855 -> 4
//   row 2:  130, B 12: 122855 -> 3;  230, B 44: 228775 -> 7.009 -> 7;
//           220, B 4: 199415 -> 6;  190, B 36: 188855 -> 5
TEST(Quantize, OrderedByHandFourByThree) {
    const Channel channel{4, 3, {36, 146, 30, 50, 30, 240, 120, 160, 130, 230, 220, 190}};
    EXPECT_EQ(quantized(Quantize::ordered, 3, channel), (std::vector<unsigned>{1, 4, 0, 2, 1, 6, 4, 4, 3, 7, 6, 5}));
}

// ---- diffusion ----------------------------------------------------------------------

// Floyd-Steinberg over a whole grid of carried errors, each share rounded
// with floor(w * e / 16 + 1/2) and the fourth the rest: an independent
// reading of the rule.
// `farthest`, where given, is set to how far the targets went outside 0..255.
std::vector<unsigned> diffusionOracle(const Channel& source, unsigned bits, long* farthest = nullptr) {
    const long w = source.width, h = source.height;
    std::vector<long> carried(static_cast<std::size_t>(w * h), 0);
    std::vector<unsigned> codes(carried.size());
    const auto give = [&](long x, long y, long share) {
        if (x >= 0 && x < w && y < h) carried[static_cast<std::size_t>(y * w + x)] += share;
    };
    const auto share = [](long weight, long error) {
        return static_cast<long>(std::floor(weight * error / 16.0 + 0.5));
    };
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            const long target = source.values[i] + carried[i];
            if (farthest) *farthest = std::max({*farthest, -target, target - 255});
            codes[i] = nearestCode(static_cast<double>(std::clamp(target, 0L, 255L)), bits);
            const long error = target - widenChannel(codes[i], bits);
            const long right = share(7, error), belowLeft = share(3, error), below = share(5, error);
            give(x + 1, y, right);
            give(x - 1, y + 1, belowLeft);
            give(x, y + 1, below);
            give(x + 1, y + 1, error - right - belowLeft - below);
        }
    }
    return codes;
}

TEST(Quantize, DiffusionPassesOnTheWholeError) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        for (const std::uint32_t width : {1u, 2u, 23u}) {
            for (const std::uint32_t height : {1u, 9u}) {
                const Channel source = randomChannel(width, height, bits + width + height);
                EXPECT_EQ(quantized(Quantize::diffusion, bits, source), diffusionOracle(source, bits))
                    << bits << " bits, " << width << " x " << height;
            }
        }
    }
}

// At 1 bit, on pictures of 0, 128 and 255 at random (128 is shown as 255,
// an error of -127), targets go more than 64 outside 0..255, where the
// quantizer works a target's shares out rather than looking them up: the
// same codes.
TEST(Quantize, DiffusionFarOutsideTheLevels) {
    long farthest = 0;
    for (unsigned seed = 1; seed <= 7; seed += 2) {
        std::mt19937 gen(seed);
        Channel source{61, 40, std::vector<std::uint8_t>(61 * 40)};
        const std::uint8_t values[] = {0, 128, 255};
        for (auto& v : source.values) v = values[gen() % 3];
        EXPECT_EQ(quantized(Quantize::diffusion, 1, source), diffusionOracle(source, 1, &farthest)) << "seed " << seed;
    }
    EXPECT_GT(farthest, 64);
}

// Two bits: levels 0, 85, 170, 255, as the decoders show them too; the
// nearest code of t is (3t + 127) / 255.
//   (0, 0) 130 -> 2 (170), e = -40: right (-280 + 8) >> 4 = -17, below left
//          -7 (outside: dropped), below -12, below right -40 + 17 + 7 + 12 = -4
//          (where 1/16 of -40 rounded would be -2)
//   (1, 0) 250 - 17 = 233 -> 3 (255), e = -22: right -10 (dropped), below
//          left -4, below -7, below right -1 (dropped)
//   (0, 1) 0 - 12 - 4 = -16 -> 0, e = -16, not 0: the target is not held to
//          0..255 for the error; right -7, the rest dropped
//   (1, 1) 60 - 4 - 7 - 7 = 42 -> 0 (43 would give 1)
TEST(Quantize, DiffusionByHandTwoByTwo) {
    EXPECT_EQ(quantized(Quantize::diffusion, 2, {2, 2, {130, 250, 0, 60}}), (std::vector<unsigned>{2, 3, 0, 0}));
}

// Three bits: the decoders show codes 0..7 as 0 36 73 109 146 182 219 255
// (against 36.43, 72.86, ... in real numbers); the nearest code of t is
// (7t + 127) / 255. Each line: the value plus what was carried to it, the
// code and what it shows, the error and its shares right (R), below left
// (BL), below (B) and below right (BR), "x" where one is dropped.
//   (0,0) 130          = 130 -> 4 (146) e -16: R -7  BL -3x B -5  BR -1
//   (1,0) 180 -7       = 173 -> 5 (182) e  -9: R -4  BL -2  B -3  BR  0
//   (2,0)   0 -4       =  -4 -> 0 (0)   e  -4: R -2  BL -1  B -1  BR  0
//   (3,0) 210 -2       = 208 -> 6 (219) e -11: R -5x BL -2  B -3  BR -1x
//   (0,1) 180 -5 -2    = 173 -> 5 (182) e  -9: R -4  BL -2x B -3  BR  0
//   (1,1) 100 -1-3-1-4 =  91 -> 2 (73)  e  18: R  8  BL  3  B  6  BR  1
//   (2,1)  50 +0-1-2+8 =  55 -> 2 (73)  e -18: R -8  BL -3  B -6  BR -1
//   (3,1) 120 +0-3-8   = 109 -> 3 (109) e   0
//   (0,2)  50 -3+3     =  50 -> 1 (36)  e  14: R  6, the rest dropped
//   (1,2) 210 +0+6-3+6 = 219 -> 6 (219) e   0
//   (2,2) 240 +1-6+0+0 = 235 -> 6 (219) e  16: R  7, the rest dropped
//   (3,2) 250 -1+0+7   = 256 -> 7 (255) e   1, dropped
TEST(Quantize, DiffusionByHandFourByThree) {
    const Channel channel{4, 3, {130, 180, 0, 210, 180, 100, 50, 120, 50, 210, 240, 250}};
    EXPECT_EQ(quantized(Quantize::diffusion, 3, channel), (std::vector<unsigned>{4, 5, 0, 6, 5, 2, 2, 3, 1, 6, 6, 7}));
}

// ---- what the display shows of a flat field -------------------------------------------

double averageShown(const std::vector<unsigned>& codes, unsigned bits) {
    double sum = 0;
    for (const unsigned k : codes) sum += realLevel(k, bits);
    return sum / static_cast<double>(codes.size());
}

Channel flatField(std::uint32_t size, int v) {
    return {size, size, std::vector<std::uint8_t>(std::size_t{size} * size, static_cast<std::uint8_t>(v))};
}

// Over one period of the matrix, the 64 cells move a value between two
// levels in steps of 1/64 of the distance, so the average is within
// step/128 of it; a value that is exactly what a code shows keeps that code,
// which the display shows within 0.5 of it. Within 0.5 from 3 bits on; at 1
// and 2 bits step/128 is 1.99 and 0.66.
TEST(Quantize, OrderedFlatFieldsAverageToTheirValue) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        const double step = 255.0 / ((1u << bits) - 1);
        for (int v = 0; v < 256; ++v) {
            const double off = std::fabs(averageShown(quantized(Quantize::ordered, bits, flatField(8, v)), bits) - v);
            EXPECT_LE(off, bits >= 3 ? 0.5 : step / 128) << bits << " bits, " << v;
            if (!exactLevel(v, bits)) {
                EXPECT_LE(off, step / 128 + 1e-9) << bits << " bits, " << v;
            }
        }
    }
}

// Diffusion passes every error on but what falls off the right and bottom
// edges, so that the codes average, as the decoders show them, to the value
// less what was dropped; the display's own levels lie within 0.5 of those.
// The field is 64 x 64, and 192 x 192 at 1 bit (whose errors, up to 128 a
// pixel, fall off the edges) and at 3 (whose levels as the decoders show
// them lie up to 0.43 from the display's).
TEST(Quantize, DiffusedFlatFieldsAverageToTheirValue) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        const std::uint32_t size = bits == 1 || bits == 3 ? 192 : 64;
        for (int v = 0; v < 256; ++v) {
            const double shown = averageShown(quantized(Quantize::diffusion, bits, flatField(size, v)), bits);
            EXPECT_LE(std::fabs(shown - v), 0.5) << bits << " bits, " << v;
        }
    }
}

// ---- channels together ------------------------------------------------------------------

// Every rule treats each channel of a pixel on its own, whatever their
// number and place in the pixel, and leaves the other bytes as they are.
TEST(Quantize, ChannelsOfAPixelAreQuantisedEachOnItsOwn) {
    const std::vector<PixelChannel> layout = {{2, 5}, {0, 6}, {3, 1}, {1, 3}};
    const std::uint32_t width = 21, height = 6;
    for (Quantize rule : {Quantize::round, Quantize::ordered, Quantize::diffusion}) {
        for (std::size_t count = 1; count <= layout.size(); ++count) {
            SCOPED_TRACE(std::to_string(static_cast<int>(rule)) + ", " + std::to_string(count) + " channels");
            std::vector<std::uint8_t> pixels(std::size_t{4} * width * height);
            std::mt19937 gen(static_cast<unsigned>(count));
            for (auto& p : pixels) p = static_cast<std::uint8_t>(gen());
            const std::vector<std::uint8_t> source = pixels;
            const std::vector<PixelChannel> channels(layout.begin(), layout.begin() + static_cast<long>(count));
            RowQuantizer quantizer(rule, width, 4, channels);
            for (std::uint32_t y = 0; y < height; ++y) quantizer.quantize(&pixels[std::size_t{4} * width * y]);
            for (std::size_t c = 0; c < layout.size(); ++c) {
                Channel alone{width, height, {}};
                for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
                    alone.values.push_back(source[4 * i + layout[c].offset]);
                }
                const std::vector<unsigned> want = quantized(rule, layout[c].bits, alone);
                for (std::size_t i = 0; i < want.size(); ++i) {
                    const std::uint8_t got = pixels[4 * i + layout[c].offset];
                    if (c < count) {
                        ASSERT_EQ(got, want[i] << (8 - layout[c].bits)) << c << " " << i;
                    } else {
                        ASSERT_EQ(got, alone.values[i]) << c << " " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace bmp565
