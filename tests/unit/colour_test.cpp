// The colour formats (colours/): each format's bytes for hand-made pixels in
// the options that pack them, every row layout packed alike, the luma rule,
// and the chroma key's exactness.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "colours/colour.h"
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
Set keyed(std::uint32_t rgb) {
    return [rgb](ExportOptions& o) {
        o.packing.keyed = true;
        o.packing.key = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb)};
    };
}

// Red, green, blue and a colour of every channel's own, opaque.
const std::vector<std::uint32_t> kPrimaries = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x123456FF};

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
