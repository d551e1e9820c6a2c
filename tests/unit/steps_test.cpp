#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "steps/steps.h"
#include "export_fixtures.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::Pixels;
using test::pictureOf;
using test::pixelsOf;
using test::randomPicture;

// ---- orientation ------------------------------------------------------------

// The picture   a b c   with each letter a pixel of its own.
//               d e f
constexpr std::uint32_t a = 0xA1, b = 0xB2, c = 0xC3, d = 0xD4, e = 0xE5, f = 0xF6;

struct OrientationCase {
    const char* what;
    unsigned rotation;
    Flip flip;
    std::uint32_t width, height;
    Pixels want;
};

TEST(ExportSteps, EveryRotationAndFlipOfAPicture) {
    const OrientationCase cases[] = {
        {"90 clockwise", 90, Flip::none, 2, 3, {d, a, e, b, f, c}},
        {"180", 180, Flip::none, 3, 2, {f, e, d, c, b, a}},
        {"270 clockwise", 270, Flip::none, 2, 3, {c, f, b, e, a, d}},
        {"horizontal", 0, Flip::horizontal, 3, 2, {c, b, a, f, e, d}},
        {"vertical", 0, Flip::vertical, 3, 2, {d, e, f, a, b, c}},
        // The flip mirrors the picture as rotated: its left and right are the turned picture's.
        {"90, then horizontal", 90, Flip::horizontal, 2, 3, {a, d, b, e, c, f}},
        {"270, then vertical", 270, Flip::vertical, 2, 3, {a, d, b, e, c, f}},
    };
    for (const OrientationCase& oc : cases) {
        SCOPED_TRACE(oc.what);
        Picture picture = pictureOf(3, 2, {a, b, c, d, e, f});
        PictureSteps steps;
        steps.rotation = oc.rotation;
        steps.flip = oc.flip;
        applySteps(picture, steps);
        EXPECT_EQ(picture.width, oc.width);
        EXPECT_EQ(picture.height, oc.height);
        EXPECT_EQ(pixelsOf(picture), oc.want);
    }
}

TEST(ExportSteps, ATurnAcrossSwapsTheResolutions) {
    for (unsigned degrees : {90u, 180u, 270u}) {
        Picture picture = randomPicture(5, 2, degrees);
        picture.xPelsPerMeter = 100;
        picture.yPelsPerMeter = 200;
        rotatePicture(picture, degrees);
        const bool across = degrees != 180;
        EXPECT_EQ(picture.xPelsPerMeter, across ? 200 : 100) << degrees;
        EXPECT_EQ(picture.yPelsPerMeter, across ? 100 : 200) << degrees;
    }
}

TEST(ExportSteps, FourQuarterTurnsAndTwoFlipsGiveThePictureBack) {
    const Picture original = randomPicture(7, 4, 3);
    Picture turned = randomPicture(7, 4, 3);
    for (int i = 0; i < 4; ++i) rotatePicture(turned, 90);
    EXPECT_EQ(pixelsOf(turned), pixelsOf(original));
    for (Flip flip : {Flip::horizontal, Flip::vertical}) {
        Picture flipped = randomPicture(7, 4, 3);
        flipPicture(flipped, flip);
        EXPECT_NE(pixelsOf(flipped), pixelsOf(original));
        flipPicture(flipped, flip);
        EXPECT_EQ(pixelsOf(flipped), pixelsOf(original));
    }
}

// ---- blending ---------------------------------------------------------------

TEST(ExportSteps, BlendIsTheNearestIntegerOfTheMix) {
    for (int background : {0, 0x10, 0x80, 255}) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int channel = 0; channel < 256; ++channel) {
                const double mix = (channel * alpha + background * (255.0 - alpha)) / 255.0;
                const auto got = blendChannel(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(alpha),
                                              static_cast<std::uint8_t>(background));
                ASSERT_EQ(got, static_cast<int>(std::lround(mix))) << channel << " " << alpha << " " << background;
            }
        }
    }
}

TEST(ExportSteps, BlendingMakesEveryPixelOpaque) {
    Picture picture = pictureOf(3, 1, {0x80402000, 0x804020FF, 0x80402080});
    blendPicture(picture, {0x10, 0x20, 0xF0});
    EXPECT_EQ(pixelsOf(picture), (Pixels{0x1020F0FF, 0x804020FF, 0x483088FF}));
    EXPECT_EQ(countNotOpaque(picture), 0u);
}

// ---- quantisation -----------------------------------------------------------

constexpr unsigned kBits[3] = {5, 6, 5};

