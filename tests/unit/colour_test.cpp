// The colour formats (colours/): each format's bytes for hand-made pixels in
// the options that pack them, every row layout packed alike, the luma rule,
// and the chroma key's exactness.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "colours/colour.h"
#include "colours/kernels.h"
#include "colours/pack.h"
#include "export_fixtures.h"
#include "formats/format.h"
#include "steps/steps.h"

namespace bmp565 {
namespace {

using test::Bytes;

const ColourFormat& named(const std::string& name) {
    const ColourFormat* format = colourFormatNamed(name);
    EXPECT_NE(format, nullptr) << name;
    return format != nullptr ? *format : kRgb565;
}

using Set = std::function<void(ExportOptions&)>;

// The raw export of a picture of `pixels` (0xRRGGBBAA, rows top-down) in
// `format`, its steps applied first as the export applies them.
Bytes rawOf(const std::string& format, std::uint32_t width, std::uint32_t height,
            const std::vector<std::uint32_t>& pixels, const Set& set = {}) {
    ExportOptions options = test::optionsFor(ExportFormat::raw);
    options.colour = &named(format);
    if (set) set(options);
    Picture picture = test::pictureOf(width, height, pixels);
    applySteps(picture, stepsOf(options));
    PictureRows rows(picture);
    test::MemorySink sink;
    EXPECT_EQ(writePicture(pictureInfo(picture), options, rows, sink), WriteResult::written);
    return sink.bytes;
}

struct PackCase {
    const char* what;
    const char* format;
    Set set;
    std::uint32_t width, height;
    std::vector<std::uint32_t> pixels;
    Bytes bytes;
};

Set bigEndian = [](ExportOptions& o) { o.byteOrder = ByteOrder::big; };
Set bgr = [](ExportOptions& o) { o.packing.channels = ChannelOrder::bgr; };
Set bigBgr = [](ExportOptions& o) {
    o.byteOrder = ByteOrder::big;
    o.packing.channels = ChannelOrder::bgr;
};
Set lsb = [](ExportOptions& o) { o.packing.bitOrder = BitOrder::lsb; };
Set fromLuma = [](ExportOptions& o) { o.packing.alphaFromLuma = true; };
Set pages = [](ExportOptions& o) { o.packing.monoLayout = MonoLayout::pages; };
Set rounded = [](ExportOptions& o) { o.steps.quantize = Quantize::round; };
Set keyed(std::uint32_t rgb) {
    return [rgb](ExportOptions& o) {
        o.packing.keyed = true;
        o.packing.key = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb)};
    };
}

// Red, green, blue and a colour of every channel's own, opaque.
const std::vector<std::uint32_t> kPrimaries = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x123456FF};
// Alphas on either side of each format's levels.
const std::vector<std::uint32_t> kAlphas = {0x12345600, 0x1234567F, 0x12345680, 0x123456FF, 0x1234565A};
// Alphas of nine pixels, two bytes of bits: 0 0 1 1 0 1 0 1 | 1.
const std::vector<std::uint32_t> kNineAlphas = {0x00, 0x7F, 0x80, 0xFF, 0x5A, 0xC0, 0x01, 0xFE, 0x90};
// Nine pixels whose lumas are 0, 127, 128, 255, 77, 149, 29, 46 and 255.
const std::vector<std::uint32_t> kNineLumas = {0x000000FF, 0x7F7F7FFF, 0x808080FF, 0xFFFFFFFF, 0xFF0000FF,
                                               0x00FF00FF, 0x0000FFFF, 0x123456FF, 0xFFFFFFFF};

// A picture 3 pixels wide and 10 high (two pages, the second of two rows),
// white where x + y is a multiple of 3.
std::vector<std::uint32_t> diagonals() {
    std::vector<std::uint32_t> pixels;
    for (unsigned y = 0; y < 10; ++y) {
        for (unsigned x = 0; x < 3; ++x) pixels.push_back((x + y) % 3 == 0 ? 0xFFFFFFFF : 0x000000FF);
    }
    return pixels;
}

