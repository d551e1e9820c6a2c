#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "decode/bitmap.h"
#include "decode/decode.h"
#include "decode/png_rows.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;
using test::putLe;

// Pixels as 0xRRGGBBAA, rows top-down.
using Pixels = std::vector<std::uint32_t>;

// What a bitmap holds, for the builder below: the masks go after a 40-byte
// header or into a longer one; the palette entries are blue, green, red.
struct BitmapFields {
    std::uint32_t infoSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::uint32_t compression = kBiRgb;
    std::vector<std::uint32_t> masks;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::uint32_t colorsUsed = 0;
    Bytes pixels;  // rows as stored, or run-length codes
};

void putInfo(Bytes& out, const BitmapFields& fields) {
    putLe(out, 14, fields.infoSize, 4);
    if (fields.infoSize == 12) {
        putLe(out, 18, static_cast<std::uint32_t>(fields.width), 2);
        putLe(out, 20, static_cast<std::uint32_t>(fields.height), 2);
        putLe(out, 22, 1, 2);
        putLe(out, 24, fields.bits, 2);
        return;
    }
    putLe(out, 18, static_cast<std::uint32_t>(fields.width), 4);
    putLe(out, 22, static_cast<std::uint32_t>(fields.height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, fields.bits, 2);
    if (fields.infoSize < 40) return;
    putLe(out, 30, fields.compression, 4);
    putLe(out, 34, static_cast<std::uint32_t>(fields.pixels.size()), 4);
    putLe(out, 38, 2835, 4);
    putLe(out, 42, 2835, 4);
    putLe(out, 46, fields.colorsUsed, 4);
}

Bytes buildBitmap(const BitmapFields& fields) {
    const std::size_t masksAfter = fields.infoSize == 40 ? 4 * fields.masks.size() : 0;
    const std::size_t entry = fields.infoSize == 12 ? 3 : 4;
    const std::size_t offset = 14 + fields.infoSize + masksAfter + entry * fields.palette.size();
    Bytes out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 10, static_cast<std::uint32_t>(offset), 4);
    putInfo(out, fields);
    for (std::size_t i = 0; i < fields.masks.size(); ++i) putLe(out, 54 + 4 * i, fields.masks[i], 4);
    for (std::size_t i = 0; i < fields.palette.size(); ++i) {
        putLe(out, 14 + fields.infoSize + masksAfter + entry * i, fields.palette[i], 3);
    }
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    putLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    return out;
}

Pixels pixelsOf(const Picture& picture) {
    Pixels out;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        out.push_back(static_cast<std::uint32_t>(picture.rgba[i]) << 24 | picture.rgba[i + 1] << 16 |
                      picture.rgba[i + 2] << 8 | picture.rgba[i + 3]);
    }
    return out;
}

BitmapFields paletted(std::int32_t width, std::int32_t height, std::uint16_t bits, std::vector<std::uint32_t> palette,
                    Bytes pixels, std::uint32_t compression = kBiRgb) {
    BitmapFields fields;
    fields.width = width;
    fields.height = height;
    fields.bits = bits;
    fields.palette = std::move(palette);
    fields.pixels = std::move(pixels);
    fields.compression = compression;
    return fields;
}

BitmapFields masked(std::int32_t width, std::int32_t height, std::uint16_t bits, std::vector<std::uint32_t> masks,
                  Bytes pixels, std::uint32_t infoSize = 40, std::uint32_t compression = kBiBitfields) {
    BitmapFields fields;
    fields.infoSize = infoSize;
    fields.width = width;
    fields.height = height;
    fields.bits = bits;
    fields.compression = compression;
    fields.masks = std::move(masks);
    fields.pixels = std::move(pixels);
    return fields;
}

BitmapFields withHeader(BitmapFields fields, std::uint32_t infoSize) {
    fields.infoSize = infoSize;
    return fields;
}

BitmapFields withColorsUsed(BitmapFields fields, std::uint32_t colorsUsed) {
    fields.colorsUsed = colorsUsed;
    return fields;
}

const std::vector<std::uint32_t> kFour = {0x000000, 0xFFFFFF, 0xFF0000, 0x0080FF};
constexpr std::uint32_t kBlack = 0x000000FF, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kSky = 0x0080FFFF;
constexpr std::uint32_t kSkipped = 0x00000000;

