#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "steps/quantize.h"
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

// Exif's eight orientations of the stored rows   a b c   each shown as the
//                                               d e f
// camera saw it, before any step asked for; kept as stored where asked.
TEST(ExportSteps, EveryExifOrientationIsShownAsTheCameraSawIt) {
    const struct {
        std::uint8_t orientation;
        std::uint32_t width, height;
        Pixels want;
    } cases[] = {
        {1, 3, 2, {a, b, c, d, e, f}},
        {2, 3, 2, {c, b, a, f, e, d}},  // mirrored left to right
        {3, 3, 2, {f, e, d, c, b, a}},  // turned by 180 degrees
        {4, 3, 2, {d, e, f, a, b, c}},  // mirrored top to bottom
        {5, 2, 3, {a, d, b, e, c, f}},  // mirrored across the diagonal from the top left
        {6, 2, 3, {d, a, e, b, f, c}},  // to be turned 90 degrees clockwise
        {7, 2, 3, {f, c, e, b, d, a}},  // mirrored across the other diagonal
        {8, 2, 3, {c, f, b, e, a, d}},  // to be turned 90 degrees anticlockwise
    };
    for (const auto& oc : cases) {
        SCOPED_TRACE(int{oc.orientation});
        Picture picture = pictureOf(3, 2, {a, b, c, d, e, f});
        picture.exifOrientation = oc.orientation;
        applySteps(picture, PictureSteps());
        EXPECT_EQ(picture.width, oc.width);
        EXPECT_EQ(picture.height, oc.height);
        EXPECT_EQ(pixelsOf(picture), oc.want);
        EXPECT_EQ(picture.exifOrientation, 1);
        Picture kept = pictureOf(3, 2, {a, b, c, d, e, f});
        kept.exifOrientation = oc.orientation;
        PictureSteps stored;
        stored.orientation = Orientation::stored;
        applySteps(kept, stored);
        EXPECT_EQ(kept.width, 3u);
        EXPECT_EQ(pixelsOf(kept), (Pixels{a, b, c, d, e, f}));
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

TEST(ExportSteps, RoundIsTheNearestLevel) {
    Picture picture = pictureOf(2, 1, {0x7F81FFFF, 0x04030BFF});
    quantizePicture(picture, Quantize::round);
    EXPECT_EQ(pixelsOf(picture), (Pixels{0x7880F8FF, 0x000408FF}));
}

// Red, green and blue are each quantised as a channel of 5, 6 and 5 bits
// on its own (steps/quantize.h); alpha stays as it was.
TEST(ExportSteps, QuantisingTakesRedGreenAndBlueAt565) {
    for (Quantize rule : {Quantize::round, Quantize::ordered, Quantize::diffusion}) {
        const Picture source = randomPicture(19, 7, 13);
        Picture picture = randomPicture(19, 7, 13);
        quantizePicture(picture, rule);
        const std::size_t pixels = std::size_t{picture.width} * picture.height;
        for (unsigned ch = 0; ch < 3; ++ch) {
            std::vector<std::uint8_t> alone(pixels);
            for (std::size_t i = 0; i < pixels; ++i) alone[i] = source.rgba[4 * i + ch];
            RowQuantizer quantizer(rule, picture.width, 1, {{0, kBits[ch]}});
            for (std::uint32_t y = 0; y < picture.height; ++y) {
                quantizer.quantize(&alone[std::size_t{y} * picture.width]);
            }
            for (std::size_t i = 0; i < pixels; ++i) {
                ASSERT_EQ(picture.rgba[4 * i + ch], alone[i]) << static_cast<int>(rule) << " " << ch << " " << i;
            }
        }
        for (std::size_t i = 0; i < pixels; ++i) ASSERT_EQ(picture.rgba[4 * i + 3], source.rgba[4 * i + 3]) << i;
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

// A picture of Exif orientation 5 (mirrored across its diagonal), which
// does not commute with a quarter turn.
Picture transposedPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
    Picture picture = randomPicture(width, height, seed);
    picture.exifOrientation = 5;
    return picture;
}

TEST(ExportSteps, StepsRunInTheirOrder) {
    PictureSteps steps;
    steps.rotation = 90;
    steps.flip = Flip::horizontal;
    steps.blend = true;
    steps.background = {0x20, 0x40, 0x60};
    steps.quantize = Quantize::ordered;
    Picture byHand = transposedPicture(6, 4, 21);
    orientPicture(byHand);
    rotatePicture(byHand, 90);
    flipPicture(byHand, Flip::horizontal);
    blendPicture(byHand, steps.background);
    quantizePicture(byHand, Quantize::ordered);
    Picture applied = transposedPicture(6, 4, 21);
    applySteps(applied, steps);
    EXPECT_EQ(pixelsOf(applied), pixelsOf(byHand));
    // Turned as its orientation says after the steps asked for, the picture
    // would be another: they work on the picture as shown.
    Picture orientedLast = transposedPicture(6, 4, 21);
    rotatePicture(orientedLast, 90);
    flipPicture(orientedLast, Flip::horizontal);
    orientPicture(orientedLast);
    blendPicture(orientedLast, steps.background);
    quantizePicture(orientedLast, Quantize::ordered);
    EXPECT_NE(pixelsOf(orientedLast), pixelsOf(applied));
    // Quantised before turning, the matrix would fall elsewhere; flipped
    // before turning, the picture would be another.
    Picture quantisedFirst = transposedPicture(6, 4, 21);
    orientPicture(quantisedFirst);
    blendPicture(quantisedFirst, steps.background);
    quantizePicture(quantisedFirst, Quantize::ordered);
    rotatePicture(quantisedFirst, 90);
    flipPicture(quantisedFirst, Flip::horizontal);
    EXPECT_NE(pixelsOf(quantisedFirst), pixelsOf(applied));
    Picture flippedFirst = transposedPicture(6, 4, 21);
    orientPicture(flippedFirst);
    flipPicture(flippedFirst, Flip::horizontal);
    rotatePicture(flippedFirst, 90);
    blendPicture(flippedFirst, steps.background);
    quantizePicture(flippedFirst, Quantize::ordered);
    EXPECT_NE(pixelsOf(flippedFirst), pixelsOf(applied));
}

// A picture of random colours whose every third pixel is fully transparent.
Picture partlyTransparent(std::uint32_t width, std::uint32_t height, unsigned seed) {
    Picture picture = randomPicture(width, height, seed);
    for (std::size_t i = 0; i < std::size_t{width} * height; i += 3) picture.rgba[4 * i + 3] = 0;
    return picture;
}

// Crop, turn, flip, fit into 6 x 9, bleed and premultiply (in either
// order) and round a partly transparent picture, by hand.
Picture sizedAndCleanedByHand(bool bleedFirst) {
    Picture picture = partlyTransparent(16, 10, 5);
    cropPicture(picture, {3, 1, 12, 8});
    rotatePicture(picture, 90);
    flipPicture(picture, Flip::vertical);
    resizePicture(picture, 6, 9, ResizeFilter::automatic, ResizeSpace::linearLight);
    if (bleedFirst) bleedAlpha(picture);
    premultiplyPicture(picture);
    if (!bleedFirst) bleedAlpha(picture);
    quantizePicture(picture, Quantize::round);
    return picture;
}

TEST(ExportSteps, TheSizeAndAlphaStepsRunInTheirOrder) {
    PictureSteps steps;
    steps.crop = true;
    steps.cropRect = {3, 1, 12, 8};
    steps.rotation = 90;
    steps.flip = Flip::vertical;
    steps.sizing = Sizing::fit;
    steps.size = {6, 9};
    steps.alphaBleed = true;
    steps.premultiply = true;
    steps.quantize = Quantize::round;
    Picture applied = partlyTransparent(16, 10, 5);
    ASSERT_EQ(applySteps(applied, steps), "");
    EXPECT_EQ(applied.width, 6u);
    EXPECT_EQ(applied.height, 9u);
    EXPECT_EQ(pixelsOf(applied), pixelsOf(sizedAndCleanedByHand(true)));
    // Premultiplied before the bleed, the transparent pixels would take
    // their neighbours' premultiplied colours. (Resized before the turn,
    // the box would be another: ABoxIsInTheOrientationOfThePictureAsItGoesOut.)
    EXPECT_NE(pixelsOf(applied), pixelsOf(sizedAndCleanedByHand(false)));
}

// --rotate=90 --fit=240x320 fills a portrait panel with a landscape photo:
// the box is in the orientation of the picture as it goes out.
TEST(ExportSteps, ABoxIsInTheOrientationOfThePictureAsItGoesOut) {
    struct Case {
        Sizing sizing;
        unsigned rotation;
        PixelSize want;
    };
    for (const Case& c : {Case{Sizing::fit, 90, {24, 32}}, Case{Sizing::fit, 270, {24, 32}},
                          Case{Sizing::fit, 0, {24, 18}}, Case{Sizing::fill, 90, {24, 32}},
                          Case{Sizing::resize, 90, {24, 32}}}) {
        PictureSteps steps;
        steps.rotation = c.rotation;
        steps.sizing = c.sizing;
        steps.size = {24, 32};
        Picture photo = randomPicture(40, 30, 8);
        ASSERT_EQ(applySteps(photo, steps), "");
        EXPECT_EQ(photo.width, c.want.width) << c.rotation;
        EXPECT_EQ(photo.height, c.want.height) << c.rotation;
    }
}

// --fill resizes to cover the box and keeps its centre: the cut of the
// resized picture, an odd pixel left over from the right.
TEST(ExportSteps, FillIsTheCentreOfThePictureResizedToCoverTheBox) {
    PictureSteps steps;
    steps.sizing = Sizing::fill;
    steps.size = {10, 10};
    Picture filled = randomPicture(33, 20, 9);
    ASSERT_EQ(applySteps(filled, steps), "");
    Picture byHand = randomPicture(33, 20, 9);
    resizePicture(byHand, 17, 10, ResizeFilter::automatic, ResizeSpace::linearLight);
    cropPicture(byHand, {3, 0, 10, 10});
    EXPECT_EQ(pixelsOf(filled), pixelsOf(byHand));
}

// A step that cannot be done to the picture as it stands is refused in
// words that name its option; the steps before it have been done.
TEST(ExportSteps, AStepThatCannotBeDoneIsRefusedNamingItsOption) {
    struct Case {
        const char* what;
        PictureSteps steps;
        std::string refusal;
    };
    PictureSteps crop, tiles, turnedCrop, resize, tall;
    crop.crop = true;
    crop.cropRect = {30, 0, 20, 5};
    tiles.tiles = {16, 16};
    turnedCrop.crop = true;
    turnedCrop.cropRect = {0, 0, 30, 40};
    turnedCrop.rotation = 90;
    resize.sizing = Sizing::resize;
    resize.size = {70000, 1};
    tall.sizing = Sizing::resize;
    tall.size = {40000, 0};
    const Case cases[] = {
        {"crop", crop, "--crop: a rectangle of 20 x 5 pixels at 30,0 passes the right edge of the picture's 40 x 30 "
                       "pixels"},
        // The crop is of the picture as shown, before it is turned.
        {"turned crop", turnedCrop,
         "--crop: a rectangle of 30 x 40 pixels at 0,0 passes the bottom edge of the picture's 40 x 30 pixels"},
        {"tiles", tiles, "--tiles: the picture's 40 x 30 pixels are not a whole number of tiles of 16 x 16 pixels"},
        {"resize", resize,
         "--resize: resizing 40 x 30 pixels to 70000 x 1 pixels passes the resizer's limit of 65536 pixels a side"},
        {"kept aspect", tall,
         "--resize: resized, its 40000 x 30000 pixels are more than the 268435456 (2^28) that are held in memory"},
    };
    for (const Case& c : cases) {
        Picture picture = randomPicture(40, 30, 3);
        EXPECT_EQ(applySteps(picture, c.steps), c.refusal) << c.what;
    }
}

// --tiles cuts the picture after the crop, row by row, and each tile takes
// the steps after the cut: it is the crop of its place, so stepped.
TEST(ExportSteps, EachTileIsTheCropOfItsPlaceWithTheStepsAfterTheCut) {
    PictureSteps steps;
    steps.crop = true;
    steps.cropRect = {1, 2, 12, 6};
    steps.tiles = {4, 3};
    steps.rotation = 90;
    steps.sizing = Sizing::resize;
    steps.size = {6, 8};
    steps.quantize = Quantize::ordered;
    Picture sheet = randomPicture(14, 9, 4);
    ASSERT_EQ(applySteps(sheet, steps), "");
    ASSERT_EQ(sheet.width, 12u);
    ASSERT_EQ(sheet.height, 6u);
    const TileGrid grid = tilesOf(sheet, steps);
    ASSERT_EQ(grid.count(), 6u);
    for (std::uint64_t i = 0; i < grid.count(); ++i) {
        Picture tile;
        ASSERT_EQ(tileOf(sheet, steps, i, tile), "");
        Picture byHand = randomPicture(14, 9, 4);
        cropPicture(byHand, {static_cast<std::uint32_t>(1 + 4 * (i % 3)), static_cast<std::uint32_t>(2 + 3 * (i / 3)),
                             4, 3});
        rotatePicture(byHand, 90);
        resizePicture(byHand, 6, 8, ResizeFilter::automatic, ResizeSpace::linearLight);
        quantizePicture(byHand, Quantize::ordered);
        EXPECT_EQ(pixelsOf(tile), pixelsOf(byHand)) << i;
    }
    // Without tiles the grid is the picture itself.
    EXPECT_EQ(tilesOf(sheet, PictureSteps()).count(), 1u);
}

// A picture stored 40 x 30 that its Exif orientation turns 90 degrees
// clockwise: shown, it is 30 x 40.
Picture storedTurned() {
    Picture picture = randomPicture(40, 30, 6);
    picture.exifOrientation = 6;
    return picture;
}

// The crop's rectangle and the tiles are of the picture as shown: it is
// turned as its orientation says first.
TEST(ExportSteps, TheCropAndTheTilesAreOfThePictureAsShown) {
    PictureSteps steps;
    steps.crop = true;
    steps.cropRect = {2, 3, 12, 30};
    Picture cropped = storedTurned();
    ASSERT_EQ(applySteps(cropped, steps), "");
    Picture byHand = storedTurned();
    orientPicture(byHand);
    cropPicture(byHand, steps.cropRect);
    EXPECT_EQ(pixelsOf(cropped), pixelsOf(byHand));
    // Kept as stored, the same rectangle passes the picture's bottom edge.
    steps.orientation = Orientation::stored;
    Picture stored = storedTurned();
    EXPECT_EQ(applySteps(stored, steps),
              "--crop: a rectangle of 12 x 30 pixels at 2,3 passes the bottom edge of the picture's 40 x 30 pixels");

    PictureSteps tiles;
    tiles.tiles = {15, 20};
    Picture sheet = storedTurned();
    ASSERT_EQ(applySteps(sheet, tiles), "");
    ASSERT_EQ(tilesOf(sheet, tiles).count(), 4u);
    Picture tile;
    ASSERT_EQ(tileOf(sheet, tiles, 1, tile), "");
    byHand = storedTurned();
    orientPicture(byHand);
    cropPicture(byHand, {15, 0, 15, 20});
    EXPECT_EQ(pixelsOf(tile), pixelsOf(byHand));
    // 40 x 30 as stored is no whole number of such tiles.
    tiles.orientation = Orientation::stored;
    Picture storedSheet = storedTurned();
    EXPECT_NE(applySteps(storedSheet, tiles), "");
}

// The registry holds the steps in the order that the manual page gives.
TEST(ExportSteps, TheRegistryHoldsTheStepsInTheirOrder) {
    std::vector<std::string> names;
    for (const PictureStep& step : pictureSteps()) names.push_back(step.name);
    EXPECT_EQ(names, (std::vector<std::string>{"orientation", "crop", "tiles", "rotate", "flip", "resize",
                                               "alpha bleed", "premultiply", "background", "quantize"}));
}

// Showing a picture as its Exif orientation says (the default) changes only
// a source that says it is turned: the choice of rows judges the source.
TEST(ExportSteps, OnlyStepsThatChangePixelsAskForTheWholePicture) {
    EXPECT_FALSE(changesPixels(PictureSteps()));
    PictureSteps stored;
    stored.orientation = Orientation::stored;
    EXPECT_FALSE(changesPixels(stored));
    PictureSteps rotated, flipped, blended, rounded, cropped, cut, resized, bled, premultiplied;
    rotated.rotation = 270;
    flipped.flip = Flip::vertical;
    blended.blend = true;
    rounded.quantize = Quantize::round;
    cropped.crop = true;
    cut.tiles = {8, 8};
    resized.sizing = Sizing::fit;
    bled.alphaBleed = true;
    premultiplied.premultiply = true;
    for (const PictureSteps& steps : {rotated, flipped, blended, rounded, cropped, cut, resized, bled, premultiplied}) {
        EXPECT_TRUE(changesPixels(steps));
    }
    // A filter or a space alone changes nothing.
    PictureSteps filtered;
    filtered.filter = ResizeFilter::box;
    filtered.space = ResizeSpace::storedValues;
    EXPECT_FALSE(changesPixels(filtered));
}

}  // namespace
}  // namespace bmp565