std::vector<PackCase> packCases() {
    return {
        {"rgb565", "rgb565", {}, 4, 1, kPrimaries, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xAA, 0x11}},
        {"rgb565 big", "rgb565", bigEndian, 4, 1, kPrimaries, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x11, 0xAA}},
        {"rgb565 bgr", "rgb565", bgr, 4, 1, kPrimaries, {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xA2, 0x51}},
        // Transparent pixels (alpha 0 and 127) are the key; magenta itself,
        // whose green is 0, goes a level up; alpha 128 is opaque enough.
        {"rgb565 keyed", "rgb565", keyed(0xFF00FF), 5, 1,
         {0x00000000, 0xFF00FFFF, 0xFF04FFFF, 0x1020307F, 0x10203080},
         {0x1F, 0xF8, 0x3F, 0xF8, 0x3F, 0xF8, 0x1F, 0xF8, 0x06, 0x11}},
        // The luma: black, white, red, green, blue, grey and a colour.
        {"l8", "l8", {}, 7, 1, {0x000000FF, 0xFFFFFFFF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x808080FF, 0x123456FF},
         {0, 255, 77, 149, 29, 128, 46}},
        // The key's grey 128 is nudged to 127, 129 is left.
        {"l8 keyed", "l8", keyed(0x808080), 4, 1, {0x00000000, 0x808080FF, 0x818181FF, 0xFFFFFF7F}, {128, 127, 129, 128}},
        // Quantising at 8 bits leaves every grey.
        {"l8 ordered", "l8", [](ExportOptions& o) { o.steps.quantize = Quantize::ordered; }, 3, 1,
         {0x123456FF, 0x010101FF, 0xFEFEFEFF}, {46, 1, 254}},
        {"rgb332", "rgb332", {}, 4, 1, kPrimaries, {0xE0, 0x1C, 0x03, 0x05}},
        {"rgb332 bgr", "rgb332", bgr, 4, 1, kPrimaries, {0x03, 0x1C, 0xE0, 0x44}},
        // Blue keeps 3 bits with bgr: its nearest of 8 levels, not of 4.
        {"rgb332 bgr round", "rgb332", [](ExportOptions& o) { bgr(o), rounded(o); }, 1, 1, {0x000030FF}, {0x20}},
        {"rgb332 round", "rgb332", rounded, 1, 1, {0x000030FF}, {0x01}},
        {"rgb666", "rgb666", {}, 4, 1, kPrimaries,
         {0xFC, 0, 0, 0, 0xFC, 0, 0, 0, 0xFC, 0x10, 0x34, 0x54}},
        {"rgb666 bgr", "rgb666", bgr, 4, 1, kPrimaries,
         {0, 0, 0xFC, 0, 0xFC, 0, 0xFC, 0, 0, 0x54, 0x34, 0x10}},
        {"rgb888", "rgb888", {}, 4, 1, kPrimaries,
         {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0x56, 0x34, 0x12}},
        {"rgb888 big", "rgb888", bigEndian, 4, 1, kPrimaries,
         {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56}},
        {"rgb888 bgr", "rgb888", bgr, 4, 1, kPrimaries,
         {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56}},
        {"rgb888 big bgr", "rgb888", bigBgr, 4, 1, kPrimaries,
         {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0x56, 0x34, 0x12}},
        // X is 0xFF whatever the alpha.
        {"xrgb8888", "xrgb8888", {}, 2, 1, {0xFF000000, 0x12345680}, {0, 0, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0xFF}},
        {"xrgb8888 big", "xrgb8888", bigEndian, 2, 1, {0xFF000000, 0x12345680},
         {0xFF, 0xFF, 0, 0, 0xFF, 0x12, 0x34, 0x56}},
        {"xrgb8888 bgr", "xrgb8888", bgr, 2, 1, {0xFF000000, 0x12345680}, {0xFF, 0, 0, 0xFF, 0x12, 0x34, 0x56, 0xFF}},
        {"argb8888", "argb8888", {}, 2, 1, {0xFF000000, 0x12345680}, {0, 0, 0xFF, 0, 0x56, 0x34, 0x12, 0x80}},
        {"argb8888 big bgr", "argb8888", bigBgr, 2, 1, {0xFF000000, 0x12345680},
         {0, 0, 0, 0xFF, 0x80, 0x56, 0x34, 0x12}},
        {"argb8888 alpha of the luma", "argb8888", fromLuma, 2, 1, {0xFF000000, 0x12345680},
         {0, 0, 0xFF, 77, 0x56, 0x34, 0x12, 46}},
        // Grey, then alpha, in memory.
        {"al88", "al88", {}, 2, 1, {0x12345680, 0xFFFFFF00}, {46, 0x80, 0xFF, 0x00}},
        {"al88 alpha of the luma", "al88", fromLuma, 2, 1, {0x12345680, 0xFFFFFF00}, {46, 46, 0xFF, 0xFF}},
        {"a8", "a8", {}, 5, 1, kAlphas, {0x00, 0x7F, 0x80, 0xFF, 0x5A}},
        {"a8 alpha of the luma", "a8", fromLuma, 3, 1, {0x12345600, 0xFFFFFF00, 0x808080FF}, {46, 255, 128}},
        // Two pixels a byte, the last byte half used.
        {"a4", "a4", {}, 5, 1, kAlphas, {0x07, 0x8F, 0x50}},
        {"a4 lsb", "a4", lsb, 5, 1, kAlphas, {0x70, 0xF8, 0x05}},
        {"a4 rows start on a byte", "a4", {}, 3, 2, {0xF0, 0x10, 0x80, 0x20, 0xFF, 0x30}, {0xF1, 0x80, 0x2F, 0x30}},
        {"a2", "a2", {}, 5, 1, kAlphas, {0x1B, 0x40}},
        {"a2 lsb", "a2", lsb, 5, 1, kAlphas, {0xE4, 0x01}},
        // The nearest of four levels (1, 2, 2, 3), not the top bits (0, 2, 3, 3).
        {"a2 round", "a2", rounded, 4, 1, {0x30, 0x80, 0xD0, 0xFF}, {0x6B}},
        {"a2 truncated", "a2", {}, 4, 1, {0x30, 0x80, 0xD0, 0xFF}, {0x2F}},
        {"a1", "a1", {}, 9, 1, kNineAlphas, {0x35, 0x80}},
        {"a1 lsb", "a1", lsb, 9, 1, kNineAlphas, {0xAC, 0x01}},
        {"mono", "mono", {}, 9, 1, kNineLumas, {0x34, 0x80}},
        {"mono lsb", "mono", lsb, 9, 1, kNineLumas, {0x2C, 0x01}},
        {"mono inverted", "mono", [](ExportOptions& o) { o.packing.invert = true; }, 9, 1, kNineLumas, {0xCB, 0x00}},
        {"mono threshold 46", "mono", [](ExportOptions& o) { o.packing.threshold = 46; }, 9, 1, kNineLumas,
         {0x7D, 0x80}},
        // Pages of eight rows, a byte a column, the top row in bit 0; the
        // rows past the height are 0.
        {"mono pages", "mono", pages, 3, 10, diagonals(), {0x49, 0x24, 0x92, 0x02, 0x01, 0x00}},
        {"mono pages inverted", "mono", [](ExportOptions& o) { pages(o), o.packing.invert = true; }, 3, 10, diagonals(),
         {0xB6, 0xDB, 0x6D, 0x01, 0x02, 0x03}},
    };
}