struct DecodedCase {
    const char* what;
    BitmapFields fields;
    std::uint32_t width, height;
    Pixels pixels;
};

// Rows are stored bottom-up unless the height is negative.
std::vector<DecodedCase> decodedCases() {
    return {
        {"1 bit, bottom-up", paletted(3, 2, 1, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), 3, 2,
         {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
        {"2 bits", paletted(5, 1, 2, kFour, {0x1B, 0x40, 0, 0}), 5, 1, {kBlack, kWhite, kRed, kSky, kWhite}},
        {"4 bits, a short palette", paletted(3, 1, 4, {0x000000, 0xFF0000, 0x0080FF}, {0x12, 0x00, 0, 0}), 3, 1,
         {kRed, kSky, kBlack}},
        {"8 bits, top-down", paletted(2, -2, 8, kFour, {3, 2, 0, 0, 1, 0, 0, 0}), 2, 2, {kSky, kRed, kWhite, kBlack}},
        {"8 bits, colours used below the count", withColorsUsed(paletted(2, 1, 8, {0x000000, 0xFF0000}, {1, 0, 0, 0}), 2),
         2, 1, {kRed, kBlack}},
        {"OS/2 1.x header, 3-byte palette", withHeader(paletted(2, 1, 8, kFour, {2, 3, 0, 0}), 12), 2, 1, {kRed, kSky}},
        {"OS/2 2.x 16-byte header", withHeader(paletted(2, 1, 4, kFour, {0x31, 0, 0, 0}), 16), 2, 1, {kSky, kWhite}},
        {"OS/2 2.x 64-byte header", withHeader(paletted(2, 1, 1, kFour, {0x80, 0, 0, 0}), 64), 2, 1, {kWhite, kBlack}},
        // An absolute run of 3 and the end of the row; a delta of one right
        // and one up, a run of 1 and the end of the picture.
        {"RLE8 with delta and end codes",
         paletted(4, 3, 8, kFour, {0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1}, kBiRle8), 4, 3,
         {kSkipped, kRed, kSkipped, kSkipped, kSkipped, kSkipped, kSkipped, kSkipped, kRed, kSky, kWhite, kSkipped}},
        // A run of 5 alternating nibbles, the end of the row, an absolute run
        // of 3 padded to two bytes, and the end of the picture.
        {"RLE4, a run of alternating nibbles and an odd absolute run",
         paletted(5, 2, 4, kFour, {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}, kBiRle4), 5, 2,
         {kSky, kWhite, kRed, kSkipped, kSkipped, kWhite, kRed, kWhite, kRed, kWhite}},
        // OS/2's RLE24: a run of 2 of one colour and the end of the row; an
        // absolute run of 3 colours, padded to two bytes, and the end.
        {"RLE24 of OS/2",
         withHeader(paletted(3, 2, 24, {}, {2, 0xFF, 0x80, 0x00, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0,
                                            0, 1},
                             kBiJpeg),
                    64),
         3, 2, {kBlack, kWhite, kRed, kSky, kSky, kSkipped}},
        // OS/2's Huffman 1D: 3 of colour 0 and 7 of colour 1; an end of
        // line, 0 of colour 0 and 10 of colour 1.
        {"Huffman 1D of OS/2", withHeader(paletted(10, 2, 1, kFour, {0x81, 0x80, 0x09, 0xA8, 0x40}, 3), 64), 10, 2,
         {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack,
          kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
        {"16 bits BI_RGB 5-5-5", masked(2, 1, 16, {}, {0x00, 0x7C, 0xFF, 0x7F}, 40, kBiRgb), 2, 1,
         {0xFF0000FF, 0xFFFFFFFF}},
        {"16 bits 5-6-5", masked(2, 1, 16, {0xF800, 0x07E0, 0x001F}, {0x1F, 0x00, 0x00, 0x84}), 2, 1,
         {0x0000FFFF, 0x848200FF}},
        {"16 bits 4-4-4-4 in a V4 header", masked(1, 1, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x5A, 0x83, 0, 0}, 108), 1, 1,
         {0x3355AA88}},
        {"16 bits 2-3-1", masked(1, 1, 16, {0x0030, 0x000E, 0x0001}, {0x2B, 0, 0, 0}, 40), 1, 1, {0xAAB6FFFF}},
        {"32 bits BI_RGB, the fourth byte no alpha", masked(1, 1, 32, {}, {1, 2, 3, 0}, 124, kBiRgb), 1, 1,
         {0x030201FF}},
        {"32 bits, masks in another order", masked(1, 1, 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, {1, 2, 3, 4}), 1, 1,
         {0x010203FF}},
        {"32 bits BI_ALPHABITFIELDS", masked(1, 1, 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {4, 3, 2, 1},
                                             40, kBiAlphaBitfields),
         1, 1, {0x01020304}},
        {"32 bits 10-10-10-2 in a V5 header",
         masked(1, 1, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, {0x00, 0x02, 0xF0, 0x7F}, 124), 1, 1,
         {0xFF008055}},
        {"32 bits, alpha in a 56-byte header", masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {9, 8, 7, 6}, 56),
         1, 1, {0x07080906}},
        {"32 bits, an empty alpha mask is opaque", masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {9, 8, 7, 6}, 108), 1,
         1, {0x070809FF}},
        {"24 bits, 52-byte header", masked(1, -1, 24, {}, {1, 2, 3, 0}, 52, kBiRgb), 1, 1, {0x030201FF}},
    };
}

TEST(BitmapDecoding, EveryKindGivesItsPixels) {
    for (const DecodedCase& c : decodedCases()) {
        SCOPED_TRACE(c.what);
        const Bytes source = buildBitmap(c.fields);
        const Decoded decoded = decodeBitmap(source.data(), source.size());
        ASSERT_TRUE(decoded.ok()) << decoded.reason;
        EXPECT_EQ(decoded.picture.width, c.width);
        EXPECT_EQ(decoded.picture.height, c.height);
        EXPECT_EQ(pixelsOf(decoded.picture), c.pixels);
    }
}

Bytes withField(Bytes bytes, std::size_t at, std::uint32_t value, int width) {
    putLe(bytes, at, value, width);
    return bytes;
}

// The first `size` bytes, with a file size to match and no size of the pixel data.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    putLe(bytes, 2, static_cast<std::uint32_t>(size), 4);
    putLe(bytes, 34, 0, 4);
    return bytes;
}

