#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "export_fixtures.h"
#include "steps/steps.h"

namespace bmp565 {
namespace {

using test::Pixels;
using test::pictureOf;
using test::pixelsOf;

// ---- alpha bleed ------------------------------------------------------------

// The passes as they are defined, each over the whole picture: every
// transparent pixel not yet filled that has filled neighbours takes their
// mean colour, seen as they were before the pass.
Pixels bledPassByPass(std::uint32_t width, std::uint32_t height, Pixels pixels) {
    std::vector<bool> filled(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) filled[i] = (pixels[i] & 0xFF) != 0;
    for (bool changed = true; changed;) {
        changed = false;
        const Pixels before = pixels;
        const std::vector<bool> filledBefore = filled;
        for (int y = 0; y < static_cast<int>(height); ++y) {
            for (int x = 0; x < static_cast<int>(width); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (filledBefore[i]) continue;
                double sums[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= static_cast<int>(width) ||
                            ny >= static_cast<int>(height)) {
                            continue;
                        }
                        const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
                        if (!filledBefore[n]) continue;
                        for (int c = 0; c < 3; ++c) sums[c] += before[n] >> (24 - 8 * c) & 0xFF;
                        ++count;
                    }
                }
                if (count == 0) continue;
                std::uint32_t pixel = pixels[i] & 0xFF;
                for (int c = 0; c < 3; ++c) {
                    pixel |= static_cast<std::uint32_t>(std::floor(sums[c] / count + 0.5)) << (24 - 8 * c);
                }
                pixels[i] = pixel;
                filled[i] = changed = true;
            }
        }
    }
    return pixels;
}

Pixels bled(std::uint32_t width, std::uint32_t height, const Pixels& pixels) {
    Picture picture = pictureOf(width, height, pixels);
    bleedAlpha(picture);
    return pixelsOf(picture);
}

// A row that takes three passes from its one shown pixel, and a 3 x 3
// whose corners fill the rest in one pass: each edge takes the mean of its
// two corners (10 and 21 give 15.5, a half that rounds up to 16), the
// centre that of the four (18); the alphas stay as they are.
TEST(AlphaSteps, BleedFillsTransparentPixelsPassByPassWithTheRoundedMean) {
    EXPECT_EQ(bled(5, 1, {0, 0x40608080, 0, 0, 0}), (Pixels{0x40608000, 0x40608080, 0x40608000, 0x40608000, 0x40608000}));
    EXPECT_EQ(bled(3, 3, {0x0A0000FF, 0, 0x15000001, 0, 0x12345600, 0, 0x0B0000FF, 0, 0x1E0000FF}),
              (Pixels{0x0A0000FF, 0x10000000, 0x15000001, 0x0B000000, 0x12000000, 0x1A000000, 0x0B0000FF, 0x15000000,
                      0x1E0000FF}));
}

// Two opaque pixels far apart: the pixel between them is reached by both
// at once in the third pass, and takes the mean of the two fillings.
TEST(AlphaSteps, APixelReachedFromTwoSidesInOnePassTakesTheirMean) {
    const Pixels row = {0xFF0000FF, 0, 0, 0, 0, 0, 0x0000FFFF};
    const Pixels want = {0xFF0000FF, 0xFF000000, 0xFF000000, 0x80008000, 0x0000FF00, 0x0000FF00, 0x0000FFFF};
    EXPECT_EQ(bled(7, 1, row), want);
    EXPECT_EQ(bledPassByPass(7, 1, row), want);
}

TEST(AlphaSteps, BleedGivesWhatPassesOverTheWholePictureGive) {
    for (unsigned seed = 0; seed < 20; ++seed) {
        std::mt19937 gen(seed);
        const std::uint32_t width = 5 + gen() % 40, height = 1 + gen() % 30;
        Pixels pixels(std::size_t{width} * height);
        // Few filled pixels, so that most of the picture needs several passes.
        for (std::uint32_t& p : pixels) p = gen() % 40 == 0 ? static_cast<std::uint32_t>(gen()) | 1 : gen() & 0xFFFFFF00;
        EXPECT_EQ(bled(width, height, pixels), bledPassByPass(width, height, pixels)) << seed;
    }
}

TEST(AlphaSteps, AFullyTransparentOrOpaquePictureIsLeftAsItIs) {
    const Pixels transparent = {0x10203000, 0x40506000, 0x70809000, 0xA0B0C000};
    EXPECT_EQ(bled(2, 2, transparent), transparent);
    const Pixels shown = {0x10203001, 0x405060FF, 0x70809080, 0xA0B0C0FF};
    EXPECT_EQ(bled(2, 2, shown), shown);
}

// ---- premultiplied alpha ----------------------------------------------------

TEST(AlphaSteps, APremultipliedChannelIsTheNearestIntegerOfTheProduct) {
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int channel = 0; channel < 256; ++channel) {
            const auto got = premultipliedChannel(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(alpha));
            ASSERT_EQ(got, std::lround(channel * alpha / 255.0)) << channel << " " << alpha;
        }
    }
}

TEST(AlphaSteps, PremultiplyingKeepsAlpha) {
    Picture picture = pictureOf(4, 1, {0xFF8040FF, 0xFF804080, 0xFF804000, 0x01020301});
    premultiplyPicture(picture);
    EXPECT_EQ(pixelsOf(picture), (Pixels{0xFF8040FF, 0x80402080, 0x00000000, 0x00000001}));
}

}  // namespace
}  // namespace bmp565