// The code that the packing gives a channel of a quantised picture.
unsigned codeOf(const Picture& picture, std::size_t pixel, unsigned channel) {
    return picture.rgba[4 * pixel + channel] >> (8 - kBits[channel]);
}

// The level a code shows, and the code whose level is nearest: worked out
// with real numbers.
double realLevel(unsigned code, unsigned bits) { return code * 255.0 / ((1u << bits) - 1); }

unsigned nearestCode(double c, unsigned bits) {
    unsigned best = 0;
    for (unsigned k = 1; k < (1u << bits); ++k) {
        if (std::fabs(realLevel(k, bits) - c) < std::fabs(realLevel(best, bits) - c)) best = k;
    }
    return best;
}

TEST(ExportSteps, RoundIsTheNearestLevel) {
    for (unsigned bits : {5u, 6u}) {
        for (int c = 0; c < 256; ++c) {
            ASSERT_EQ(roundedCode(static_cast<std::uint8_t>(c), bits), nearestCode(c, bits)) << bits << " " << c;
        }
    }
    Picture picture = pictureOf(2, 1, {0x7F81FFFF, 0x04030BFF});
    quantizePicture(picture, Quantize::round);
    EXPECT_EQ(pixelsOf(picture), (Pixels{0x7880F8FF, 0x000408FF}));
}

TEST(ExportSteps, LevelsAreWhatAWidenedCodeShows) {
    for (unsigned bits : {5u, 6u}) {
        for (unsigned k = 0; k < (1u << bits); ++k) {
            EXPECT_TRUE(isExactLevel(widenChannel(k, bits), bits));
        }
        int exact = 0;
        for (int v = 0; v < 256; ++v) exact += isExactLevel(static_cast<std::uint8_t>(v), bits);
        EXPECT_EQ(exact, 1 << bits);
    }
}

// The Bayer matrix from its recursive definition: each doubling puts
// 4M, 4M + 2, 4M + 3 and 4M + 1 at the top left, top right, bottom left
// and bottom right.
int recursiveBayer(unsigned x, unsigned y, unsigned size) {
    if (size == 1) return 0;
    const unsigned half = size / 2;
    const int quadrant[2][2] = {{0, 2}, {3, 1}};
    return 4 * recursiveBayer(x % half, y % half, half) + quadrant[y / half][x / half];
}

TEST(ExportSteps, TheBayerMatrixIsTheRecursiveOne) {
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(kBayer8[y][x], recursiveBayer(x, y, 8)) << x << " " << y;
    }
}

// min(255, c + floor(B * s / 64)) truncated, s = 256 / 2^bits, unless c is exactly a level.
unsigned orderedOracle(int c, unsigned bits, unsigned x, unsigned y) {
    if (widenChannel(nearestCode(c, bits), bits) == c) return nearestCode(c, bits);
    const double step = 256.0 / (1 << bits);
    const int added = static_cast<int>(std::floor(recursiveBayer(x % 8, y % 8, 8) * step / 64));
    const int raised = std::min(255, c + added);
    return static_cast<unsigned>(raised) >> (8 - bits);
}

TEST(ExportSteps, OrderedAddsTheMatrixThenTruncates) {
    const Picture source = randomPicture(19, 11, 7);
    Picture picture = randomPicture(19, 11, 7);
    quantizePicture(picture, Quantize::ordered);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::size_t i = std::size_t{y} * picture.width + x;
            for (unsigned ch = 0; ch < 3; ++ch) {
                ASSERT_EQ(codeOf(picture, i, ch), orderedOracle(source.rgba[4 * i + ch], kBits[ch], x, y))
                    << x << " " << y << " " << ch;
            }
            ASSERT_EQ(picture.rgba[4 * i + 3], source.rgba[4 * i + 3]);
        }
    }
}

// Floyd-Steinberg over a full grid of carried errors in real numbers,
// each share floored: an independent reading of the rule.
std::vector<unsigned> diffusionOracle(const Picture& source, unsigned ch) {
    const unsigned bits = kBits[ch];
    const long w = source.width, h = source.height;
    std::vector<double> carried(static_cast<std::size_t>(w * h), 0.0);
    std::vector<unsigned> codes(carried.size());
    const auto give = [&](long x, long y, double share) {
        if (x >= 0 && x < w && y < h) carried[static_cast<std::size_t>(y * w + x)] += share;
    };
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            const int c = source.rgba[4 * i + ch];
            const double target = std::min(255.0, std::max(0.0, c + carried[i]));
            const bool exact = widenChannel(nearestCode(c, bits), bits) == c;
            codes[i] = nearestCode(exact ? c : target, bits);
            const double error = target - widenChannel(codes[i], bits);
            give(x + 1, y, std::floor(error * 7 / 16));
            give(x - 1, y + 1, std::floor(error * 3 / 16));
            give(x, y + 1, std::floor(error * 5 / 16));
            give(x + 1, y + 1, std::floor(error / 16));
        }
    }
    return codes;
}

