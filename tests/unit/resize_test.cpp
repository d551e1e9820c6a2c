#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "export_fixtures.h"
#include "steps/resize.h"

namespace bmp565 {
namespace {

using test::Pixels;
using test::pictureOf;
using test::pixelsOf;
using test::randomPicture;

// ---- a plain resampler, from the filters' own definitions -------------------
//
// Each axis on its own, in doubles: the result pixel j of an axis of `from`
// pixels made `to` is centred at (j + 0.5) * from / to in the source; a
// source pixel i (centred at i + 0.5) weighs the filter's value at their
// distance, measured in pixels of the coarser grid; a source pixel beyond
// an edge is the edge pixel; the weights are normalised to sum to 1.

// Mitchell and Netravali's family of cubics ("Reconstruction filters in
// computer graphics", 1988): k(x) for |x| < 1, and for 1 <= |x| < 2.
double cubic(double b, double c, double x) {
    x = std::fabs(x);
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2) return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

double kernel(ResizeFilter filter, double x) {
    switch (filter) {
    case ResizeFilter::triangle: return std::max(0.0, 1 - std::fabs(x));
    case ResizeFilter::catmullRom: return cubic(0, 0.5, x);
    case ResizeFilter::mitchell: return cubic(1.0 / 3, 1.0 / 3, x);
    case ResizeFilter::cubicBSpline: return cubic(1, 0, x);
    case ResizeFilter::automatic:
    case ResizeFilter::box: break;
    }
    ADD_FAILURE() << "no kernel";
    return 0;
}

// The filter that an axis takes: the default's choice, and none (each pixel
// as it is) where the axis keeps its size.
ResizeFilter axisFilter(ResizeFilter filter, int from, int to) {
    if (filter != ResizeFilter::automatic) return filter;
    return to > from ? ResizeFilter::catmullRom : ResizeFilter::mitchell;
}

// The weights of the source pixels 0 .. from - 1 for the result pixel j.
std::vector<double> axisWeights(ResizeFilter filter, int from, int to, int j) {
    std::vector<double> weights(static_cast<std::size_t>(from), 0.0);
    const double ratio = static_cast<double>(from) / to;
    if (from == to) {
        weights[static_cast<std::size_t>(j)] = 1;
        return weights;
    }
    filter = axisFilter(filter, from, to);
    if (filter == ResizeFilter::box) {
        // The length of the source pixel that the result pixel covers.
        for (int i = 0; i < from; ++i) {
            weights[static_cast<std::size_t>(i)] = std::max(0.0, std::min(i + 1.0, (j + 1) * ratio) - std::max(1.0 * i, j * ratio));
        }
    } else {
        const double centre = (j + 0.5) * ratio, unit = std::max(1.0, ratio);
        for (int i = static_cast<int>(centre - 3 * unit) - 1; i <= static_cast<int>(centre + 3 * unit) + 1; ++i) {
            weights[static_cast<std::size_t>(std::clamp(i, 0, from - 1))] += kernel(filter, (i + 0.5 - centre) / unit);
        }
    }
    double sum = 0;
    for (double w : weights) sum += w;
    for (double& w : weights) w /= sum;
    return weights;
}

double fromSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// A picture as doubles: red, green and blue in the space filtered and
// multiplied by alpha (plus 2^-80, so that a colour weighs a little where
// every alpha is 0, as stb weighs it), then alpha.
using Plane = std::vector<double>;

Plane weighted(const Picture& picture, ResizeSpace space) {
    Plane plane(picture.rgba.size());
    for (std::size_t i = 0; i < plane.size(); i += 4) {
        const double alpha = picture.rgba[i + 3] / 255.0 + std::ldexp(1.0, -80);
        for (unsigned c = 0; c < 3; ++c) {
            const double v = picture.rgba[i + c] / 255.0;
            plane[i + c] = (space == ResizeSpace::linearLight ? fromSrgb(v) : v) * alpha;
        }
        plane[i + 3] = alpha;
    }
    return plane;
}

std::uint8_t eightBits(double v) { return static_cast<std::uint8_t>(std::lround(255 * std::clamp(v, 0.0, 1.0))); }

Picture referenceResize(const Picture& source, int width, int height, ResizeFilter filter, ResizeSpace space) {
    const int fromWidth = static_cast<int>(source.width), fromHeight = static_cast<int>(source.height);
    const Plane in = weighted(source, space);
    // Across, into rows of the result's width, then down.
    Plane across(4 * static_cast<std::size_t>(width) * fromHeight, 0.0);
    for (int x = 0; x < width; ++x) {
        const std::vector<double> w = axisWeights(filter, fromWidth, width, x);
        for (int y = 0; y < fromHeight; ++y) {
            for (int i = 0; i < fromWidth; ++i) {
                for (int c = 0; c < 4; ++c) {
                    across[4 * (static_cast<std::size_t>(y) * width + x) + c] +=
                        w[i] * in[4 * (static_cast<std::size_t>(y) * fromWidth + i) + c];
                }
            }
        }
    }
    Picture result = pictureOf(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {});
    for (int y = 0; y < height; ++y) {
        const std::vector<double> w = axisWeights(filter, fromHeight, height, y);
        for (int x = 0; x < width; ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (int k = 0; k < fromHeight; ++k) {
                for (int c = 0; c < 4; ++c) sums[c] += w[k] * across[4 * (static_cast<std::size_t>(k) * width + x) + c];
            }
            std::uint8_t* pixel = &result.rgba[4 * (static_cast<std::size_t>(y) * width + x)];
            for (int c = 0; c < 3; ++c) {
                const double v = std::clamp(sums[3] != 0 ? sums[c] / sums[3] : 0.0, 0.0, 1.0);
                pixel[c] = eightBits(space == ResizeSpace::linearLight ? toSrgb(v) : v);
            }
            pixel[3] = eightBits(sums[3]);
        }
    }
    return result;
}

// The largest difference of a channel between two pictures of one size; the
// colour is compared only where both alphas are at least `alphaFloor`.
int largestDifference(const Picture& a, const Picture& b, int alphaFloor = 0) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        const bool colour = a.rgba[i + 3] >= alphaFloor && b.rgba[i + 3] >= alphaFloor;
        for (unsigned c = colour ? 0 : 3; c < 4; ++c) largest = std::max(largest, std::abs(a.rgba[i + c] - b.rgba[i + c]));
    }
    return largest;
}