struct RefusedCase {
    const char* what;
    Bytes source;
    std::string reason;
};

std::vector<RefusedCase> refusedCases() {
    const Bytes pal8 = buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0}));
    const Bytes rle8 = buildBitmap(paletted(2, 1, 8, kFour, {3, 1, 0, 1}, kBiRle8));
    const auto masks16 = [](std::vector<std::uint32_t> masks) {
        return buildBitmap(masked(1, 1, 16, std::move(masks), {0, 0, 0, 0}));
    };
    return {
        {"planes", withField(pal8, 26, 2, 2), "its planes field is 2; only 1 is taken"},
        {"bit count", withField(pal8, 28, 7, 2), "7 bits per pixel; only 1, 2, 4, 8, 16, 24 and 32 are taken"},
        {"an index beyond the palette", buildBitmap(paletted(2, 1, 8, kFour, {1, 4, 0, 0})),
         "its pixel at column 1, row 0 from the top takes colour 4 of a palette of 4"},
        {"a palette said to be larger than its room", withField(pal8, 46, 5, 4),
         "its palette of 5 colours does not fit before its pixel data at byte 70"},
        {"rows missing", cut(pal8, pal8.size() - 1), "its pixel data holds 3 bytes, fewer than 1 rows of 4 bytes"},
        {"a file size beyond the file", withField(pal8, 2, 1000, 4), "its file header gives it 1000 bytes, but it is 74 "
                                                                     "bytes long"},
        {"a pixel data size beyond the file", withField(pal8, 34, 100, 4),
         "its header gives 100 bytes of pixel data, but it holds 4"},
        {"a run beyond its row", rle8, "its run-length codes go beyond the end of row 0 from the bottom"},
        {"runs that stop early", cut(rle8, rle8.size() - 4), "its run-length codes end before its last row"},
        {"a delta beyond the picture", buildBitmap(paletted(2, 1, 8, kFour, {0, 2, 3, 0}, kBiRle8)),
         "its run-length codes move beyond the picture"},
        {"runs top-down", buildBitmap(paletted(2, -1, 8, kFour, {0, 1}, kBiRle8)),
         "it is run-length encoded and stored top-down, which run-length coding does not allow"},
        {"RLE4 at 8 bits", buildBitmap(paletted(2, 1, 8, kFour, {0, 1}, kBiRle4)),
         "it is run-length encoded (BI_RLE4) at 8 bits per pixel; BI_RLE4 is 4"},
        {"RLE24 at 8 bits", buildBitmap(withHeader(paletted(2, 1, 8, kFour, {0, 1}, kBiJpeg), 64)),
         "it is run-length encoded (RLE24) at 8 bits per pixel; RLE24 is 24"},
        {"a PNG picture that is none", buildBitmap(paletted(2, 1, 0, {}, Bytes(40, 0x11), kBiPng)),
         "PNG: invalid signature"},
        {"Huffman 1D at 8 bits", buildBitmap(withHeader(paletted(2, 1, 8, kFour, {1, 2, 0, 0}, 3), 64)),
         "it is Huffman 1D coded at 8 bits per pixel; Huffman 1D is 1 bit"},
        {"a Huffman run beyond its row", buildBitmap(withHeader(paletted(10, 1, 1, kFour, {0x40}, 3), 64)),
         "its Huffman codes run beyond the end of row 0 from the bottom"},
        {"Huffman codes that stop early", buildBitmap(withHeader(paletted(10, 2, 1, kFour, {0x81, 0x80}, 3), 64)),
         "its Huffman codes end before its last row"},
        {"overlapping masks", masks16({0xF800, 0x0FE0, 0x001F}), "its red and green masks share bits (0000F800, 00000FE0)"},
        {"an empty colour mask", masks16({0xF800, 0, 0x001F}), "its green mask is empty"},
        {"a mask of two runs", masks16({0xF800, 0x07E0, 0x0019}), "its blue mask 00000019 is not one run of bits"},
        {"a mask beyond the pixel", masks16({0xF8000, 0x07E0, 0x001F}),
         "its red mask 000F8000 has bits beyond a 16-bit pixel"},
        {"masks at 8 bits", withField(pal8, 30, kBiBitfields, 4),
         "it has colour masks (BI_BITFIELDS) at 8 bits per pixel; masks are taken at 16 and 32 bits"},
        {"beyond the limit", withField(withField(pal8, 18, 20000, 4), 22, 20000, 4),
         "its 20000 x 20000 pixels are more than the 268435456 (2^28) that are held in memory"},
        {"an absurd resolution", withField(pal8, 38, 30000000, 4),
         "its resolution of 30000000 x 2835 pixels a metre is beyond any display's"},
    };
}

