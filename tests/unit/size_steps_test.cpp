/*
 * Checks how pictures are cut and how target sizes are worked out. Pixels cut out by a crop or a
 * tile are compared with the same rectangle read straight from an untouched source, so the
 * expected result does not depend on the crop code. Size rules are checked against tables of
 * worked results, refusals against their full text. The parts meet in two places: a tile's
 * rectangle is fed to the crop, and the rectangle planned for a fill is put to the crop's own
 * check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export_fixtures.h"
#include "steps/crop.h"
#include "steps/sizes.h"

namespace bmp565 {
namespace {

using test::Pixels;
using test::pixelsOf;
using test::randomPicture;

// The pixels of the rectangle, read from the source one by one.
Pixels pixelsWithin(const Picture& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                    std::uint32_t height) {
    // The rectangle must lie within the picture, as the indexing below is unchecked. Pixels are in
    // rows from the top, so pixel x, y is at y * width + x, with y widened first to keep the
    // product out of 32 bits.
    const Pixels all = pixelsOf(picture);
    Pixels pixels;
    for (std::uint32_t y = y0; y < y0 + height; ++y) {
        for (std::uint32_t x = x0; x < x0 + width; ++x) pixels.push_back(all[std::size_t{y} * picture.width + x]);
    }
    return pixels;
}

// ---- crop -------------------------------------------------------------------

TEST(SizeSteps, ACropHoldsThePixelsOfItsRectangle) {
    const Picture source = randomPicture(7, 5, 1);
    // The whole picture, an inner part, the last pixel alone, the bottom rows at full width and
    // the right columns at full height: the rectangles that touch an edge end exactly on it.
    const PixelRect rects[] = {{0, 0, 7, 5}, {2, 1, 3, 2}, {6, 4, 1, 1}, {0, 3, 7, 2}, {4, 0, 3, 5}};
    for (const PixelRect& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
                     std::to_string(rect.height));
        ASSERT_EQ(cropRefusal(rect, 7, 5), "");
        // The crop changes the picture it is given, so each rectangle starts from a new one, made
        // with the same arguments as the source it is compared with.
        Picture picture = randomPicture(7, 5, 1);
        // A value set by hand shows that cropping leaves the resolution as it was.
        picture.xPelsPerMeter = 3780;
        cropPicture(picture, rect);
        EXPECT_EQ(picture.width, rect.width);
        EXPECT_EQ(picture.height, rect.height);
        EXPECT_EQ(picture.xPelsPerMeter, 3780);
        EXPECT_EQ(pixelsOf(picture), pixelsWithin(source, rect.x, rect.y, rect.width, rect.height));
    }
}

TEST(SizeSteps, ARectangleOutsideThePictureIsRefusedWithTheSizes) {
    // A rectangle may end on the picture's edge but not beyond it: 5 + 3 = 8 passes the width 7,
    // and 4 + 2 = 6 the height 5. In 32 bits, 4294967295 + 2 would come to 1 and seem to fit.
    const struct {
        PixelRect rect;
        const char* reason;
    } cases[] = {
        {{0, 0, 0, 5}, "a rectangle of 0 x 5 pixels holds no pixel"},
        {{1, 1, 4, 0}, "a rectangle of 4 x 0 pixels holds no pixel"},
        {{5, 0, 3, 5}, "a rectangle of 3 x 5 pixels at 5,0 passes the right edge of the picture's 7 x 5 pixels"},
        {{0, 4, 7, 2}, "a rectangle of 7 x 2 pixels at 0,4 passes the bottom edge of the picture's 7 x 5 pixels"},
        {{1, 1, 7, 5}, "a rectangle of 7 x 5 pixels at 1,1 passes the right and bottom edges of the picture's 7 x 5 pixels"},
        // The sums are 64-bit: a place near 2^32 does not wrap round into the picture.
        {{4294967295u, 0, 2, 1},
         "a rectangle of 2 x 1 pixels at 4294967295,0 passes the right edge of the picture's 7 x 5 pixels"},
    };
    for (const auto& c : cases) EXPECT_EQ(cropRefusal(c.rect, 7, 5), c.reason);
}

// ---- tiles ------------------------------------------------------------------

TEST(SizeSteps, TilesAreTheCropsOfTheirPlacesRowByRow) {
    const Picture source = randomPicture(12, 6, 2);
    ASSERT_EQ(tilesRefusal(12, 6, 4, 3), "");
    const TileGrid grid = tileGrid(12, 6, 4, 3);
    ASSERT_EQ(grid.count(), 6u);
    // The index runs on from one row of tiles to the next: with 3 tiles to a row, tile 4 is row 1,
    // column 1, at pixel 4,3.
    std::uint64_t i = 0;
    for (std::uint32_t row = 0; row < 2; ++row) {
        for (std::uint32_t column = 0; column < 3; ++column, ++i) {
            const PixelRect tile = grid.tile(i);
            EXPECT_EQ(pixelsOf(croppedPicture(source, tile)), pixelsWithin(source, 4 * column, 3 * row, 4, 3)) << i;
        }
    }
}

TEST(SizeSteps, APictureOfOneTileIsItsOnlyTile) {
    ASSERT_EQ(tilesRefusal(5, 3, 5, 3), "");
    const TileGrid grid = tileGrid(5, 3, 5, 3);
    ASSERT_EQ(grid.count(), 1u);
    const PixelRect tile = grid.tile(0);
    EXPECT_EQ(tile.x, 0u);
    EXPECT_EQ(tile.y, 0u);
    EXPECT_EQ(tile.width, 5u);
    EXPECT_EQ(tile.height, 3u);
}

TEST(SizeSteps, APictureNotAWholeNumberOfTilesIsRefusedNamingBothSizes) {
    // Either side alone is enough to refuse: here 100 leaves 4 over after three tiles of 32, while
    // 50 is exactly two of 25.
    EXPECT_EQ(tilesRefusal(100, 50, 32, 25),
              "the picture's 100 x 50 pixels are not a whole number of tiles of 32 x 25 pixels");
    EXPECT_EQ(tilesRefusal(96, 50, 32, 32),
              "the picture's 96 x 50 pixels are not a whole number of tiles of 32 x 32 pixels");
    // A tile wider than the picture is refused as well, since 16 leaves 16 over.
    EXPECT_EQ(tilesRefusal(16, 16, 32, 16),
              "the picture's 16 x 16 pixels are not a whole number of tiles of 32 x 16 pixels");
    EXPECT_EQ(tilesRefusal(16, 16, 0, 16), "a tile of 0 x 16 pixels holds no pixel");
}

// ---- sizes ------------------------------------------------------------------

struct SizeCase {
    const char* what;
    // For a kept aspect ratio, a 0 in the asked size marks the side to be worked out; for a fit,
    // the asked size is the box.
    PixelSize source, asked, want;
};

void expectSize(PixelSize got, PixelSize want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

TEST(SizeSteps, ASideLeftOutKeepsTheAspectRatioRoundedAndAtLeastOne) {
    // The missing side is the source's same side times the given side, divided by the source's
    // other side: 3000 * 320 / 4000 = 240, and 2 * 3 / 4 = 1.5 becomes 2.
    const SizeCase cases[] = {
        {"a photo by its width", {4000, 3000}, {320, 0}, {320, 240}},
        {"a photo by its height", {4000, 3000}, {0, 100}, {133, 100}},  // 133.33
        {"rounded up from above a half", {3, 2}, {2, 0}, {2, 1}},       // 1.33
        {"a half rounds up", {4, 2}, {3, 0}, {3, 2}},                   // 1.5
        {"a half rounds up, by the height", {2, 4}, {0, 3}, {2, 3}},    // 1.5
        {"at least 1", {1000, 1}, {10, 0}, {10, 1}},                    // 0.01
        {"grown", {3, 2}, {0, 7}, {11, 7}},                             // 10.5
        {"both sides given", {4000, 3000}, {50, 60}, {50, 60}},
        // 4294967295 * 4294967295 / 1: the product of two 32-bit sides still fits.
        {"the largest sides", {1, 4294967295u}, {4294967295u, 0}, {4294967295u, 18446744065119617025u}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectSize(keptAspectSize(c.source, c.asked), c.want);
    }
}

TEST(SizeSteps, FitIsTheLargestSizeWithinTheBox) {
    // The side that reaches the box first takes its full length and the other follows: 4000 x 3000
    // at width 240 is 180 high, while at height 320 it would be about 427 wide, too wide for the
    // box.
    const SizeCase cases[] = {
        {"landscape into a portrait box", {4000, 3000}, {240, 320}, {240, 180}},
        {"landscape into a square", {4000, 3000}, {320, 320}, {320, 240}},
        {"portrait into a portrait box of its ratio", {3000, 4000}, {240, 320}, {240, 320}},
        {"a box relatively wider", {1000, 1000}, {300, 200}, {200, 200}},
        {"enlarged", {10, 5}, {100, 100}, {100, 50}},
        {"rounded", {7, 3}, {10, 10}, {10, 4}},  // 4.29
        {"at least 1", {5000, 2}, {100, 100}, {100, 1}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelSize got = fitSize(c.source, c.asked);
        expectSize(got, c.want);
        // Neither rounding nor the minimum of 1 may push a side past the box.
        EXPECT_LE(got.width, c.asked.width);
        EXPECT_LE(got.height, c.asked.height);
    }
}

TEST(SizeSteps, FillCoversTheBoxThenCutsItCentredWithTheOddPixelFromTheRightOrBottom) {
    // Here the side that reaches the box last decides, so that no part of the box stays empty. For
    // 3000 x 4000 into 240 x 241, width 240 gives height 320; the 79 rows left over are halved
    // downwards, so the crop starts at row 39 and 40 rows go from the bottom.
    const struct {
        const char* what;
        PixelSize source, box, resized;
        std::uint32_t x, y;
    } cases[] = {
        {"landscape into a square", {4000, 3000}, {240, 240}, {320, 240}, 40, 0},
        {"an odd column left over", {4000, 3000}, {241, 240}, {320, 240}, 39, 0},  // 39 go left, 40 right
        {"an odd row left over", {3000, 4000}, {240, 241}, {240, 320}, 0, 39},
        {"the box's ratio", {400, 300}, {40, 30}, {40, 30}, 0, 0},
        {"enlarged", {10, 20}, {100, 100}, {100, 200}, 0, 50},
        {"rounded up to cover", {7, 3}, {10, 10}, {23, 10}, 6, 0},  // 23.33
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FillPlan plan = fillPlan(c.source, c.box);
        expectSize(plan.resized, c.resized);
        EXPECT_EQ(plan.crop.x, c.x);
        EXPECT_EQ(plan.crop.y, c.y);
        EXPECT_EQ(plan.crop.width, c.box.width);
        EXPECT_EQ(plan.crop.height, c.box.height);
        // The planned rectangle has to pass the crop's own check against the resized picture. That
        // check takes 32-bit sides, hence the casts, which lose nothing at these sizes.
        EXPECT_EQ(cropRefusal(plan.crop, static_cast<std::uint32_t>(plan.resized.width),
                              static_cast<std::uint32_t>(plan.resized.height)),
                  "");
    }
}

}  // namespace
}  // namespace bmp565