// Smooth light, stepped edges and fine noise, as a photo or drawing has;
// opaque, or with alpha that falls from 255 to 0 across it, with holes.
Picture testPicture(std::uint32_t width, std::uint32_t height, bool alpha, unsigned seed) {
    std::mt19937 gen(seed);
    Pixels pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned noise = gen() % 48;
            const unsigned r = (x * 200 / width + noise) & 0xFF, g = (y * 7 / height % 2 ? 220 : 30) + noise / 2;
            const unsigned b = ((x / 3 + y / 2) % 2 ? 250 : 10);
            unsigned a = 255;
            if (alpha) a = (x + y) % 5 == 0 ? 0 : 255 - 255 * x / width;
            pixels.push_back(r << 24 | g << 16 | b << 8 | a);
        }
    }
    return pictureOf(width, height, pixels);
}

// ---- against the plain resampler --------------------------------------------

struct ResizeCase {
    const char* what;
    std::uint32_t fromWidth, fromHeight, width, height;
};

const ResizeCase kResizeCases[] = {
    {"shrunk by a whole ratio", 24, 18, 8, 6},
    {"shrunk by an odd ratio", 37, 23, 11, 7},
    {"grown", 7, 5, 19, 13},
    {"wider and lower", 9, 20, 23, 7},
    {"only lower", 16, 30, 16, 11},
    {"to a single pixel", 13, 9, 1, 1},
};

const ResizeFilter kFilters[] = {ResizeFilter::automatic, ResizeFilter::box, ResizeFilter::triangle,
                                 ResizeFilter::catmullRom, ResizeFilter::mitchell, ResizeFilter::cubicBSpline};
const char* const kFilterNames[] = {"automatic", "box", "triangle", "catmull-rom", "mitchell", "cubic-bspline"};

std::string caseName(const char* what, unsigned filter, ResizeSpace space, bool alpha) {
    return std::string(what) + ", " + kFilterNames[filter] +
           (space == ResizeSpace::linearLight ? ", linear light" : ", stored values") + (alpha ? ", alpha" : ", opaque");
}

// Alpha to within 1 everywhere (an opaque picture stays opaque), colour to
// within 1 wherever alpha is at least 1. Where the result's alpha rounds to 0, its colour is the mean of
// the colours weighted by alphas that nearly vanish, and stb's floats may
// weigh a pixel that the exact arithmetic gives no weight at all: such
// colours are not compared (nothing shows them).
TEST(ResizeStep, EveryFilterAndSpaceGivesThePlainResamplersPixels) {
    for (const ResizeCase& rc : kResizeCases) {
        for (unsigned f = 0; f < 6; ++f) {
            for (const ResizeSpace space : {ResizeSpace::linearLight, ResizeSpace::storedValues}) {
                for (const bool alpha : {false, true}) {
                    SCOPED_TRACE(caseName(rc.what, f, space, alpha));
                    Picture picture = testPicture(rc.fromWidth, rc.fromHeight, alpha, f);
                    const Picture want = referenceResize(picture, static_cast<int>(rc.width),
                                                         static_cast<int>(rc.height), kFilters[f], space);
                    resizePicture(picture, rc.width, rc.height, kFilters[f], space);
                    ASSERT_EQ(picture.width, rc.width);
                    ASSERT_EQ(picture.height, rc.height);
                    EXPECT_LE(largestDifference(picture, want, 1), 1);
                    if (!alpha) {
                        EXPECT_EQ(countNotOpaque(picture), 0u);
                    }
                }
            }
        }
    }
}

