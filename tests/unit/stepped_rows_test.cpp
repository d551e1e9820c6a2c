#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/layout.h"
#include "picture/picture.h"
#include "steps/stepped_rows.h"
#include "steps/steps.h"
#include "export_fixtures.h"

namespace bmp565 {
namespace {

Picture randomPicture(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (auto& p : pixels) p = static_cast<std::uint32_t>(gen());
    return test::pictureOf(width, height, pixels);
}

// A picture's pixels laid out in a layout, rows with no padding, so that a
// read past the last pixel of the top row of rows stored bottom-up goes past
// the end of the bytes (which the sanitizers catch).
struct Laid {
    std::vector<std::uint8_t> bytes;
    HeldPixels pixels;
    PictureInfo info;
};

Laid layOut(const Picture& picture, PixelLayout layout, bool bottomUp) {
    Laid laid;
    const LayoutChannels c = channelsOf(layout);
    const std::size_t rowBytes = std::size_t{c.bytes} * picture.width;
    laid.bytes.assign(rowBytes * picture.height, 0x5A);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* row = &laid.bytes[(bottomUp ? picture.height - 1 - y : y) * rowBytes];
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* from = &picture.rgba[4 * (std::size_t{y} * picture.width + x)];
            std::uint8_t* to = row + std::size_t{c.bytes} * x;
            to[c.red] = from[0];
            to[c.green] = from[1];
            to[c.blue] = from[2];
            if (c.alpha >= 0) to[c.alpha] = from[3];
        }
    }
    const auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    laid.pixels.top = laid.bytes.data() + (bottomUp ? (picture.height - 1) * rowBytes : 0);
    laid.pixels.stride = bottomUp ? -stride : stride;
    laid.info.width = picture.width;
    laid.info.height = picture.height;
    laid.info.layout = layout;
    laid.info.xPelsPerMeter = 100;
    laid.info.yPelsPerMeter = 200;
    return laid;
}

// The rows of pixels held, counting the rows asked for.
class CountedRows : public RowSource {
public:
    explicit CountedRows(const HeldPixels& pixels) : pixels_(pixels) {}
    const std::uint8_t* row(std::uint64_t y) override {
        ++asked;
        return pixels_.top + static_cast<std::ptrdiff_t>(y) * pixels_.stride;
    }
    unsigned asked = 0;

private:
    HeldPixels pixels_;
};

// Compares the rows of `rows` (described by `info`), asked for in `order`,
// with the red, green and blue of `want` (and its alpha, where the rows
// have it).
void expectRows(RowSource& rows, const PictureInfo& info, const Picture& want, const std::vector<std::uint32_t>& order) {
    ASSERT_EQ(info.width, want.width);
    ASSERT_EQ(info.height, want.height);
    const LayoutChannels c = channelsOf(info.layout);
    for (std::uint32_t y : order) {
        const std::uint8_t* row = rows.row(y);
        ASSERT_NE(row, nullptr);
        for (std::uint32_t x = 0; x < want.width; ++x) {
            const std::uint8_t* pixel = row + std::size_t{c.bytes} * x;
            const std::uint8_t* wanted = &want.rgba[4 * (std::size_t{y} * want.width + x)];
            ASSERT_EQ(pixel[c.red], wanted[0]) << "x " << x << " y " << y;
            ASSERT_EQ(pixel[c.green], wanted[1]) << "x " << x << " y " << y;
            ASSERT_EQ(pixel[c.blue], wanted[2]) << "x " << x << " y " << y;
            if (c.alpha >= 0) {
                ASSERT_EQ(pixel[c.alpha], wanted[3]) << "x " << x << " y " << y;
            }
        }
    }
}

std::vector<std::uint32_t> topDown(std::uint32_t height) {
    std::vector<std::uint32_t> order(height);
    for (std::uint32_t y = 0; y < height; ++y) order[y] = y;
    return order;
}

std::vector<std::uint32_t> bottomUp(std::uint32_t height) {
    std::vector<std::uint32_t> order = topDown(height);
    return {order.rbegin(), order.rend()};
}

struct LayoutCase {
    PixelLayout layout;
    bool bottomUp;
};

const LayoutCase kLayouts[] = {{PixelLayout::bgr8, true}, {PixelLayout::bgr8, false}, {PixelLayout::bgrx8, true},
                               {PixelLayout::rgb8, false}, {PixelLayout::rgba8, false}};

std::vector<PictureSteps> everyTurn() {
    std::vector<PictureSteps> turns;
    for (unsigned degrees : {0u, 90u, 180u, 270u}) {
        for (Flip flip : {Flip::none, Flip::horizontal, Flip::vertical}) {
            PictureSteps steps;
            steps.rotation = degrees;
            steps.flip = flip;
            turns.push_back(steps);
        }
    }
    return turns;
}