TEST(BitmapDecoding, EveryRefusalSaysWhy) {
    for (const RefusedCase& c : refusedCases()) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decodeBitmap(c.source.data(), c.source.size());
        EXPECT_EQ(decoded.reason, c.reason);
        EXPECT_TRUE(decoded.picture.rgba.empty() || !decoded.ok());
    }
}

TEST(BitmapDecoding, EveryShorterSourceIsRefusedWithoutReadingBeyondIt) {
    const Bytes whole = buildBitmap(masked(3, 2, 16, {0xF800, 0x07E0, 0x001F}, Bytes(16, 0x5A), 124));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(decodeBitmap(part.data(), part.size()).ok()) << size;
    }
    EXPECT_TRUE(decodeBitmap(whole.data(), whole.size()).ok());
}

// Plain 24- and 32-bit rows stream, their refusals included; every other
// bitmap is decoded whole.
TEST(BitmapDecoding, OnlyPlainRowsStream) {
    const Bytes plain24 = buildBitmap(masked(2, 2, 24, {}, Bytes(16, 7), 40, kBiRgb));
    const struct {
        const char* what;
        Bytes source;
        bool streams;
    } cases[] = {
        {"24 bits", plain24, true},
        {"24 bits, rows missing", cut(plain24, plain24.size() - 2), true},
        {"32 bits BI_RGB in a V5 header", buildBitmap(masked(1, 1, 32, {}, {1, 2, 3, 4}, 124, kBiRgb)), true},
        {"32 bits, blue green red masks", buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})), true},
        {"32 bits, an alpha mask in a V5 header",
         buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 124)), false},
        {"32 bits, masks in another order", buildBitmap(masked(1, 1, 32, {0xFF, 0xFF00, 0xFF0000}, {1, 2, 3, 4})), false},
        {"16 bits", buildBitmap(masked(2, 1, 16, {}, {0, 0, 0, 0}, 40, kBiRgb)), false},
        {"8 bits", buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0})), false},
        {"24 bits, OS/2 1.x header", buildBitmap(withHeader(masked(1, 1, 24, {}, {1, 2, 3, 0}, 40, kBiRgb), 12)), false},
    };
    for (const auto& c : cases) {
        const std::size_t count = std::min(c.source.size(), kBitmapHeadBytes);
        EXPECT_EQ(judgePlainRows(c.source.data(), count, c.source.size()).plain, c.streams) << c.what;
    }
}