TEST(ExportSteps, DiffusionCarriesFlooredErrors) {
    const Picture source = randomPicture(23, 9, 11);
    Picture picture = randomPicture(23, 9, 11);
    quantizePicture(picture, Quantize::diffusion);
    for (unsigned ch = 0; ch < 3; ++ch) {
        const std::vector<unsigned> want = diffusionOracle(source, ch);
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(codeOf(picture, i, ch), want[i]) << i << " " << ch;
    }
}

// A picture of codes widened as a 5-6-5 source is decoded.
Picture widenedCodes(std::uint32_t width, std::uint32_t height, unsigned seed, std::vector<unsigned>& codes) {
    std::mt19937 gen(seed);
    Picture picture = pictureOf(width, height, Pixels(std::size_t{width} * height, 0));
    codes.resize(3 * std::size_t{width} * height);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const unsigned bits = kBits[i % 3];
        codes[i] = gen() % (1u << bits);
        picture.rgba[4 * (i / 3) + i % 3] = widenChannel(codes[i], bits);
    }
    return picture;
}

TEST(ExportSteps, A565SourceKeepsItsValuesUnderEveryRule) {
    for (Quantize rule : {Quantize::truncate, Quantize::round, Quantize::ordered, Quantize::diffusion}) {
        std::vector<unsigned> codes;
        Picture picture = widenedCodes(17, 9, 5, codes);
        quantizePicture(picture, rule);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            ASSERT_EQ(codeOf(picture, i / 3, i % 3), codes[i]) << static_cast<int>(rule) << " " << i;
        }
    }
}

// ---- the order of the steps -------------------------------------------------

TEST(ExportSteps, StepsRunInTheirOrder) {
    PictureSteps steps;
    steps.rotation = 90;
    steps.flip = Flip::horizontal;
    steps.blend = true;
    steps.background = {0x20, 0x40, 0x60};
    steps.quantize = Quantize::ordered;
    Picture byHand = randomPicture(6, 4, 21);
    rotatePicture(byHand, 90);
    flipPicture(byHand, Flip::horizontal);
    blendPicture(byHand, steps.background);
    quantizePicture(byHand, Quantize::ordered);
    Picture applied = randomPicture(6, 4, 21);
    applySteps(applied, steps);
    EXPECT_EQ(pixelsOf(applied), pixelsOf(byHand));
    // Quantised before turning, the matrix would fall elsewhere; flipped
    // before turning, the picture would be another.
    Picture quantisedFirst = randomPicture(6, 4, 21);
    blendPicture(quantisedFirst, steps.background);
    quantizePicture(quantisedFirst, Quantize::ordered);
    rotatePicture(quantisedFirst, 90);
    flipPicture(quantisedFirst, Flip::horizontal);
    EXPECT_NE(pixelsOf(quantisedFirst), pixelsOf(applied));
    Picture flippedFirst = randomPicture(6, 4, 21);
    flipPicture(flippedFirst, Flip::horizontal);
    rotatePicture(flippedFirst, 90);
    blendPicture(flippedFirst, steps.background);
    quantizePicture(flippedFirst, Quantize::ordered);
    EXPECT_NE(pixelsOf(flippedFirst), pixelsOf(applied));
}

// The registry holds the steps in the order that the manual page gives.
TEST(ExportSteps, TheRegistryHoldsTheStepsInTheirOrder) {
    std::vector<std::string> names;
    for (const PictureStep& step : pictureSteps()) names.push_back(step.name);
    EXPECT_EQ(names, (std::vector<std::string>{"crop", "tiles", "rotate", "flip", "resize", "alpha bleed", "premultiply",
                                               "background", "quantize"}));
}

TEST(ExportSteps, OnlyStepsThatChangePixelsAskForTheWholePicture) {
    EXPECT_FALSE(changesPixels(PictureSteps()));
    PictureSteps rotated, flipped, blended, rounded;
    rotated.rotation = 270;
    flipped.flip = Flip::vertical;
    blended.blend = true;
    rounded.quantize = Quantize::round;
    for (const PictureSteps& steps : {rotated, flipped, blended, rounded}) EXPECT_TRUE(changesPixels(steps));
}

}  // namespace
}  // namespace bmp565