// Every turn of a picture's rows, from pixels held and, where the turn does
// not go across, from its rows, is the picture turned whole: at sizes of
// one pixel, one row and one column, of tiles cut short, and of more than
// one band of 64 rows; rows asked for top-down and bottom-up.
TEST(SteppedRows, EveryTurnOfEveryLayoutIsThePictureTurned) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {4, 5}, {70, 150}, {150, 70}};
    for (const auto& [width, height] : sizes) {
        const Picture source = randomPicture(width, height, width * 7 + height);
        for (const LayoutCase& lc : kLayouts) {
            const Laid laid = layOut(source, lc.layout, lc.bottomUp);
            for (const PictureSteps& steps : everyTurn()) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " layout " << static_cast<int>(lc.layout)
                                                << (lc.bottomUp ? " bottom-up" : "") << " rotate " << steps.rotation
                                                << " flip " << static_cast<int>(steps.flip));
                Picture want = randomPicture(width, height, width * 7 + height);
                applySteps(want, steps);
                SteppedRows held(laid.pixels, laid.info, steps);
                const PictureInfo& info = held.info();
                const bool across = steps.rotation == 90 || steps.rotation == 270;
                EXPECT_EQ(info.xPelsPerMeter, across ? 200 : 100);
                expectRows(held, info, want, topDown(want.height));
                expectRows(held, info, want, bottomUp(want.height));
                if (!across) {
                    CountedRows rows(laid.pixels);
                    SteppedRows stepped(rows, laid.info, steps);
                    EXPECT_EQ(stepped.info().layout, info.layout);
                    expectRows(stepped, stepped.info(), want, topDown(want.height));
                    EXPECT_EQ(rows.asked, want.height);
                }
            }
        }
    }
}

// A turn hands the rows on in their own layout: reversed, blue, green, red
// is red, green, blue; across, a bitmap's three bytes go as four.
TEST(SteppedRows, TheLayoutOfTurnedRows) {
    PictureInfo info;
    info.width = 3;
    info.height = 2;
    const struct {
        PixelLayout from;
        unsigned rotation;
        Flip flip;
        PixelLayout to;
    } cases[] = {
        {PixelLayout::bgr8, 0, Flip::vertical, PixelLayout::bgr8},
        {PixelLayout::bgr8, 0, Flip::horizontal, PixelLayout::rgb8},
        {PixelLayout::bgr8, 180, Flip::none, PixelLayout::rgb8},
        {PixelLayout::bgr8, 180, Flip::horizontal, PixelLayout::bgr8},
        {PixelLayout::rgb8, 180, Flip::none, PixelLayout::bgr8},
        {PixelLayout::bgr8, 90, Flip::none, PixelLayout::bgrx8},
        {PixelLayout::bgrx8, 180, Flip::none, PixelLayout::bgrx8},
        {PixelLayout::rgba8, 270, Flip::horizontal, PixelLayout::rgba8},
    };
    for (const auto& c : cases) {
        info.layout = c.from;
        PictureSteps steps;
        steps.rotation = c.rotation;
        steps.flip = c.flip;
        EXPECT_EQ(steppedInfo(info, steps).layout, c.to) << static_cast<int>(c.from) << " " << c.rotation;
    }
}

// Quantised as rows, after the turn, the picture is what the steps make of
// it held whole: under round and ordered with rows asked for in any order,
// under diffusion from the top, and again from the top.
TEST(SteppedRows, RowsAreQuantisedInTheirPlaceAfterTheTurn) {
    const Picture source = randomPicture(13, 70, 5);
    for (const LayoutCase& lc : {kLayouts[0], kLayouts[4]}) {
        const Laid laid = layOut(source, lc.layout, lc.bottomUp);
        for (Quantize rule : {Quantize::round, Quantize::ordered, Quantize::diffusion}) {
            for (const auto& [degrees, flip] : {std::pair{0u, Flip::none}, std::pair{90u, Flip::horizontal},
                                                std::pair{180u, Flip::none}, std::pair{0u, Flip::vertical}}) {
                SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(lc.layout) << " rule "
                                                << static_cast<int>(rule) << " rotate " << degrees << " flip "
                                                << static_cast<int>(flip));
                PictureSteps steps;
                steps.rotation = degrees;
                steps.flip = flip;
                steps.quantize = rule;
                Picture want = randomPicture(13, 70, 5);
                applySteps(want, steps);
                SteppedRows rows(laid.pixels, laid.info, steps);
                expectRows(rows, rows.info(), want, topDown(want.height));
                expectRows(rows, rows.info(), want, rule == Quantize::diffusion ? topDown(want.height)
                                                                                  : bottomUp(want.height));
            }
        }
    }
}