TEST(ColourFormats, HandMadePixels) {
    for (const PackCase& c : packCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rawOf(c.format, c.width, c.height, c.pixels, c.set), c.bytes);
    }
}

// The pixels of a row of `layout`, made from 0xRRGGBBAA pixels: the alpha
// where the layout keeps it, an RGB565 value of the colour's top bits.
Bytes rowIn(PixelLayout layout, const std::vector<std::uint32_t>& pixels) {
    Bytes row;
    for (const std::uint32_t p : pixels) {
        const auto r = static_cast<std::uint8_t>(p >> 24), g = static_cast<std::uint8_t>(p >> 16),
                   b = static_cast<std::uint8_t>(p >> 8), a = static_cast<std::uint8_t>(p);
        switch (layout) {
        case PixelLayout::bgr8: row.insert(row.end(), {b, g, r}); break;
        case PixelLayout::bgrx8: row.insert(row.end(), {b, g, r, 0x5A}); break;
        case PixelLayout::rgb8: row.insert(row.end(), {r, g, b}); break;
        case PixelLayout::rgba8: row.insert(row.end(), {r, g, b, a}); break;
        case PixelLayout::rgb565: {
            const std::uint16_t v = packRgb565(b, g, r);
            row.insert(row.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
            break;
        }
        }
    }
    return row;
}

// What a layout keeps of the pixels: opaque where it keeps no alpha, the
// channels widened from 5, 6 and 5 bits for RGB565.
std::vector<std::uint32_t> keptBy(PixelLayout layout, std::vector<std::uint32_t> pixels) {
    for (std::uint32_t& p : pixels) {
        if (!hasAlpha(layout)) p |= 0xFF;
        if (layout == PixelLayout::rgb565) {
            const std::uint16_t v = packRgb565(static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p >> 16),
                                               static_cast<std::uint8_t>(p >> 24));
            p = std::uint32_t{widenChannel(v >> 11, 5)} << 24 | std::uint32_t{widenChannel((v >> 5) & 63, 6)} << 16 |
                std::uint32_t{widenChannel(v & 31, 5)} << 8 | 0xFF;
        }
    }
    return pixels;
}