// A large picture is made in bands of rows side by side: each band gives
// the rows that the plain resampler gives.
TEST(ResizeStep, APictureResizedInBandsIsThePlainResamplersToo) {
    for (const ResizeSpace space : {ResizeSpace::linearLight, ResizeSpace::storedValues}) {
        Picture picture = testPicture(256, 1200, true, 7);
        const Picture want = referenceResize(picture, 32, 256, ResizeFilter::automatic, space);
        resizePicture(picture, 32, 256, ResizeFilter::automatic, space);
        EXPECT_LE(largestDifference(picture, want, 1), 1);
    }
}

// Four pixels, one white and three black, made one: in linear light the
// mean of the light is a quarter of white's, 137 once the sRGB transfer is
// put back ((0.25^(1/2.4) * 1.055 - 0.055) * 255 = 136.96); on the stored
// values it is a quarter of 255.
TEST(ResizeStep, LinearLightMixesTheLightAndStoredValuesTheNumbers) {
    Picture light = pictureOf(4, 1, {0xFFFFFFFF, 0x000000FF, 0x000000FF, 0x000000FF});
    Picture stored = pictureOf(4, 1, {0xFFFFFFFF, 0x000000FF, 0x000000FF, 0x000000FF});
    resizePicture(light, 1, 1, ResizeFilter::box, ResizeSpace::linearLight);
    resizePicture(stored, 1, 1, ResizeFilter::box, ResizeSpace::storedValues);
    EXPECT_EQ(pixelsOf(light), (Pixels{0x898989FF}));
    EXPECT_EQ(pixelsOf(stored), (Pixels{0x404040FF}));
}

// A red disc on transparent black, shrunk and grown: every pixel that shows
// (alpha above 0) is exactly the disc's red, none darkened by the black of
// the transparent pixels around it, and the edge is partly transparent.
TEST(ResizeStep, TransparentPixelsLeaveNoDarkFringe) {
    Pixels pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) pixels.push_back((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 400 ? 0xFF0000FF : 0);
    }
    for (const std::uint32_t size : {24u, 150u}) {
        for (unsigned f = 0; f < 6; ++f) {
            for (const ResizeSpace space : {ResizeSpace::linearLight, ResizeSpace::storedValues}) {
                SCOPED_TRACE(caseName(size == 24 ? "shrunk" : "grown", f, space, true));
                Picture picture = pictureOf(64, 64, pixels);
                resizePicture(picture, size, size, kFilters[f], space);
                unsigned edge = 0;
                for (const std::uint32_t p : pixelsOf(picture)) {
                    if ((p & 0xFF) == 0) continue;
                    ASSERT_EQ(p >> 8, 0xFF0000u) << std::hex << p;
                    edge += (p & 0xFF) != 0xFF;
                }
                EXPECT_GT(edge, 0u);
            }
        }
    }
}

TEST(ResizeStep, APictureOfTheSizeAskedIsLeftAsItIs) {
    for (unsigned f = 0; f < 6; ++f) {
        const Picture original = randomPicture(9, 7, f);
        Picture picture = randomPicture(9, 7, f);
        resizePicture(picture, 9, 7, kFilters[f], ResizeSpace::linearLight);
        EXPECT_EQ(pixelsOf(picture), pixelsOf(original)) << kFilterNames[f];
    }
}

TEST(ResizeStep, TheResolutionIsKept) {
    Picture picture = randomPicture(8, 8, 1);
    picture.xPelsPerMeter = 2835;
    picture.yPelsPerMeter = 1417;
    resizePicture(picture, 3, 5, ResizeFilter::automatic, ResizeSpace::linearLight);
    EXPECT_EQ(picture.xPelsPerMeter, 2835);
    EXPECT_EQ(picture.yPelsPerMeter, 1417);
}

TEST(ResizeStep, SizesThatCannotBeMadeAreRefusedInWords) {
    EXPECT_EQ(resizeRefusal(4000, 3000, 320, 240), "");
    EXPECT_EQ(resizeRefusal(1, 1, 65536, 4096), "");
    EXPECT_EQ(resizeRefusal(4000, 3000, 0, 240), "a size of 0 x 240 pixels holds no pixel");
    EXPECT_EQ(resizeRefusal(4000, 3000, 65536, 4097),
              "resized, its 65536 x 4097 pixels are more than the 268435456 (2^28) that are held in memory");
    EXPECT_EQ(resizeRefusal(70000, 10, 100, 10),
              "resizing 70000 x 10 pixels to 100 x 10 pixels passes the resizer's limit of 65536 pixels a side");
    EXPECT_EQ(resizeRefusal(10, 10, 65537, 1),
              "resizing 10 x 10 pixels to 65537 x 1 pixels passes the resizer's limit of 65536 pixels a side");
    // Shrunk 2048 times, each row of the result takes 8192 rows of the
    // source, and stb holds 8194 rows of the result's floats (16 bytes a
    // pixel): 2 GiB.
    const std::string memory = resizeRefusal(16384, 16384, 16384, 8);
    EXPECT_EQ(memory.rfind("resizing 16384 x 16384 pixels to 16384 x 8 pixels takes ", 0), 0u) << memory;
    EXPECT_NE(memory.find(" MiB of working memory, more than the resizer's 1024 MiB"), std::string::npos) << memory;
}

}  // namespace
}  // namespace bmp565