// A colour format's levels on rows of every layout, as on the picture held
// whole: grey made of the luma, few bits of each channel, alpha where the
// layout holds it.
TEST(SteppedRows, RowsAreQuantisedAtTheColourFormatsLevels) {
    const Picture source = randomPicture(11, 37, 9);
    const ChannelBits grey1{0, 0, 0, 1, 0}, grey8alpha2{0, 0, 0, 8, 2}, rgb332{3, 3, 2, 0, 0}, alpha4{0, 0, 0, 0, 4};
    for (const LayoutCase& lc : kLayouts) {
        const Laid laid = layOut(source, lc.layout, lc.bottomUp);
        for (const ChannelBits& levels : {grey1, grey8alpha2, rgb332, alpha4}) {
            for (Quantize rule : {Quantize::round, Quantize::ordered, Quantize::diffusion}) {
                SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(lc.layout) << " rule "
                                                << static_cast<int>(rule) << " grey " << levels.grey << " red "
                                                << levels.red << " alpha " << levels.alpha);
                PictureSteps steps;
                steps.rotation = 90;
                steps.quantize = rule;
                steps.levels = levels;
                Picture want = randomPicture(11, 37, 9);
                applySteps(want, steps);
                SteppedRows rows(laid.pixels, laid.info, steps);
                expectRows(rows, rows.info(), want, topDown(want.height));
            }
        }
    }
}

// The steps run on rows where each has a way and none that cannot follow a
// step on each row comes after one; diffusion only with rows top-down.
TEST(SteppedRows, TheStepsRunOnRowsWhereTheyCan) {
    PictureSteps every;
    every.rotation = 90;
    every.flip = Flip::horizontal;
    every.blend = true;
    every.quantize = Quantize::diffusion;
    PictureSteps ordered = every;
    ordered.quantize = Quantize::ordered;
    EXPECT_TRUE(stepsRunOnRows(PictureSteps(), false));
    EXPECT_TRUE(stepsRunOnRows(every, true));
    EXPECT_FALSE(stepsRunOnRows(every, false));
    EXPECT_TRUE(stepsRunOnRows(ordered, false));
    EXPECT_TRUE(rowsInOrder(every));
    EXPECT_FALSE(rowsInOrder(ordered));
    // A step with no way on rows takes the picture whole, and the others with it.
    const auto with = [&](auto set) {
        PictureSteps steps = ordered;
        set(steps);
        return stepsRunOnRows(steps, true);
    };
    EXPECT_FALSE(with([](PictureSteps& s) { s.crop = true; }));
    EXPECT_FALSE(with([](PictureSteps& s) { s.tiles = {2, 2}; }));
    EXPECT_FALSE(with([](PictureSteps& s) { s.sizing = Sizing::fit; }));
    EXPECT_FALSE(with([](PictureSteps& s) { s.alphaBleed = true; }));
    EXPECT_FALSE(with([](PictureSteps& s) { s.premultiply = true; }));
}

// The registry says how each step runs on rows: a step after one that works
// on each row must be one too.
TEST(SteppedRows, TheRegistrySaysHowEachStepRunsOnRows) {
    std::vector<OnRows> forms;
    std::vector<std::string> bySource;
    for (const PictureStep& step : pictureSteps()) {
        forms.push_back(step.onRows);
        if (step.bySource) bySource.push_back(step.name);
    }
    EXPECT_EQ(forms, (std::vector<OnRows>{OnRows::no, OnRows::no, OnRows::no, OnRows::turn, OnRows::turn, OnRows::no,
                                          OnRows::no, OnRows::no, OnRows::translucent, OnRows::eachRow}));
    EXPECT_EQ(bySource, std::vector<std::string>{"orientation"});
}

// The background changes only what is not opaque, wherever it is: blended
// in place before the turn, the picture is the one turned, then blended.
TEST(SteppedRows, TranslucentStepsGoBeforeTheTurn) {
    PictureSteps steps;
    steps.rotation = 270;
    steps.blend = true;
    steps.background = {0x20, 0x40, 0x60};
    steps.quantize = Quantize::ordered;
    Picture want = randomPicture(21, 11, 8);
    applySteps(want, steps);
    Picture held = randomPicture(21, 11, 8);
    applyHeldSteps(held, steps);
    EXPECT_EQ(countNotOpaque(held), 0u);
    SteppedRows rows(heldPixels(held), pictureInfo(held), steps);
    expectRows(rows, rows.info(), want, topDown(want.height));
}

// A source's Exif orientation asks no picture held by itself; held, the
// picture is turned as it says before the steps on rows take it.
TEST(SteppedRows, TheSourcesOrientationGoesBeforeTheStepsOnRows) {
    PictureSteps steps;
    steps.rotation = 90;
    steps.quantize = Quantize::ordered;
    EXPECT_TRUE(stepsRunOnRows(steps, true));
    EXPECT_FALSE(changesPixels(PictureSteps()));
    for (unsigned orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        Picture want = randomPicture(13, 6, orientation);
        Picture held = randomPicture(13, 6, orientation);
        want.exifOrientation = held.exifOrientation = static_cast<std::uint8_t>(orientation);
        applySteps(want, steps);
        applyHeldSteps(held, steps);
        EXPECT_EQ(unsigned{held.exifOrientation}, 1u);
        SteppedRows rows(heldPixels(held), pictureInfo(held), steps);
        expectRows(rows, rows.info(), want, topDown(want.height));
    }
}

}  // namespace
}  // namespace bmp565