// Every format packs a row of every layout as it packs the same pixels
// held whole, in each channel and bit order and byte order.
TEST(ColourFormats, EveryLayoutPacksAlike) {
    std::mt19937 random(35);
    std::vector<std::uint32_t> pixels(13);
    for (std::uint32_t& p : pixels) p = static_cast<std::uint32_t>(random());
    const PixelLayout layouts[] = {PixelLayout::bgr8, PixelLayout::bgrx8, PixelLayout::rgb8, PixelLayout::rgba8,
                                   PixelLayout::rgb565};
    for (const ColourFormat* format : colourFormats()) {
        for (const ChannelOrder channels : {ChannelOrder::rgb, ChannelOrder::bgr}) {
            for (const BitOrder bits : {BitOrder::msb, BitOrder::lsb}) {
                for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
                    PackOptions options;
                    options.channels = channels;
                    options.bitOrder = bits;
                    for (const PixelLayout layout : layouts) {
                        SCOPED_TRACE(std::string(format->name) + " layout " + std::to_string(static_cast<int>(layout)));
                        const std::vector<std::uint32_t> kept = keptBy(layout, pixels);
                        const Bytes whole = rowIn(PixelLayout::rgba8, kept), row = rowIn(layout, pixels);
                        const std::size_t bytes = rowBytesOf(*format, pixels.size());
                        Bytes want(bytes), got(bytes);
                        const auto width = static_cast<std::uint32_t>(pixels.size());
                        const std::uint8_t* w = format->makePacker(PixelLayout::rgba8, width, order, options)
                                                    ->pack(whole.data(), 0, want.data());
                        const std::uint8_t* g = format->makePacker(layout, width, order, options)
                                                    ->pack(row.data(), 0, got.data());
                        EXPECT_EQ(Bytes(g, g + bytes), Bytes(w, w + bytes));
                    }
                }
            }
        }
    }
}

// Every version of the kernels that this CPU runs gives the plain loop's
// bytes, for rows of every width up to two steps of the widest and beyond,
// in every layout they read, at every offset of the row in memory.
TEST(ColourFormats, EveryKernelVersionIsThePlainLoop) {
    std::mt19937 random(332);
    const PixelLayout layouts[] = {PixelLayout::bgr8, PixelLayout::bgrx8, PixelLayout::rgb8, PixelLayout::rgba8};
    for (const PixelLayout layout : layouts) {
        const unsigned bytes = bytesPerPixel(layout);
        for (std::size_t width = 0; width <= 75; ++width) {
            for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
                Bytes row(offset + bytes * width);
                for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random());
                const std::uint8_t* pixels = row.data() + offset;
                for (const auto& versions : {lumaVersions(layout), rgb332Versions(layout)}) {
                    Bytes want(width), got(width);
                    versions.front().row(pixels, width, want.data());
                    for (const ByteRowVersion& v : versions) {
                        v.row(pixels, width, got.data());
                        EXPECT_EQ(got, want) << v.name << " width " << width;
                    }
                }
                for (const BitOrder order : {BitOrder::msb, BitOrder::lsb}) {
                    PackOptions options;
                    options.bitOrder = order;
                    options.threshold = static_cast<std::uint8_t>(random());
                    options.invert = width % 2 == 1;
                    const std::vector<BitRowVersion> versions = monoVersions(layout);
                    Bytes want((width + 7) / 8), got(want.size());
                    versions.front().row(pixels, width, options, want.data());
                    for (const BitRowVersion& v : versions) {
                        v.row(pixels, width, options, got.data());
                        EXPECT_EQ(got, want) << v.name << " width " << width;
                    }
                }
            }
        }
    }
    // The plain loops are the rules.
    const Bytes pixel = {0x12, 0x34, 0x56};
    std::uint8_t out = 0;
    lumaVersions(PixelLayout::rgb8).front().row(pixel.data(), 1, &out);
    EXPECT_EQ(out, lumaOf(0x12, 0x34, 0x56));
    rgb332Versions(PixelLayout::bgr8).front().row(pixel.data(), 1, &out);
    EXPECT_EQ(out, (0x56 & 0xE0) | ((0x34 & 0xE0) >> 3) | (0x12 >> 6));
}