TEST(ChannelWidening, RoundsToTheNearestOf255) {
    const struct {
        std::uint32_t value;
        unsigned bits;
        std::uint8_t widened;
    } cases[] = {{0, 5, 0}, {31, 5, 255}, {16, 5, 132}, {1, 1, 255}, {1, 2, 85}, {2, 3, 73}, {32, 6, 130},
                 {200, 8, 200}, {512, 10, 128}, {1023, 10, 255}, {0xFFFFFFFFu, 32, 255}, {0x80000000u, 32, 128}};
    for (const auto& c : cases) EXPECT_EQ(widenChannel(c.value, c.bits), c.widened) << c.value << "/" << c.bits;
}

TEST(ChannelWidening, FiveAndSixBitsPackBackToThemselves) {
    for (std::uint32_t c = 0; c < 32; ++c) EXPECT_EQ(widenChannel(c, 5) >> 3, c);
    for (std::uint32_t c = 0; c < 64; ++c) EXPECT_EQ(widenChannel(c, 6) >> 2, c);
}

TEST(PictureKinds, KnownByTheirFirstBytes) {
    const struct {
        Bytes head;
        PictureKind kind;
    } cases[] = {{{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureKind::png},
                 {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, PictureKind::none},
                 {{0xFF, 0xD8, 0xFF, 0xE0}, PictureKind::jpeg},
                 {{0xFF, 0xD8}, PictureKind::none},
                 {{'B', 'M', 0}, PictureKind::bitmap},
                 {{'B'}, PictureKind::none},
                 {{}, PictureKind::none},
                 {{'G', 'I', 'F', '8', '9', 'a'}, PictureKind::gif},
                 {{'G', 'I', 'F', '8'}, PictureKind::none},
                 {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, PictureKind::webp},
                 {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B'}, PictureKind::none},
                 {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, PictureKind::none}};
    for (const auto& c : cases) EXPECT_EQ(pictureKindOf(c.head.data(), c.head.size()), c.kind) << c.head.size();
}

TEST(PictureKinds, DamagedPngAndJpegGiveTheLibrariesReasons) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(decodePicture(png.data(), png.size()).reason.rfind("PNG: ", 0), 0u);
    EXPECT_EQ(decodePicture(jpeg.data(), jpeg.size()).reason.rfind("JPEG: ", 0), 0u);
}

TEST(PictureLimits, RefusedAboveTwoToThe28Pixels) {
    EXPECT_EQ(pictureSizeRefusal(16384, 16384), "");
    EXPECT_EQ(pictureSizeRefusal(16384, 16385),
              "its 16384 x 16385 pixels are more than the 268435456 (2^28) that are held in memory");
    EXPECT_NE(pictureSizeRefusal(0xFFFFFFFFu, 0xFFFFFFFFu), "");
}

TEST(PictureLimits, NotOpaqueCount) {
    Picture picture;
    std::string reason;
    ASSERT_TRUE(allocatePicture(picture, 2, 2, reason));
    EXPECT_EQ(countNotOpaque(picture), 4u);
    picture.rgba[3] = picture.rgba[7] = 255;
    picture.rgba[11] = 254;
    EXPECT_EQ(countNotOpaque(picture), 2u);
}

// ---- PNG, whole and row by row ----

struct PngPalette {
    std::vector<spng_plte_entry> colours;
    std::vector<std::uint8_t> alpha;  // tRNS, where given
};

// A PNG of 8-bit channels in `colourType`, `pixels` its rows without filter
// bytes, encoded by libspng.
Bytes encodePng(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, const Bytes& pixels,
                const PngPalette& palette = PngPalette()) {
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = colourType;
    EXPECT_EQ(spng_set_ihdr(context.get(), &header), 0);
    if (!palette.colours.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(palette.colours.size());
        std::copy(palette.colours.begin(), palette.colours.end(), plte.entries);
        EXPECT_EQ(spng_set_plte(context.get(), &plte), 0);
    }
    if (!palette.alpha.empty()) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<std::uint32_t>(palette.alpha.size());
        std::copy(palette.alpha.begin(), palette.alpha.end(), trns.type3_alpha);
        EXPECT_EQ(spng_set_trns(context.get(), &trns), 0);
    }
    EXPECT_EQ(spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    std::size_t size = 0;
    int error = 0;
    std::uint8_t* encoded = static_cast<std::uint8_t*>(spng_get_png_buffer(context.get(), &size, &error));
    EXPECT_EQ(error, 0);
    Bytes png(encoded, encoded + size);
    std::free(encoded);
    return png;
}

// An opaque PNG decoded row by row gives red, green and blue as libspng
// decodes them, the channels of the picture decoded whole, in order only.
TEST(PngRows, RgbRowsAsTheWholePictureHasThem) {
    const Bytes pixels = test::randomBytes(3 * 7 * 5, 31);
    const Bytes png = encodePng(7, 5, SPNG_COLOR_TYPE_TRUECOLOR, pixels);
    const Decoded whole = decodePng(png.data(), png.size());
    ASSERT_TRUE(whole.ok()) << whole.reason;
    std::string failure;
    const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
    ASSERT_NE(rows, nullptr) << failure;
    EXPECT_EQ(rows->info().width, 7u);
    EXPECT_EQ(rows->info().height, 5u);
    EXPECT_EQ(rows->info().layout, PixelLayout::rgb8);
    for (std::uint64_t y = 0; y < 5; ++y) {
        const std::uint8_t* row = rows->row(y);
        ASSERT_NE(row, nullptr) << rows->failure();
        for (std::size_t x = 0; x < 7; ++x) {
            for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(row[3 * x + c], whole.picture.rgba[4 * (7 * y + x) + c]);
            EXPECT_EQ(row[3 * x], pixels[21 * y + 3 * x]);
        }
    }
    std::string again;
    const std::unique_ptr<PngRows> skipping = PngRows::open(png.data(), png.size(), again);
    ASSERT_NE(skipping, nullptr);
    EXPECT_EQ(skipping->row(1), nullptr);
    EXPECT_EQ(skipping->failure(), "its rows were asked for out of order");
}

// A PNG that may not be opaque is decoded whole, with no reason given; an
// indexed one keeps its palette in its order, its alpha from tRNS.
TEST(PngRows, OnlyOpaquePngsAndTheirPalettes) {
    std::string failure;
    const Bytes rgba = encodePng(2, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, Bytes(16, 0x80));
    EXPECT_EQ(PngRows::open(rgba.data(), rgba.size(), failure), nullptr);
    EXPECT_EQ(failure, "");
    PngPalette palette;
    palette.colours = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    palette.alpha = {0, 128};
    const Bytes indexed = encodePng(3, 1, SPNG_COLOR_TYPE_INDEXED, {2, 0, 1}, palette);
    EXPECT_EQ(PngRows::open(indexed.data(), indexed.size(), failure), nullptr);
    EXPECT_EQ(failure, "");
    const Decoded decoded = decodePng(indexed.data(), indexed.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    EXPECT_EQ(decoded.picture.palette, Bytes({10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));
    EXPECT_EQ(Bytes(decoded.picture.rgba.data(), decoded.picture.rgba.data() + 12),
              Bytes({70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128}));
    EXPECT_EQ(pictureInfo(decoded.picture).palette, decoded.picture.palette);
    const Bytes opaque = encodePng(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, Bytes(6, 9));
    EXPECT_TRUE(decodePng(opaque.data(), opaque.size()).picture.palette.empty());
}

// A bitmap's palette too is kept in its order.
TEST(BitmapDecoding, ThePaletteIsKept) {
    const Bytes source = buildBitmap(paletted(2, 1, 8, kFour, {1, 3, 0, 0}));
    const Decoded decoded = decodeBitmap(source.data(), source.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    EXPECT_EQ(decoded.picture.palette, Bytes({0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0x80, 0xFF, 255}));
}

}  // namespace
}  // namespace bmp565