TEST(ColourFormats, TheLumaRule) {
    EXPECT_EQ(lumaOf(0, 0, 0), 0);
    EXPECT_EQ(lumaOf(255, 255, 255), 255);
    EXPECT_EQ(lumaOf(255, 0, 0), 77);
    EXPECT_EQ(lumaOf(0, 255, 0), 149);
    EXPECT_EQ(lumaOf(0, 0, 255), 29);
    EXPECT_EQ(lumaOf(0x12, 0x34, 0x56), 46);
    // (77 + 150 + 29) / 256 is 1: every grey is its own luma.
    for (unsigned g = 0; g < 256; ++g) {
        const auto c = static_cast<std::uint8_t>(g);
        EXPECT_EQ(lumaOf(c, c, c), c);
    }
}

// Dithered, mono shows the luma as the share of its pixels that are 1: over
// a tile of the ordered matrix, the nearest of 64ths; by diffusion, within
// a pixel's worth of the whole. Colours dither by their luma, not their green.
TEST(ColourFormats, MonoDithersTheLuma) {
    for (const std::uint32_t colour : {0x000000u, 0x404040u, 0x808080u, 0xC0C0C0u, 0xFFFFFFu, 0x00FF00u, 0xFF00FFu}) {
        const unsigned luma = lumaOf(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF);
        SCOPED_TRACE("luma " + std::to_string(luma));
        for (const Quantize rule : {Quantize::ordered, Quantize::diffusion}) {
            const unsigned side = rule == Quantize::ordered ? 8 : 64;
            const Bytes rows = rawOf("mono", side, side, std::vector<std::uint32_t>(side * side, colour << 8 | 0xFF),
                                     [rule](ExportOptions& o) { o.steps.quantize = rule; });
            unsigned ones = 0;
            for (const std::uint8_t byte : rows) {
                for (unsigned bit = 0; bit < 8; ++bit) ones += byte >> bit & 1;
            }
            const double shown = 255.0 * ones / (side * side), step = 255.0 / (side * side);
            EXPECT_NEAR(shown, luma, rule == Quantize::ordered ? 255.0 / 64 : step + 1) << static_cast<int>(rule);
        }
    }
}

// Where the alpha is below 128 the key's value is written, and nowhere else,
// for every format that takes a key, in both byte orders and channel orders:
// a picture of every alpha, and of colours near the key and the key itself.
TEST(ColourFormats, TheChromaKeyMarksTransparencyAlone) {
    const std::uint32_t key = 0x20C040;
    std::mt19937 random(128);
    std::vector<std::uint32_t> pixels;
    for (unsigned i = 0; i < 512; ++i) {
        const std::uint32_t near = key ^ (static_cast<std::uint32_t>(random()) & 0x070307);
        const std::uint32_t colour = i % 3 == 0 ? key : i % 3 == 1 ? near : static_cast<std::uint32_t>(random()) >> 8;
        pixels.push_back(colour << 8 | (i % 256));
    }
    for (const ColourFormat* format : colourFormats()) {
        if (holdsAlpha(*format) || isMono(*format)) continue;
        const unsigned size = format->bits / 8;
        for (const Set& order : {Set{}, bigEndian, bgr}) {
            SCOPED_TRACE(format->name);
            ExportOptions options;
            keyed(key)(options);
            if (order) order(options);
            const Bytes raw = rawOf(format->name, 32, 16, pixels, [&](ExportOptions& o) {
                o.byteOrder = options.byteOrder;
                o.packing = options.packing;
            });
            // The key's value as the bytes of a pixel hold it, from a
            // picture of the key alone.
            const Bytes keyBytes = rawOf(format->name, 1, 1, {0}, [&](ExportOptions& o) {
                o.byteOrder = options.byteOrder;
                o.packing = options.packing;
            });
            ASSERT_EQ(raw.size(), size * pixels.size());
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const Bytes pixel(raw.begin() + static_cast<std::ptrdiff_t>(size * i),
                                  raw.begin() + static_cast<std::ptrdiff_t>(size * (i + 1)));
                EXPECT_EQ(pixel == keyBytes, (pixels[i] & 0xFF) < 128) << i;
            }
        }
    }
}

}  // namespace
}  // namespace bmp565
