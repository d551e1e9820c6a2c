/*
 * Checks the decoding of bitmaps and PNGs, and of some other signatures, on sources assembled in
 * memory. Small builders turn a few fields into a complete file, the case tables pair such files
 * with the pixels or the refusal text expected, and the test bodies decode and compare. PNGs come
 * from libspng's encoder, or from a builder that writes chunks with zlib where a chunk must be
 * wrong. Most PNG tests decode the same bytes whole and row by row and want one answer from both.
 * Most refusal texts are compared word for word, so rewording one in the decoder fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <spng.h>
#include <zlib.h>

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
    // The size also selects the layout that putInfo writes: 12 has 2-byte width and height, 16
    // stops after the bit count, and 40 or more have the compression, size, resolution and colour
    // count too.
    std::uint32_t infoSize = 40;
    std::int32_t width = 0;
    // Negative means rows stored top-down. putInfo writes it in two's complement, so -1 becomes
    // four bytes of FF.
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::uint32_t compression = kBiRgb;
    // In the order red, green, blue and, where there is one, alpha. They are written from byte 54
    // on whatever the header's size, so a longer header has to hold them: three masks need at
    // least 52 bytes of header, four need 56.
    std::vector<std::uint32_t> masks;
    // Written little-endian, so the low byte, blue, comes first in the file: 0x0080FF is stored as
    // FF 80 00.
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    // 0 leaves the count open. The cases then expect a palette of as many colours as fit before
    // the pixel data, so 4 for kFour at 8 bits and not 256.
    std::uint32_t colorsUsed = 0;
    // Appended as they are, so a case writes out the padding of each row to 4 bytes itself.
    Bytes pixels;  // rows as stored, or run-length codes
};

// Offsets count from the start of the file, whose own header takes the first 14 bytes. buildBitmap
// passes a buffer filled with zeros, so a field that is not written here reads as 0.
void putInfo(Bytes& out, const BitmapFields& fields) {
    putLe(out, 14, fields.infoSize, 4);
    // With 2-byte dimensions the bit count lands at byte 24 instead of 28. This header has no room
    // for a compression, a data size or a colour count, so whatever the case set for those is left
    // out.
    if (fields.infoSize == 12) {
        putLe(out, 18, static_cast<std::uint32_t>(fields.width), 2);
        putLe(out, 20, static_cast<std::uint32_t>(fields.height), 2);
        putLe(out, 22, 1, 2);
        putLe(out, 24, fields.bits, 2);
        return;
    }
    putLe(out, 18, static_cast<std::uint32_t>(fields.width), 4);
    putLe(out, 22, static_cast<std::uint32_t>(fields.height), 4);
    // The planes field, which the decoder takes only as 1; one of the refusal cases patches this
    // place to 2.
    putLe(out, 26, 1, 2);
    putLe(out, 28, fields.bits, 2);
    // A 16-byte header ends at byte 30, right after the bit count. Writing on would run over the
    // palette, which starts there.
    if (fields.infoSize < 40) return;
    putLe(out, 30, fields.compression, 4);
    // The length of what is stored, padding included, for rows, run-length codes and an embedded
    // PNG alike. Cases that shorten the file set it back to 0 with cut().
    putLe(out, 34, static_cast<std::uint32_t>(fields.pixels.size()), 4);
    // 2835 pixels a metre is about 72 an inch (2835 x 0.0254 = 72.0). The refusals of a resolution
    // quote both values, so a change here changes the texts that they expect.
    putLe(out, 38, 2835, 4);
    putLe(out, 42, 2835, 4);
    putLe(out, 46, fields.colorsUsed, 4);
}

// Lays out the file header, the info header, masks, palette and pixels in that order. A 2 x 1
// bitmap at 8 bits with kFour has its pixels at 14 + 40 + 4 x 4 = 70 and is 74 bytes long with its
// one padded row. Many cases patch or cut at such absolute offsets.
Bytes buildBitmap(const BitmapFields& fields) {
    // Masks take room of their own only after a 40-byte header; in a longer one they lie inside
    // the size already counted, and adding them again would move the palette and the pixels.
    const std::size_t masksAfter = fields.infoSize == 40 ? 4 * fields.masks.size() : 0;
    // Palette entries after a 12-byte header are 3 bytes without a spare one, so kFour takes 12
    // bytes there and 16 elsewhere.
    const std::size_t entry = fields.infoSize == 12 ? 3 : 4;
    const std::size_t offset = 14 + fields.infoSize + masksAfter + entry * fields.palette.size();
    Bytes out(offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 10, static_cast<std::uint32_t>(offset), 4);
    putInfo(out, fields);
    // Byte 54 is 14 + 40: the first byte after a 40-byte header, and also the place of the red
    // mask within a longer one, so one formula serves both.
    for (std::size_t i = 0; i < fields.masks.size(); ++i) putLe(out, 54 + 4 * i, fields.masks[i], 4);
    for (std::size_t i = 0; i < fields.palette.size(); ++i) {
        // Three bytes are written whatever the size of an entry, so the fourth byte of a 4-byte
        // entry stays 0. The tests still expect such colours to be opaque.
        putLe(out, 14 + fields.infoSize + masksAfter + entry * i, fields.palette[i], 3);
    }
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    // Comes last because it is the size of the whole file, which is known once the pixels are
    // appended.
    putLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    return out;
}

// Packs each pixel's four bytes into one number, so that a mismatch prints as readable colours.
// Bytes 00 80 FF FF become 0x0080FFFF, which is kSky.
Pixels pixelsOf(const Picture& picture) {
    Pixels out;
    // Steps over whole pixels and reads up to i + 3, so the length has to be a multiple of 4.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        // Red is widened to 32 unsigned bits before its shift: a byte is promoted to int, and 0x80
        // or more shifted left by 24 would not fit in one. The shifts by 16 and 8 do fit.
        out.push_back(static_cast<std::uint32_t>(picture.rgba[i]) << 24 | picture.rgba[i + 1] << 16 |
                      picture.rgba[i + 2] << 8 | picture.rgba[i + 3]);
    }
    return out;
}

// Starts from a 40-byte header and no colour count; withHeader and withColorsUsed change those
// afterwards. An empty palette is allowed, which the RLE24 and embedded PNG cases use.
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

// With no masks and kBiRgb this builds plain rows of 16, 24 or 32 bits as well. The default of a
// 40-byte header puts the masks between the header and the pixels.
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

// Works on fields, not on finished bytes, so buildBitmap still lays everything out for the new
// size: kFour shrinks to 3-byte entries when the size becomes 12, and the pixel offset follows.
BitmapFields withHeader(BitmapFields fields, std::uint32_t infoSize) {
    fields.infoSize = infoSize;
    return fields;
}

// Sets the count without touching the palette, so a case may state fewer or more colours than it
// stores.
BitmapFields withColorsUsed(BitmapFields fields, std::uint32_t colorsUsed) {
    fields.colorsUsed = colorsUsed;
    return fields;
}

// Indices 0 to 3 stand for black, white, red and sky. Sky has three different channel values, so
// two channels swapped anywhere show up in it.
const std::vector<std::uint32_t> kFour = {0x000000, 0xFFFFFF, 0xFF0000, 0x0080FF};
constexpr std::uint32_t kBlack = 0x000000FF, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kSky = 0x0080FFFF;
// What a pixel holds that run-length codes passed over: all four bytes 0. Its alpha sets it apart
// from kBlack, a pixel that was written with colour 0.
constexpr std::uint32_t kSkipped = 0x00000000;

Pixels times(std::size_t count, std::uint32_t pixel) { return Pixels(count, pixel); }

// The parts are taken top row first, the order in which pixelsOf lists a picture, although the
// codes of most cases store the bottom row first.
Pixels joined(std::initializer_list<Pixels> parts) {
    Pixels out;
    for (const Pixels& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Width and height are those of the decoded picture, so a case stored with a height of -2 expects
// 2 here.
struct DecodedCase {
    const char* what;
    BitmapFields fields;
    std::uint32_t width, height;
    Pixels pixels;
};

// Rows are stored bottom-up unless the height is negative.
std::vector<DecodedCase> decodedCases() {
    // Example of the row order: 0xA0 is 101 in bits and gives the bottom row white, black, white,
    // while 0x40 is 010 and gives the top row, listed first. Example of the masks: bytes 00 84 are
    // 0x8400, so 5-6-5 gives red 16 and green 32, widened to 0x84 (16 x 255 / 31 = 131.6) and 0x82
    // (32 x 255 / 63 = 129.5). Bytes 00 02 F0 7F at 10-10-10-2 give red 1023, green 0, blue 512
    // and alpha 1 of 3, which become FF, 00, 80 and 55.
    return {
        {"1 bit, bottom-up", paletted(3, 2, 1, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), 3, 2,
         {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
        {"1 bit, one pixel a row", paletted(1, 2, 1, {0x000000, 0xFFFFFF}, {0x80, 0, 0, 0, 0x00, 0, 0, 0}), 1, 2,
         {kBlack, kWhite}},
        {"1 bit, 33 pixels a row", paletted(33, 2, 1, {0x000000, 0xFFFFFF},
                                            {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 33, 2,
         joined({times(33, kBlack), times(33, kWhite)})},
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
        // Names the case in each failure message up to the end of this round of the loop.
        SCOPED_TRACE(c.what);
        const Bytes source = buildBitmap(c.fields);
        const Decoded decoded = decodeBitmap(source.data(), source.size());
        // An ASSERT returns from the test, so a case that is refused also ends the cases after it.
        // Without it, the comparisons below would report an empty picture instead of the reason.
        ASSERT_TRUE(decoded.ok()) << decoded.reason;
        EXPECT_EQ(decoded.picture.width, c.width);
        EXPECT_EQ(decoded.picture.height, c.height);
        EXPECT_EQ(pixelsOf(decoded.picture), c.pixels);
    }
}

// Patches a finished file and leaves every other field as it was, so the file disagrees with
// itself in just that place. With a header of 40 bytes or more the offsets are: 2 file size, 10
// start of the pixels, 18 width, 22 height, 26 planes, 28 bits, 30 compression, 34 data size, 38
// and 42 resolution, 46 colour count.
Bytes withField(Bytes bytes, std::size_t at, std::uint32_t value, int width) {
    putLe(bytes, at, value, width);
    return bytes;
}

// The first `size` bytes, with a file size to match and no size of the pixel data.
Bytes cut(Bytes bytes, std::size_t size) {
    // Both size fields are then made to agree with the shorter file. Left as they were, the checks
    // of those sizes, which have cases of their own, could refuse the file before the missing
    // bytes are noticed.
    bytes.resize(size);
    putLe(bytes, 2, static_cast<std::uint32_t>(size), 4);
    putLe(bytes, 34, 0, 4);
    return bytes;
}

// One source and the exact text of its refusal. In boundCases an empty text means that the source
// must be taken.
struct RefusedCase {
    const char* what;
    Bytes source;
    std::string reason;
};

std::vector<RefusedCase> refusedCases() {
    // The palette fills bytes 54 to 69 and the row starts at byte 70. A colour count patched to 5
    // would need 20 bytes where there are 16.
    const Bytes pal8 = buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0}));
    // A run of 5 in a row of 2 pixels, which is padded to 4 bytes: one more than the padding
    // allows. Cutting the last 4 bytes takes away all of the codes.
    const Bytes rle8 = buildBitmap(paletted(2, 1, 8, kFour, {5, 1, 0, 1}, kBiRle8));
    // Builds one 16-bit pixel with the given masks. 0xF800 and 0x0FE0 share bit 11, 0x0019 is
    // 11001 in bits and so two runs, and 0xF8000 reaches bits 16 to 19, above a 16-bit pixel.
    const auto masks16 = [](std::vector<std::uint32_t> masks) {
        return buildBitmap(masked(1, 1, 16, std::move(masks), {0, 0, 0, 0}));
    };
    // Each case breaks one rule, so that its refusal is the one expected. The case beyond the
    // limit shows an order of checks: 20000 x 20000 is 400000000 pixels in a file of 74 bytes, and
    // the text must speak of the limit, not of missing rows.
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
        {"a run beyond its row and its padding", rle8, "its run-length codes go beyond the end of row 0 from the bottom"},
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
        // The texts hold the numbers of the source, such as a column or a byte count, so this
        // checks what the decoder found as well as its wording.
        EXPECT_EQ(decoded.reason, c.reason);
        EXPECT_TRUE(decoded.picture.rgba.empty() || !decoded.ok());
    }
}

// ---- run-length codes at their bounds ----

// RLE8 and RLE4 codes of kFour's colours, RLE24 codes of blue, green, red.
BitmapFields rle8(std::int32_t width, std::int32_t height, Bytes codes) {
    return paletted(width, height, 8, kFour, std::move(codes), kBiRle8);
}
// Each code byte holds two colours, the high nibble first: 0x12 is white, then red.
BitmapFields rle4(std::int32_t width, std::int32_t height, Bytes codes) {
    return paletted(width, height, 4, kFour, std::move(codes), kBiRle4);
}
// The value behind kBiJpeg means RLE24 in a 64-byte OS/2 header and an embedded JPEG in a Windows
// header, so the header size is what makes these bytes run-length codes.
BitmapFields rle24(std::int32_t width, std::int32_t height, Bytes codes) {
    return withHeader(paletted(width, height, 24, {}, std::move(codes), kBiJpeg), 64);
}

// Either the pixels or the reason counts: an empty reason means the codes are taken and the pixels
// are compared, otherwise the pixels are left empty and ignored.
struct RunsCase {
    const char* what;
    BitmapFields fields;
    Pixels pixels;       // rows top-down, where the codes are taken
    std::string reason;  // where they are refused
};

// Rows in these texts are counted from the bottom, in the order in which the codes store them,
// unlike the palette texts, which count from the top.
const char kBeyondRow0[] = "its run-length codes go beyond the end of row 0 from the bottom";
// The counterpart for codes that start a run once every row has ended; a position there is allowed
// as long as nothing is drawn from it.
const char kBeyondLastRow[] = "its run-length codes go beyond its last row";
const char kMoveBeyond[] = "its run-length codes move beyond the picture";
const char kRunsEnd[] = "its run-length codes end before its last row";

// A run may end within the padding of its row (a row of 5 pixels is 8 at 8
// and 4 bits, a row of 3 is 4 at 24 bits) and what lies past the width is
// dropped, not written into the next row; a run one pixel further, a run or
// a delta after the last row, a delta past the width or the height and codes
// cut within their last absolute run are refused.
std::vector<RunsCase> runsCases() {
    // none5 is a row that no code wrote, so it is expected as zeros with alpha 0, not as colour 0
    // of the palette.
    const Pixels sky5 = times(5, kSky), red5 = times(5, kRed), none5 = times(5, kSkipped);
    // The pairs of cases also fix the order of checks. After a run of 5, three pixels of colour 9
    // fall on columns 5 to 7, the padding, and are dropped although the palette has 4 colours.
    // After a run of 8, one pixel of colour 9 is refused for passing the row's end, not for its
    // colour. The codes 1 2, 0 2 0 2, 0 1 draw one red pixel and move up two rows in a picture of
    // two, which is allowed since no run follows.
    return {
        {"RLE8, a run that ends within the padding of the top row", rle8(5, 2, {5, 2, 0, 0, 8, 3, 0, 0, 0, 1}),
         joined({sky5, red5}), ""},
        {"RLE8, a run into the padding then one to its end", rle8(5, 1, {6, 1, 2, 0, 0, 1}), times(5, kWhite), ""},
        {"RLE8, a run one past the padding", rle8(5, 1, {9, 1, 0, 0, 0, 1}), {}, kBeyondRow0},
        {"RLE8, runs one past the padding", rle8(5, 1, {8, 1, 1, 2, 0, 1}), {}, kBeyondRow0},
        {"RLE8, an absolute run that ends within the padding",
         rle8(5, 1, {0, 8, 1, 2, 3, 1, 2, 3, 1, 2, 0, 0, 0, 1}), {kWhite, kRed, kSky, kWhite, kRed}, ""},
        {"RLE8, an absolute run one past the padding", rle8(5, 1, {0, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0, 0, 1}),
         {}, kBeyondRow0},
        {"RLE8, an index beyond the palette in the padding is dropped", rle8(5, 1, {5, 1, 3, 9, 0, 1}),
         times(5, kWhite), ""},
        {"RLE8, an index beyond the palette within the width", rle8(5, 1, {4, 1, 1, 9, 0, 1}), {},
         "its pixel at column 4, row 0 from the top takes colour 9 of a palette of 4"},
        {"RLE8, an index one beyond the palette", rle8(5, 1, {1, 4, 0, 1}), {},
         "its pixel at column 0, row 0 from the top takes colour 4 of a palette of 4"},
        {"RLE8, an index beyond the palette past the padding", rle8(5, 1, {8, 1, 1, 9, 0, 1}), {}, kBeyondRow0},
        {"RLE8, an index beyond the palette after the last row", rle8(2, 1, {2, 1, 0, 0, 1, 9}), {}, kBeyondLastRow},
        {"RLE8, no padding in a row of 4", rle8(4, 1, {5, 1, 0, 0, 0, 1}), {}, kBeyondRow0},
        {"RLE8, a row of 128 to its end", rle8(128, 1, {128, 1, 0, 0, 0, 1}), times(128, kWhite), ""},
        {"RLE8, a row of 128 and one more", rle8(128, 1, {128, 1, 1, 1, 0, 0, 0, 1}), {}, kBeyondRow0},
        {"RLE8, a stray byte after the last row", rle8(2, 1, {2, 1, 0, 0, 7}), times(2, kWhite), ""},
        {"RLE8, the end of the last row, then the end of the picture", rle8(2, 1, {2, 1, 0, 0, 0, 1}),
         times(2, kWhite), ""},
        {"RLE8, a run after the last row", rle8(2, 1, {2, 1, 0, 0, 1, 1}), {}, kBeyondLastRow},
        {"RLE8, a run after the last row of two", rle8(2, 2, {2, 1, 0, 0, 2, 1, 0, 0, 1, 1, 0, 1}), {},
         kBeyondLastRow},
        {"RLE8, a delta to the width, then the next row", rle8(5, 2, {0, 2, 5, 0, 0, 0, 5, 1, 0, 1}),
         joined({times(5, kWhite), none5}), ""},
        {"RLE8, a delta past the width", rle8(5, 2, {0, 2, 6, 0, 0, 1}), {}, kMoveBeyond},
        {"RLE8, a delta to the height", rle8(5, 2, {1, 2, 0, 2, 0, 2, 0, 1}),
         joined({none5, {kRed, kSkipped, kSkipped, kSkipped, kSkipped}}), ""},
        {"RLE8, a delta past the height", rle8(5, 2, {0, 2, 0, 3, 0, 1}), {}, kMoveBeyond},
        {"RLE8, a run after a delta to the height", rle8(5, 2, {0, 2, 0, 2, 1, 1}), {}, kBeyondLastRow},
        {"RLE8, codes that end with the last row", rle8(2, 1, {2, 3, 0, 0}), times(2, kSky), ""},
        {"RLE8, codes without the end of the last row", rle8(2, 1, {2, 3}), {}, kRunsEnd},
        {"RLE8, a last absolute run without its pad byte", rle8(3, 1, {0, 3, 1, 2, 3}), {}, kRunsEnd},
        {"RLE8, a last absolute run without its last pixel", rle8(4, 1, {0, 4, 1, 2, 3}), {}, kRunsEnd},
        {"RLE8, a run without its value", rle8(4, 1, {4}), {}, kRunsEnd},
        {"RLE8, a delta without its moves", rle8(4, 1, {0, 2, 1}), {}, kRunsEnd},
        {"RLE4, a run that ends within the padding of the top row",
         rle4(5, 2, {5, 0x22, 0, 0, 8, 0x33, 0, 0, 0, 1}), joined({sky5, red5}), ""},
        {"RLE4, a run one past the padding", rle4(5, 1, {9, 0x11, 0, 0, 0, 1}), {}, kBeyondRow0},
        {"RLE4, an absolute run that ends within the padding", rle4(5, 1, {0, 8, 0x12, 0x31, 0x20, 0x00, 0, 1}),
         {kWhite, kRed, kSky, kWhite, kRed}, ""},
        {"RLE4, a last absolute run without its last pixels", rle4(5, 1, {0, 5, 0x12, 0x31}), {}, kRunsEnd},
        {"RLE4, a delta to the width and the height", rle4(5, 1, {0, 2, 5, 1, 0, 1}), none5, ""},
        {"RLE4, a run after the last row", rle4(2, 1, {2, 0x11, 0, 0, 2, 0x11}), {}, kBeyondLastRow},
        {"RLE24, a run that ends within the padding", rle24(3, 1, {4, 0xFF, 0x80, 0x00, 0, 0, 0, 1}),
         times(3, kSky), ""},
        {"RLE24, a run one past the padding", rle24(3, 1, {5, 0xFF, 0x80, 0x00, 0, 1}), {}, kBeyondRow0},
        {"RLE24, no padding in a row of one pixel", rle24(1, 1, {2, 0xFF, 0x80, 0x00, 0, 1}), {}, kBeyondRow0},
        {"RLE24, a last absolute run without its last byte", rle24(3, 1, {0, 3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
         {}, kRunsEnd},
        {"RLE24, a run after the last row", rle24(1, 1, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0}), {}, kBeyondLastRow},
    };
}

TEST(BitmapDecoding, RunLengthCodesAtTheirBounds) {
    for (const RunsCase& c : runsCases()) {
        SCOPED_TRACE(c.what);
        const Bytes source = buildBitmap(c.fields);
        const Decoded decoded = decodeBitmap(source.data(), source.size());
        // Compared for the cases that are taken too: their reason is empty, so this line is also
        // the check that they decode.
        EXPECT_EQ(decoded.reason, c.reason);
        // A refused case lists no pixels, so there is nothing to compare.
        if (c.reason.empty()) {
            EXPECT_EQ(pixelsOf(decoded.picture), c.pixels);
        }
    }
}

TEST(BitmapDecoding, EveryShorterSourceIsRefusedWithoutReadingBeyondIt) {
    // 14 bytes of file header, 124 of info header with the masks inside, and two rows of 3 pixels
    // at 2 bytes, padded from 6 to 8 bytes: 154 bytes in all.
    const Bytes whole = buildBitmap(masked(3, 2, 16, {0xF800, 0x07E0, 0x001F}, Bytes(16, 0x5A), 124));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // A copy of just these bytes, so that the rest of the bitmap does not lie behind them in
        // memory, where a read beyond the end would find plausible data.
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // The length is printed on failure, since all the rounds share this one line.
        EXPECT_FALSE(decodeBitmap(part.data(), part.size()).ok()) << size;
    }
    // Without this the loop would also pass for a bitmap that is refused for some other fault at
    // its full length.
    EXPECT_TRUE(decodeBitmap(whole.data(), whole.size()).ok());
}

// Every head of 0 to 60 bytes (and every shorter file) of bitmaps whose
// headers end at byte 54 or later, each in a heap block of its own size, is
// asked every question of the header reader and decoded: nothing is read
// beyond it (the sanitizers preset sees a read past the block), and none is
// taken.
TEST(BitmapDecoding, EveryHeadOfUpTo60BytesIsReadWithinItself) {
    // Covers a 40-byte header without masks, with three and with four masks after it, a 56-byte
    // header with its masks inside, the 12-byte header, and run-length codes, since each of them
    // ends its headers by a rule of its own.
    const Bytes kinds[] = {
        buildBitmap(masked(2, 2, 24, {}, Bytes(16, 7), 40, kBiRgb)),
        buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})),
        buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 40, kBiAlphaBitfields)),
        buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 56)),
        buildBitmap(withHeader(paletted(2, 1, 8, kFour, {1, 2, 0, 0}), 12)),
        buildBitmap(paletted(2, 1, 8, kFour, {0, 1}, kBiRle8)),
    };
    for (const Bytes& whole : kinds) {
        // The whole file is left out because it would be taken. The bitmap with the 12-byte header
        // is 14 + 12 + 12 + 4 = 42 bytes long, so it stops at 41; the others are 70 bytes or
        // longer and run up to 60.
        for (std::size_t size = 0; size < std::min<std::size_t>(whole.size(), 61); ++size) {
            SCOPED_TRACE(testing::Message() << whole.size() << "-byte bitmap cut to " << size);
            // A plain array of the exact size, where a vector could have spare capacity that hides
            // a read past the end. For size 0 it is a block with no byte that may be read.
            const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
            std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size), block.get());
            const std::uint8_t* head = block.get();
            const BitmapHeaders h = readBitmapHeaders(head, size);
            // Two bytes are enough to tell the signature, and fewer must not be taken for it.
            EXPECT_EQ(h.signature, size >= 2);
            // Headers may be called complete only when the file header and the whole info header
            // of the recognised kind are there. The kind is tested before it is followed, because
            // a short head may not have one yet.
            EXPECT_FALSE(h.complete && h.kind && size < kFileHeaderSize + h.kind->size);
            // In a 40-byte header the bit count is at bytes 28 and 29, so a head of fewer than 30
            // bytes has to answer 0. The 12-byte header has its count earlier, yet the same answer
            // is expected of it.
            EXPECT_TRUE(size >= 30 || bitmapBitCount(head, size) == 0);
            // Takes the bytes at hand and the size of the whole source as separate numbers. Here
            // they are equal, so the head is judged as a complete, too short file.
            const PlainRowsJudgement plain = judgePlainRows(head, size, size);
            // A cut file may still be judged as plain rows, since plain rows are refused by the
            // path that streams them, but the judgement must then carry its reason.
            EXPECT_TRUE(!plain.plain || !plain.reason.empty());
            EXPECT_FALSE(readBitmapFormat(head, size).reason.empty());
            EXPECT_FALSE(decodeBitmap(head, size).ok());
            EXPECT_FALSE(decodePicture(head, size).ok());
            EXPECT_FALSE(isWholePicture(head, size, size));
            // Compares two truths: a head is classed as no bitmap exactly when it is shorter than
            // kHeaderSize. From that length on it counts as a bitmap, even though decoding it is
            // refused.
            EXPECT_EQ(classifySource(head, size) == SourceKind::notBitmap, size < kHeaderSize);
        }
    }
}

// Plain 24- and 32-bit rows stream, their refusals included; every other
// bitmap is decoded whole.
TEST(BitmapDecoding, OnlyPlainRowsStream) {
    // Two rows of 2 pixels at 3 bytes, padded from 6 to 8 bytes each. Cut by 2 bytes it lacks a
    // part of its last row and still has to be judged plain.
    const Bytes plain24 = buildBitmap(masked(2, 2, 24, {}, Bytes(16, 7), 40, kBiRgb));
    const struct {
        const char* what;
        Bytes source;
        // True for 24 bits, and for 32 bits stored as blue, green and red with no alpha in use. An
        // alpha mask of 0 counts as none, while one with bits in it, or colours in another order,
        // gives false. With masks, missing rows make it false as well, unlike at 24 bits.
        bool streams;
    } cases[] = {
        {"24 bits", plain24, true},
        {"24 bits, rows missing", cut(plain24, plain24.size() - 2), true},
        {"32 bits BI_RGB in a V5 header", buildBitmap(masked(1, 1, 32, {}, {1, 2, 3, 4}, 124, kBiRgb)), true},
        {"32 bits, blue green red masks", buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})), true},
        {"32 bits, blue green red masks, rows missing",
         cut(buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})), 69), false},
        {"32 bits, an alpha mask in a 56-byte header",
         buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 56)), false},
        {"32 bits, an empty alpha mask in a 56-byte header",
         buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4}, 56)), true},
        {"32 bits, an alpha mask in a V5 header",
         buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 124)), false},
        {"32 bits, masks in another order", buildBitmap(masked(1, 1, 32, {0xFF, 0xFF00, 0xFF0000}, {1, 2, 3, 4})), false},
        {"16 bits", buildBitmap(masked(2, 1, 16, {}, {0, 0, 0, 0}, 40, kBiRgb)), false},
        {"8 bits", buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0})), false},
        {"24 bits, OS/2 1.x header", buildBitmap(withHeader(masked(1, 1, 24, {}, {1, 2, 3, 0}, 40, kBiRgb), 12)), false},
    };
    for (const auto& c : cases) {
        // Only the head is handed over, with the source's full size beside it, so the judgement
        // has to come from the headers and that number and not from the pixel bytes.
        const std::size_t count = std::min(c.source.size(), kBitmapHeadBytes);
        EXPECT_EQ(judgePlainRows(c.source.data(), count, c.source.size()).plain, c.streams) << c.what;
    }
}

TEST(ChannelWidening, RoundsToTheNearestOf255) {
    // The expected value is value x 255 / (2^bits - 1), rounded to the nearest: 2 of 3 bits is 510
    // / 7 = 72.9, so 73, and 512 of 10 bits is 130560 / 1023 = 127.6, so 128. The cases at 32 bits
    // guard against overflow, as 0xFFFFFFFF x 255 does not fit in 32 bits.
    const struct {
        std::uint32_t value;
        unsigned bits;
        std::uint8_t widened;
    } cases[] = {{0, 5, 0}, {31, 5, 255}, {16, 5, 132}, {1, 1, 255}, {1, 2, 85}, {2, 3, 73}, {32, 6, 130},
                 {200, 8, 200}, {512, 10, 128}, {1023, 10, 255}, {0xFFFFFFFFu, 32, 255}, {0x80000000u, 32, 128}};
    for (const auto& c : cases) EXPECT_EQ(widenChannel(c.value, c.bits), c.widened) << c.value << "/" << c.bits;
}

TEST(ChannelWidening, FiveAndSixBitsPackBackToThemselves) {
    // Keeping the top 5 or 6 bits must give the value back, so a 5-6-5 source survives widening
    // and packing. For example 1 of 5 bits widens to 8 (8.2 rounded), and 8 >> 3 is 1.
    for (std::uint32_t c = 0; c < 32; ++c) EXPECT_EQ(widenChannel(c, 5) >> 3, c);
    for (std::uint32_t c = 0; c < 64; ++c) EXPECT_EQ(widenChannel(c, 6) >> 2, c);
}

TEST(PictureKinds, KnownByTheirFirstBytes) {
    // Most kinds have a pair of cases: the shortest head that is known, then one that falls short
    // of it. PNG needs all 8 bytes, GIF all 6 and WebP 12, since "RIFF" alone also starts other
    // formats; the four bytes between "RIFF" and "WEBP" are a size and may be 0 here.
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
    // The empty head matters because data() of an empty vector may be null: with a size of 0 the
    // pointer must not be read.
    for (const auto& c : cases) EXPECT_EQ(pictureKindOf(c.head.data(), c.head.size()), c.kind) << c.head.size();
}

// What starts as none of the pictures is said to be none, unless it is too
// short to tell.
TEST(PictureKinds, WhatIsNoPicture) {
    // 'B' may be the start of "BM", so a single byte is called too short, while "ab" begins like
    // none of the signatures and two bytes settle it.
    const Bytes one = {'B'}, two = {'a', 'b'};
    EXPECT_EQ(decodePicture(one.data(), one.size()).reason, "it is 1 byte long, too short for its headers");
    EXPECT_EQ(decodePicture(two.data(), two.size()).reason,
              "it is no PNG, JPEG, GIF, WebP or bitmap: it starts with none of their signatures");
    // A valid pointer with a size of 0, so the answer has to come from the size.
    EXPECT_EQ(decodePicture(one.data(), 0).reason, "it is empty");
}

TEST(PictureKinds, DamagedPngAndJpegGiveTheLibrariesReasons) {
    // The signature, then a chunk that announces 13 bytes of IHDR and ends before the first of
    // them. The JPEG below goes from its start marker straight to its end marker, with no picture
    // between.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    // rfind with position 0 tests whether the text starts with the prefix. What follows is the
    // library's wording and is left open here.
    EXPECT_EQ(decodePicture(png.data(), png.size()).reason.rfind("PNG: ", 0), 0u);
    EXPECT_EQ(decodePicture(jpeg.data(), jpeg.size()).reason.rfind("JPEG: ", 0), 0u);
}

TEST(PictureLimits, RefusedAboveTwoToThe28Pixels) {
    // 16384 x 16384 is 2^28 exactly and is the last size taken; one more row is refused.
    EXPECT_EQ(pictureSizeRefusal(16384, 16384), "");
    EXPECT_EQ(pictureSizeRefusal(16384, 16385),
              "its 16384 x 16385 pixels are more than the 268435456 (2^28) that are held in memory");
    // The product has to be formed in 64 bits. In 32 bits, 0xFFFFFFFF x 0xFFFFFFFF would wrap
    // round to 1 and pass as a tiny picture.
    EXPECT_NE(pictureSizeRefusal(0xFFFFFFFFu, 0xFFFFFFFFu), "");
}

TEST(PictureLimits, NotOpaqueCount) {
    Picture picture;
    std::string reason;
    ASSERT_TRUE(allocatePicture(picture, 2, 2, reason));
    // None of the pixels of a newly allocated picture is opaque until its alpha is written, so all
    // 4 are counted.
    EXPECT_EQ(countNotOpaque(picture), 4u);
    // Bytes 3, 7 and 11 are the alphas of pixels 0, 1 and 2. The first two become opaque, 254 is
    // still counted, and so is the untouched fourth pixel, which makes 2.
    picture.rgba[3] = picture.rgba[7] = 255;
    picture.rgba[11] = 254;
    EXPECT_EQ(countNotOpaque(picture), 2u);
    // The flag is believed over the bytes: two alphas are still below 255, yet the count is 0.
    // Code that sets it therefore promises that every alpha is 255.
    picture.opaque = true;
    EXPECT_EQ(countNotOpaque(picture), 0u);
}

// Counted over runs of every length around the 16-pixel rounds and the 63
// rounds that a count of bytes holds, every colour byte 255: every pixel
// opaque, none, and all but one in seven, the first among them.
TEST(PictureLimits, NotOpaqueCountOfEveryLength) {
    // 16 x 63 is 1008, so 1007, 1008 and 1009 lie on either side of one full count, and 2016 is
    // two of them. 15, 16 and 17 do the same for a single round.
    for (const std::size_t pixels : {0u, 1u, 15u, 16u, 17u, 1007u, 1008u, 1009u, 1024u, 2016u, 2047u, 100000u}) {
        SCOPED_TRACE(pixels);
        Bytes rgba(4 * pixels, 255);
        EXPECT_EQ(countNotOpaque(rgba.data(), pixels), 0u);
        std::uint64_t expected = 0;
        // i % 255 is at most 254, so each alpha written here counts as not opaque, with values
        // from all over the range. Pixels 0, 7 and 14 are changed in a run of 15, so 3 are
        // expected there.
        for (std::size_t i = 0; i < pixels; i += 7, ++expected) rgba[4 * i + 3] = static_cast<std::uint8_t>(i % 255);
        EXPECT_EQ(countNotOpaque(rgba.data(), pixels), expected);
        // The colour bytes stay at 255, so a count that looked at the wrong byte of a pixel would
        // not reach the full number.
        for (std::size_t i = 0; i < pixels; ++i) rgba[4 * i + 3] = 0;
        EXPECT_EQ(countNotOpaque(rgba.data(), pixels), pixels);
    }
}

// ---- PNG, whole and row by row ----

struct PngPalette {
    // The fourth member of an entry is left at 0 in these tests and carries no transparency; that
    // goes into `alpha`.
    std::vector<spng_plte_entry> colours;
    // May be shorter than the colours: entry i belongs to colour i, and colours without an entry
    // are opaque, as PNG defines it.
    std::vector<std::uint8_t> alpha;  // tRNS, where given
};

// A PNG of 8-bit channels in `colourType`, `pixels` its rows without filter
// bytes, encoded by libspng.
Bytes encodePng(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, const Bytes& pixels,
                const PngPalette& palette = PngPalette(), bool interlaced = false, std::uint8_t depth = 8) {
    // The context is freed on every way out of the function by spng_free_ctx's role as the
    // deleter, here spng_ctx_free.
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    // Set before the encoding starts, so that libspng collects the PNG in memory of its own, which
    // spng_get_png_buffer hands over at the end.
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Zeroed first because the compression and filter methods are not set below, and 0 is the one
    // value that PNG defines for each.
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = depth;
    header.color_type = colourType;
    header.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    EXPECT_EQ(spng_set_ihdr(context.get(), &header), 0);
    if (!palette.colours.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(palette.colours.size());
        // The entries go into libspng's fixed array of 256, so a longer palette must not be passed
        // in. Palettes of a wrong length are built chunk by chunk with pngOf instead.
        std::copy(palette.colours.begin(), palette.colours.end(), plte.entries);
        EXPECT_EQ(spng_set_plte(context.get(), &plte), 0);
    }
    // Follows the palette, since each alpha belongs to a colour of it.
    if (!palette.alpha.empty()) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<std::uint32_t>(palette.alpha.size());
        std::copy(palette.alpha.begin(), palette.alpha.end(), trns.type3_alpha);
        EXPECT_EQ(spng_set_trns(context.get(), &trns), 0);
    }
    // SPNG_FMT_PNG means the input already has the PNG's own samples, so its size has to be the
    // packed rows exactly: 1-bit rows of 9 pixels take 2 bytes each. For an interlaced PNG the
    // input is still the plain picture, and libspng splits it into passes. Finalizing writes the
    // end of the file as well.
    EXPECT_EQ(spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    std::size_t size = 0;
    int error = 0;
    // This hands ownership over: the buffer comes from malloc and is released with free below,
    // after its bytes are copied into the result.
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
    // A null result means refused, with the reason in `failure`. Once it is open, later failures
    // come from failure() of the object itself.
    const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
    ASSERT_NE(rows, nullptr) << failure;
    EXPECT_EQ(rows->info().width, 7u);
    EXPECT_EQ(rows->info().height, 5u);
    // An RGB PNG streams 3 bytes a pixel, while the picture decoded whole has 4, so the two
    // indices in the loop below differ.
    EXPECT_EQ(rows->info().layout, PixelLayout::rgb8);
    for (std::uint64_t y = 0; y < 5; ++y) {
        // The rows are asked for from 0 upwards, one after the other, the order that the reader
        // insists on.
        const std::uint8_t* row = rows->row(y);
        ASSERT_NE(row, nullptr) << rows->failure();
        for (std::size_t x = 0; x < 7; ++x) {
            for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(row[3 * x + c], whole.picture.rgba[4 * (7 * y + x) + c]);
            // Compares with the samples that were encoded, 21 bytes a row, so an error that both
            // ways of decoding share would show as well.
            EXPECT_EQ(row[3 * x], pixels[21 * y + 3 * x]);
        }
    }
    std::string again;
    const std::unique_ptr<PngRows> skipping = PngRows::open(png.data(), png.size(), again);
    ASSERT_NE(skipping, nullptr);
    // Row 1 is asked for first, with row 0 skipped. The reader refuses it with a reason, not with
    // a wrong row.
    EXPECT_EQ(skipping->row(1), nullptr);
    EXPECT_EQ(skipping->failure(), "its rows were asked for out of order");
}

// Every kind of PNG, interlaced or not, gives its rows as the picture
// decoded whole has them: red, green and blue where every pixel is opaque,
// with alpha where one may not be, counted as they are handed out. An
// indexed one keeps its palette in its order, its alpha from tRNS.
TEST(PngRows, EveryKindAsTheWholePictureHasIt) {
    PngPalette palette;
    palette.colours = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    PngPalette translucent = palette;
    // Two alphas for three colours: colour 0 is transparent, colour 1 half so, and colour 2 has to
    // come out as 255.
    translucent.alpha = {0, 128};
    Bytes indices = test::randomBytes(9 * 7, 3);
    // Brings each random byte into the range 0 to 2, because an index beyond the palette of three
    // would be refused.
    for (std::uint8_t& index : indices) index %= 3;
    const struct {
        const char* what;
        std::uint8_t colourType;
        Bytes pixels;
        PngPalette palette;
        // Expected of the picture's flag and, through it, of the layout of the rows: 3 bytes a
        // pixel where true, 4 where false.
        bool opaque;
    } cases[] = {
        {"RGB", SPNG_COLOR_TYPE_TRUECOLOR, test::randomBytes(3 * 9 * 7, 4), {}, true},
        {"RGBA", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, test::randomBytes(4 * 9 * 7, 5), {}, false},
        {"grey and alpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, test::randomBytes(2 * 9 * 7, 6), {}, false},
        {"indexed", SPNG_COLOR_TYPE_INDEXED, indices, palette, true},
        {"indexed with tRNS", SPNG_COLOR_TYPE_INDEXED, indices, translucent, false},
    };
    for (const auto& c : cases) {
        // The same pixels are encoded both ways, and nothing expected below depends on which it
        // was.
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (interlaced ? ", interlaced" : ""));
            const Bytes png = encodePng(9, 7, c.colourType, c.pixels, c.palette, interlaced);
            const Decoded whole = decodePng(png.data(), png.size());
            ASSERT_TRUE(whole.ok()) << whole.reason;
            EXPECT_EQ(whole.picture.opaque, c.opaque);
            std::string failure;
            const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
            ASSERT_NE(rows, nullptr) << failure;
            EXPECT_EQ(rows->info().layout, c.opaque ? PixelLayout::rgb8 : PixelLayout::rgba8);
            const unsigned channels = c.opaque ? 3 : 4;
            for (std::uint64_t y = 0; y < 7; ++y) {
                const std::uint8_t* row = rows->row(y);
                ASSERT_NE(row, nullptr) << rows->failure();
                for (std::size_t x = 0; x < 9; ++x) {
                    for (std::size_t k = 0; k < channels; ++k) {
                        // Where the rows have alpha, k reaches 3 and the alpha is compared with
                        // the colours.
                        EXPECT_EQ(row[channels * x + k], whole.picture.rgba[4 * (9 * y + x) + k]) << x << "," << y;
                    }
                }
            }
            // Read after the last row, because the reader adds to this count as it hands rows out.
            // The other side counts the raw bytes and not the picture, whose opaque flag would
            // give 0 without looking at them.
            EXPECT_EQ(rows->notOpaque(), countNotOpaque(whole.picture.rgba.data(), 9 * 7));
            // Checks the promise of the opaque flag: where it is expected, no alpha in the bytes
            // may be below 255.
            EXPECT_TRUE(!c.opaque || countNotOpaque(whole.picture.rgba.data(), 9 * 7) == 0);
        }
    }
    const Bytes indexed = encodePng(3, 1, SPNG_COLOR_TYPE_INDEXED, {2, 0, 1}, translucent);
    const Decoded decoded = decodePng(indexed.data(), indexed.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    // Four bytes a colour in the palette's own order, although the pixels use colour 2 first. The
    // alphas 0 and 128 come from tRNS, and the 255 fills in for the colour that has none.
    EXPECT_EQ(decoded.picture.palette, Bytes({10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));
    EXPECT_EQ(Bytes(decoded.picture.rgba.data(), decoded.picture.rgba.data() + 12),
              Bytes({70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128}));
    // The description made from a picture has to carry the palette along unchanged.
    EXPECT_EQ(pictureInfo(decoded.picture).palette, decoded.picture.palette);
    // A PNG without indices leaves the palette empty, so an empty palette tells the two kinds
    // apart.
    const Bytes opaque = encodePng(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, Bytes(6, 9));
    EXPECT_TRUE(decodePng(opaque.data(), opaque.size()).picture.palette.empty());
}

// Interlaced PNGs of every size up to 9 x 9, where some of Adam7's passes
// are empty, and of 1-bit indices, which each pass adds to the bits of a
// byte: their rows are those of the picture decoded whole.
TEST(PngRows, InterlacedOfEverySmallSize) {
    PngPalette two;
    two.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Makes colour 0 transparent, so the rows of the 1-bit pictures have 4 bytes a pixel like
    // those of the RGBA ones and one comparison serves both.
    two.alpha = {0};
    // At 1 x 1 the first pass alone holds a pixel. As the sides grow the other passes fill one by
    // one, and 9 goes a column and a row past Adam7's 8 x 8 pattern.
    for (std::uint32_t width = 1; width <= 9; ++width) {
        for (std::uint32_t height = 1; height <= 9; ++height) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            const Bytes rgba = encodePng(width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                                         test::randomBytes(4 * width * height, width * 10 + height), {}, true);
            // (width + 7) / 8 bytes a row, so 1 up to a width of 8 and 2 at 9. Both values of a
            // bit are valid indices into two colours, so the random bytes need no reduction.
            const Bytes bits = encodePng(width, height, SPNG_COLOR_TYPE_INDEXED,
                                         test::randomBytes((width + 7) / 8 * height, width + height), two, true, 1);
            for (const Bytes* png : {&rgba, &bits}) {
                const Decoded whole = decodePng(png->data(), png->size());
                ASSERT_TRUE(whole.ok()) << whole.reason;
                std::string failure;
                const std::unique_ptr<PngRows> rows = PngRows::open(png->data(), png->size(), failure);
                ASSERT_NE(rows, nullptr) << failure;
                for (std::uint64_t y = 0; y < height; ++y) {
                    const std::uint8_t* row = rows->row(y);
                    ASSERT_NE(row, nullptr) << rows->failure();
                    EXPECT_EQ(Bytes(row, row + 4 * width),
                              Bytes(whole.picture.rgba.data() + 4 * width * y, whole.picture.rgba.data() + 4 * width * (y + 1)))
                        << y;
                }
                // The running count is complete here, after every row of the picture was asked
                // for.
                EXPECT_EQ(rows->notOpaque(), countNotOpaque(whole.picture));
            }
        }
    }
}

// A bitmap's palette too is kept in its order.
TEST(BitmapDecoding, ThePaletteIsKept) {
    const Bytes source = buildBitmap(paletted(2, 1, 8, kFour, {1, 3, 0, 0}));
    const Decoded decoded = decodeBitmap(source.data(), source.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    // The file stores blue, green, red and a spare 0 for each colour. The palette kept is red,
    // green, blue and an alpha of 255, unused colours included.
    EXPECT_EQ(decoded.picture.palette, Bytes({0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0x80, 0xFF, 255}));
}

// ---- PNG built chunk by chunk ----

Bytes bigEndian(std::uint32_t value) {
    // PNG stores its lengths, dimensions and CRCs with the highest byte first, the reverse of
    // putLe: 768 becomes 00 00 03 00.
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The reverse of bigEndian, used on the length of a chunk. The four bytes from `at` must be there,
// as no bound is checked.
std::uint32_t readBe(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// A chunk: its length, type, body and the CRC of its type and body.
Bytes pngChunk(const std::string& type, const Bytes& body) {
    // Type and body are joined first because the CRC covers both, while the length in front of
    // them stays out of it. A chunk without a body is 12 bytes long: length, type and CRC.
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), body.begin(), body.end());
    Bytes out = bigEndian(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), typed.begin(), typed.end());
    const Bytes crc = bigEndian(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    out.insert(out.end(), crc.begin(), crc.end());
    return out;
}

// The defaults describe a 1 x 1 RGB picture of 8 bits, so a test sets only what it is about.
struct PngParts {
    std::uint32_t width = 1, height = 1;
    std::uint8_t depth = 8, colourType = SPNG_COLOR_TYPE_TRUECOLOR;
    // Its length is divided by the height to get one row, so it should be a multiple of the
    // height. It is not checked against width, depth or colour type.
    Bytes rows;             // each row's samples as stored, without its filter byte
    // Complete chunks, several of them simply joined. `before` goes between IHDR and the first
    // IDAT, the place of PLTE and tRNS.
    Bytes before, after;    // chunks before and after the pixel data
    std::size_t idats = 1;  // the pixel data split into this many IDAT chunks
};

// Writes the signature, IHDR, `before`, the compressed rows as IDAT chunks, `after` and IEND.
// Nothing is checked for sense, which is what lets the tests build palettes, sizes and trailing
// chunks that an encoder would refuse.
Bytes pngOf(const PngParts& parts) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = bigEndian(parts.width);
    const Bytes height = bigEndian(parts.height);
    ihdr.insert(ihdr.end(), height.begin(), height.end());
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {parts.depth, parts.colourType, 0, 0, 0});
    const Bytes header = pngChunk("IHDR", ihdr);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), parts.before.begin(), parts.before.end());
    // Taken from the data, not from the width. One byte of rows for a height of 16385 gives a
    // stride of 0, so each scanline is its filter byte alone.
    const std::size_t stride = parts.rows.size() / parts.height;
    Bytes scanlines;
    for (std::size_t y = 0; y < parts.height; ++y) {
        // Each scanline starts with its filter type, and 0 means that the samples follow
        // unchanged.
        scanlines.push_back(0);
        scanlines.insert(scanlines.end(), parts.rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                         parts.rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    // The worst case for the buffer. compress then sets packedSize to the bytes it really used,
    // and the buffer is cut down to them below, as leftover zeros would end up in the IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress(packed.data(), &packedSize, scanlines.data(), static_cast<uLong>(scanlines.size())), Z_OK);
    packed.resize(packedSize);
    // Rounded up, so that the chunks hold everything: 100 bytes in 3 chunks are shares of 34, 34
    // and 32. A very short stream may need fewer chunks than asked for.
    const std::size_t share = (packed.size() + parts.idats - 1) / parts.idats;
    for (std::size_t at = 0; at < packed.size(); at += share) {
        const auto from = packed.begin() + static_cast<std::ptrdiff_t>(at);
        // The last share may be shorter, and min keeps its range within the packed bytes.
        const Bytes idat = pngChunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(share, packed.size() - at))));
        out.insert(out.end(), idat.begin(), idat.end());
    }
    out.insert(out.end(), parts.after.begin(), parts.after.end());
    const Bytes end = pngChunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes joinedBytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Why the PNG is refused decoded whole; empty where it is not.
std::string wholeReason(const Bytes& png) { return decodePng(png.data(), png.size()).reason; }

// Why it is refused decoded row by row, every row asked for; empty where it
// is not.
std::string rowsReason(const Bytes& png) {
    // Returns the first failure met, whether the reader refuses the PNG when it is opened or at
    // one of its rows.
    std::string failure;
    const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
    if (!rows) return failure;
    for (std::uint64_t y = 0; y < rows->info().height; ++y) {
        if (!rows->row(y)) return rows->failure();
    }
    // Every row was given out. failure() is not asked again here, so a fault behind the pixel data
    // has to show at the last row at the latest, and the tests of trailing chunks rely on that.
    return {};
}

// The offset of the last chunk of `type`.
std::size_t lastChunk(const Bytes& png, const std::string& type) {
    // Finds the last place with the four letters of the type and steps back over the length in
    // front of them. The type has to be present: without a match, find_end gives the end of the
    // bytes and the result is no chunk at all.
    const auto at = std::find_end(png.begin(), png.end(), type.begin(), type.end());
    return static_cast<std::size_t>(at - png.begin()) - 4;
}

// Replaces the stored CRC and leaves the rest as it was. It works on a whole PNG and on a single
// chunk.
Bytes withCrc(Bytes png, const std::string& type, std::uint32_t crc) {
    const std::size_t at = lastChunk(png, type);
    const std::uint32_t length = readBe(png, at);
    const Bytes value = bigEndian(crc);
    // Past the length and the type (8 bytes) and then the body. For the tEXt chunk with a body of
    // 3 bytes the CRC is at byte 11 of the chunk.
    std::copy(value.begin(), value.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    return png;
}

// What follows the pixel data is read as well: the CRC of the last IDAT, the
// chunks after it and IEND, whole and intact, whichever way the PNG is
// decoded; an ancillary chunk whose CRC fails is dropped, as before the
// pixels, and text chunks of 100 KB are taken before and after them.
TEST(PngDecoding, TheChunksAfterThePixelsAreChecked) {
    // RGB and RGBA are both run, as their rows come out in different layouts.
    for (const std::uint8_t colourType : {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}) {
        SCOPED_TRACE(int{colourType});
        PngParts parts;
        parts.width = 37;
        parts.height = 9;
        parts.colourType = colourType;
        parts.rows = test::randomBytes((colourType == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4) * 37 * 9, 5);
        const Bytes good = pngOf(parts);
        PngParts split = parts;
        // Splits the same stream over several IDATs, so that the wrong CRC sits on the last one
        // while those before it are intact.
        split.idats = 3;
        PngParts text = parts;
        Bytes words(100 * 1024, 'w');
        words[3] = 0;  // after the keyword "www"
        text.before = text.after = pngChunk("tEXt", words);
        PngParts later = parts;
        // The small first letter marks tEXt as ancillary, so a decoder may drop it when its CRC
        // fails, and the picture is still taken.
        later.after = withCrc(pngChunk("tEXt", {'k', 0, 'v'}), "tEXt", 1);
        PngParts critical = parts;
        // A capital first letter marks a chunk as critical, and PNG wants a decoder to refuse a
        // critical chunk that it does not know.
        critical.after = pngChunk("CRIT", {1});
        const std::size_t iend = lastChunk(good, "IEND");
        // Everything up to the old IEND, to which an IEND with a body of one byte is added. Its
        // CRC is right, so its length is its one fault.
        Bytes longEnd(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(iend));
        const Bytes endWithBody = pngChunk("IEND", {0});
        longEnd.insert(longEnd.end(), endWithBody.begin(), endWithBody.end());
        const struct {
            const char* what;
            Bytes png;
            std::string reason;
        } cases[] = {
            {"intact", good, ""},
            {"the last IDAT's CRC is 1", withCrc(good, "IDAT", 1), "PNG: invalid chunk checksum"},
            {"the last of three IDAT's CRC is 1", withCrc(pngOf(split), "IDAT", 1), "PNG: invalid chunk checksum"},
            {"IEND's CRC is 1", withCrc(good, "IEND", 1), "PNG: invalid chunk checksum"},
            {"IEND with a body", longEnd, "PNG: invalid chunk length"},
            {"an unknown critical chunk after the pixels", pngOf(critical), "PNG: unknown critical chunk"},
            {"a text chunk after the pixels whose CRC fails", pngOf(later), ""},
            {"text chunks of 100 KB", pngOf(text), ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(wholeReason(c.png), c.reason);
            EXPECT_EQ(rowsReason(c.png), c.reason);
        }
        // Cut anywhere from the last IDAT's CRC on.
        for (std::size_t size = iend - 4; size < good.size(); ++size) {
            SCOPED_TRACE(size);
            const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
            // Any reason will do here, since what is missing changes with the cut; taking the file
            // is what would be wrong.
            EXPECT_NE(wholeReason(part), "");
            EXPECT_NE(rowsReason(part), "");
        }
    }
}

// Indices of 1 to 8 bits beyond the palette are refused with their place,
// decoded whole and row by row; those within it take its colours.
TEST(PngDecoding, PaletteIndicesBeyondThePaletteAreRefused) {
    const Bytes three = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Samples are packed from the high bits down. At 4 bits, 21 00 holds the indices 2, 1 and 0,
    // and its last nibble is padding, so 21 0F is taken as well. At 2 bits, 24 C0 holds 0, 2, 1, 0
    // and then 3, one beyond a palette of three. At 1 bit the ninth pixel is the top bit of the
    // second byte.
    const struct {
        const char* what;
        std::uint32_t width, height;
        std::uint8_t depth;
        Bytes palette, rows;
        std::string reason;
        Bytes rgb;  // where taken: each pixel's red, green and blue, top-down
    } cases[] = {
        {"8 bits, within", 3, 2, 8, three, {0, 1, 2, 2, 1, 0}, "", {10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90,
                                                                    40, 50, 60, 10, 20, 30}},
        {"8 bits, one beyond", 3, 2, 8, three, {0, 1, 2, 2, 1, 3}, "its pixel at column 2, row 1 from the top takes colour 3 of a palette of 3", {}},
        {"8 bits, 255 beyond", 3, 2, 8, three, {255, 1, 2, 2, 1, 0}, "its pixel at column 0, row 0 from the top takes colour 255 of a palette of 3", {}},
        {"4 bits, within", 3, 1, 4, three, {0x21, 0x00}, "", {70, 80, 90, 40, 50, 60, 10, 20, 30}},
        {"4 bits, beyond", 3, 1, 4, three, {0x21, 0xF0}, "its pixel at column 2, row 0 from the top takes colour 15 of a palette of 3", {}},
        {"4 bits, beyond in the padding of the last byte", 3, 1, 4, three, {0x21, 0x0F}, "", {70, 80, 90, 40, 50, 60, 10, 20, 30}},
        {"2 bits, beyond", 5, 1, 2, three, {0x24, 0xC0}, "its pixel at column 4, row 0 from the top takes colour 3 of a palette of 3", {}},
        {"1 bit, a palette of 1", 9, 1, 1, {1, 2, 3}, {0x00, 0x80}, "its pixel at column 8, row 0 from the top takes colour 1 of a palette of 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngParts parts;
        parts.width = c.width;
        parts.height = c.height;
        parts.depth = c.depth;
        parts.colourType = SPNG_COLOR_TYPE_INDEXED;
        parts.rows = c.rows;
        parts.before = pngChunk("PLTE", c.palette);
        const Bytes png = pngOf(parts);
        const Decoded whole = decodePng(png.data(), png.size());
        EXPECT_EQ(whole.reason, c.reason);
        // The place of the pixel has to be the same text when the rows are streamed, so the reader
        // must know its row and column too.
        EXPECT_EQ(rowsReason(png), c.reason);
        // A refused PNG has no colours to compare and could not be opened and read to its end
        // below.
        if (!c.reason.empty()) continue;
        Bytes rgb;
        for (std::size_t i = 0; i < whole.picture.rgba.size(); i += 4) {
            // Leaves each pixel's alpha out of the comparison and checks it on its own: without a
            // tRNS chunk it has to be 255.
            rgb.insert(rgb.end(), whole.picture.rgba.data() + i, whole.picture.rgba.data() + i + 3);
            EXPECT_EQ(whole.picture.rgba[i + 3], 255);
        }
        EXPECT_EQ(rgb, c.rgb);
        std::string failure;
        const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
        ASSERT_NE(rows, nullptr) << failure;
        for (std::uint64_t y = 0; y < c.height; ++y) {
            const std::uint8_t* row = rows->row(y);
            ASSERT_NE(row, nullptr);
            // An indexed PNG without transparency streams 3 bytes a pixel, already looked up in
            // the palette.
            EXPECT_EQ(Bytes(row, row + 3 * c.width), Bytes(c.rgb.begin() + static_cast<std::ptrdiff_t>(3 * c.width * y),
                                                             c.rgb.begin() + static_cast<std::ptrdiff_t>(3 * c.width * (y + 1))));
        }
    }
}

// A tRNS chunk of more alphas than the palette has colours gives those
// colours their alphas, as Pillow reads it, where its CRC holds; the picture
// is then not opaque, and its rows hold alpha.
TEST(PngDecoding, AnOverLongTrnsGivesTheColoursThereAreTheirAlphas) {
    PngParts parts;
    parts.width = 3;
    parts.colourType = SPNG_COLOR_TYPE_INDEXED;
    // Each index once and out of order, so every colour's alpha can be seen in the pixels as well
    // as in the palette.
    parts.rows = {2, 0, 1};
    const Bytes plte = pngChunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90});
    // The same chunk with a right and with a wrong CRC. In the second case the whole chunk is
    // dropped and every colour is opaque.
    for (const bool intact : {true, false}) {
        SCOPED_TRACE(intact);
        // Five alphas for three colours: 0, 128 and 200 are used, while 7 and 9 have no colour to
        // belong to.
        const Bytes trns = pngChunk("tRNS", {0, 128, 200, 7, 9});
        // The palette goes first, as PNG wants tRNS after PLTE.
        parts.before = joinedBytes({plte, intact ? trns : withCrc(trns, "tRNS", 1)});
        const Bytes png = pngOf(parts);
        const Decoded decoded = decodePng(png.data(), png.size());
        ASSERT_TRUE(decoded.ok()) << decoded.reason;
        const Bytes alphas = intact ? Bytes{0, 128, 200} : Bytes{255, 255, 255};
        EXPECT_EQ(decoded.picture.palette,
                  Bytes({10, 20, 30, alphas[0], 40, 50, 60, alphas[1], 70, 80, 90, alphas[2]}));
        EXPECT_EQ(Bytes(decoded.picture.rgba.data(), decoded.picture.rgba.data() + 12),
                  Bytes({70, 80, 90, alphas[2], 10, 20, 30, alphas[0], 40, 50, 60, alphas[1]}));
        std::string failure;
        const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
        ASSERT_NE(rows, nullptr) << failure;
        // The layout has to follow the alphas that were really used, so the dropped chunk gives
        // rows of 3 bytes a pixel.
        EXPECT_EQ(rows->info().layout, intact ? PixelLayout::rgba8 : PixelLayout::rgb8);
        const std::uint8_t* row = rows->row(0);
        ASSERT_NE(row, nullptr) << rows->failure();
        EXPECT_EQ(Bytes(row, row + (intact ? 12 : 9)),
                  intact ? Bytes({70, 80, 90, 200, 10, 20, 30, 0, 40, 50, 60, 128}) : Bytes({70, 80, 90, 10, 20, 30, 40, 50, 60}));
    }
}

// A PLTE chunk that libspng refuses ("invalid chunk length") is refused in
// words, whichever way the PNG is decoded.
TEST(PngDecoding, APaletteChunkOfAWrongLengthIsRefusedInWords) {
    // Two limits are tried: 2 to the power of the depth for indexed colours, so 16 at 4 bits and 2
    // at 1 bit, and 256 at any colour type. 48 bytes are 16 colours and are the last length taken
    // at 4 bits.
    const struct {
        const char* what;
        std::uint8_t depth, colourType;
        std::size_t length;
        std::string reason;
    } cases[] = {
        {"16 colours at 4 bits", 4, SPNG_COLOR_TYPE_INDEXED, 48, ""},
        {"17 colours at 4 bits", 4, SPNG_COLOR_TYPE_INDEXED, 51,
         "its palette (PLTE) holds 17 colours, more than its 4-bit indices reach (16)"},
        {"3 colours at 1 bit", 1, SPNG_COLOR_TYPE_INDEXED, 9,
         "its palette (PLTE) holds 3 colours, more than its 1-bit indices reach (2)"},
        {"257 colours at 8 bits", 8, SPNG_COLOR_TYPE_INDEXED, 771,
         "its palette (PLTE) holds 257 colours, more than the 256 a palette may hold"},
        {"257 colours beside RGB", 8, SPNG_COLOR_TYPE_TRUECOLOR, 771,
         "its palette (PLTE) holds 257 colours, more than the 256 a palette may hold"},
        {"10 bytes", 8, SPNG_COLOR_TYPE_INDEXED, 10,
         "its palette (PLTE) is 10 bytes long, which is no whole number of colours of 3 bytes"},
        {"no colour", 8, SPNG_COLOR_TYPE_INDEXED, 0, "its palette (PLTE) is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngParts parts;
        parts.depth = c.depth;
        parts.colourType = c.colourType;
        // One pixel of one row. A byte of 0 is index 0 at each of the depths here, so the pixel
        // itself is valid as soon as there is a colour.
        parts.rows = c.colourType == SPNG_COLOR_TYPE_INDEXED ? Bytes{0} : Bytes{1, 2, 3};
        parts.before = pngChunk("PLTE", Bytes(c.length, 0x33));
        const Bytes png = pngOf(parts);
        EXPECT_EQ(wholeReason(png), c.reason);
        EXPECT_EQ(rowsReason(png), c.reason);
    }
}

// A damaged PNG gives libspng's own reason, decoded whole and row by row,
// of every colour type: the stream cut within the pixel data, and the
// zlib stream's Adler-32, checked after the last row.
TEST(PngDecoding, DamagedPixelDataGivesTheLibrarysReason) {
    for (const std::uint8_t colourType :
         {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, SPNG_COLOR_TYPE_INDEXED}) {
        SCOPED_TRACE(int{colourType});
        PngParts parts;
        parts.width = 37;
        parts.height = 9;
        parts.colourType = colourType;
        // Samples a pixel, each of 8 bits: 1 index, 3 for RGB (colour type 2), 4 with alpha.
        const std::size_t channels = colourType == SPNG_COLOR_TYPE_INDEXED ? 1 : colourType == 2 ? 3 : 4;
        parts.rows = test::randomBytes(channels * 37 * 9, 9);
        if (colourType == SPNG_COLOR_TYPE_INDEXED) {
            // Keeps the indices within the three colours of the PLTE chunk, so that the damage
            // made below is the one fault.
            for (std::uint8_t& index : parts.rows) index %= 3;
            parts.before = pngChunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9});
        }
        const Bytes good = pngOf(parts);
        const std::size_t idat = lastChunk(good, "IDAT");
        // Keeps the length and type of the IDAT and half of its body, so the file ends in the
        // middle of the compressed rows.
        const Bytes cutShort(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(idat + 8 + readBe(good, idat) / 2));
        Bytes adler = good;
        // The last byte of the body belongs to the Adler-32 that ends the zlib stream. XOR with
        // 0x55 is sure to change it, and the compressed rows before it stay whole.
        adler[idat + 8 + readBe(good, idat) - 1] ^= 0x55;
        // The chunk's CRC is worked out again over its type and changed body, from byte 4 of the
        // chunk for the length plus 4. Otherwise the CRC would fail first and the Adler-32 would
        // not be what is tested.
        adler = withCrc(adler, "IDAT", static_cast<std::uint32_t>(crc32(0, adler.data() + idat + 4,
                                                                          static_cast<uInt>(readBe(good, idat) + 4))));
        EXPECT_EQ(wholeReason(cutShort), "PNG: end of stream");
        EXPECT_EQ(rowsReason(cutShort), "PNG: end of stream");
        EXPECT_EQ(wholeReason(adler), "PNG: IDAT stream error");
        EXPECT_EQ(rowsReason(adler), "PNG: IDAT stream error");
    }
}

// A palette beside RGB colours, which a viewer may take to show the picture
// with fewer colours, leaves the picture and its rows as their RGB.
TEST(PngDecoding, ASuggestedPaletteBesideRgbColours) {
    PngParts suggested;
    suggested.width = 3;
    suggested.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Two colours that appear nowhere in the pixels, so any use of them would show.
    suggested.before = pngChunk("PLTE", {9, 9, 9, 8, 8, 8});
    const Bytes png = pngOf(suggested);
    const Decoded whole = decodePng(png.data(), png.size());
    ASSERT_TRUE(whole.ok()) << whole.reason;
    // The palette is kept for indexed pictures; one that is a mere suggestion beside RGB is left
    // out.
    EXPECT_TRUE(whole.picture.palette.empty());
    EXPECT_EQ(Bytes(whole.picture.rgba.data(), whole.picture.rgba.data() + 12),
              Bytes({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
    std::string failure;
    const std::unique_ptr<PngRows> rows = PngRows::open(png.data(), png.size(), failure);
    ASSERT_NE(rows, nullptr) << failure;
    const std::uint8_t* row = rows->row(0);
    ASSERT_NE(row, nullptr) << rows->failure();
    EXPECT_EQ(Bytes(row, row + 9), suggested.rows);
}

// The palette's words and the tRNS of more alphas are found among other
// chunks: after gAMA, beside a chunk whose type starts as tRNS's does, and
// with the bytes ending anywhere after a wrong PLTE, each cut in a heap
// block of its own size (the sanitizers preset sees a read past it). A
// picture too large to hold says so before its palette's fault.
TEST(PngDecoding, ThePaletteChunksAmongOthers) {
    PngParts parts;
    parts.width = 3;
    parts.depth = 4;
    parts.colourType = SPNG_COLOR_TYPE_INDEXED;
    parts.rows = {0x21, 0x00};
    // Put in front of PLTE, so the palette is not the first chunk after IHDR and has to be
    // searched for.
    const Bytes gama = pngChunk("gAMA", {0, 1, 0x86, 0xA0});
    parts.before = joinedBytes({gama, pngChunk("PLTE", Bytes(3 * 256, 7))});
    const std::string reason = "its palette (PLTE) holds 256 colours, more than its 4-bit indices reach (16)";
    const Bytes overLong = pngOf(parts);
    EXPECT_EQ(wholeReason(overLong), reason);
    EXPECT_EQ(rowsReason(overLong), reason);
    const std::size_t plte = lastChunk(overLong, "PLTE");
    // Starts where the body of PLTE is complete but its CRC is still missing, and goes on to the
    // full file. The palette's own reason has to win over the missing end in each of them.
    for (std::size_t size = plte + 8 + 768; size <= overLong.size(); ++size) {
        SCOPED_TRACE(size);
        // Not initialised and exactly `size` bytes long; the copy below fills all of it.
        const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
        std::copy(overLong.begin(), overLong.begin() + static_cast<std::ptrdiff_t>(size), block.get());
        EXPECT_EQ(decodePng(block.get(), size).reason, reason);
    }
    PngParts huge = parts;
    // 16385 x 16385 is 268468225, just above the limit. The PLTE of 256 colours at 4 bits is still
    // in there, which is what makes this a test of the order of the two checks.
    huge.width = huge.height = 16385;
    huge.rows = {0};  // no more is read
    EXPECT_EQ(wholeReason(pngOf(huge)), "its 16385 x 16385 pixels are more than the 268435456 (2^28) that are held in memory");

    // The first PLTE is the one refused, and its words are said of it, not
    // of a second one after it.
    PngParts twice = parts;
    twice.depth = 8;
    // At 8 bits 256 colours would be fine, so the fault is now the length: 10 bytes first, then a
    // valid palette of 9 bytes that must not be taken instead.
    twice.before = joinedBytes({pngChunk("PLTE", Bytes(10, 7)), pngChunk("PLTE", Bytes(9, 7))});
    const std::string first = "its palette (PLTE) is 10 bytes long, which is no whole number of colours of 3 bytes";
    EXPECT_EQ(wholeReason(pngOf(twice)), first);
    EXPECT_EQ(rowsReason(pngOf(twice)), first);

    PngParts alike = parts;
    alike.depth = 8;
    alike.rows = {2, 0, 1};
    // tRNx shares three letters with tRNS and is ancillary, so it is to be skipped. Compared on
    // three letters only, it would give the colours the alphas 0, 1 and 2 instead of the 255
    // expected.
    alike.before = joinedBytes({pngChunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}), pngChunk("tRNx", {0, 1, 2, 3, 4})});
    const Bytes png = pngOf(alike);
    const Decoded decoded = decodePng(png.data(), png.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    EXPECT_EQ(decoded.picture.palette, Bytes({10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}));
    EXPECT_EQ(rowsReason(png), "");
}

// Text and other ancillary chunks are held up to 64 MiB in all: a tEXt chunk
// 64 KiB short of it is taken, one 32 KiB beyond it refuses the PNG.
TEST(PngDecoding, AncillaryChunksUpTo64MiB) {
    // One length on each side of the limit and not right at it.
    for (const std::size_t length : {(std::size_t{64} << 20) - (64 << 10), (std::size_t{64} << 20) + (32 << 10)}) {
        SCOPED_TRACE(length);
        PngParts parts;
        parts.rows = {1, 2, 3};
        // The text lives in the lambda and is released when it returns, so one copy of some 64 MiB
        // fewer is held while the PNG is decoded.
        const Bytes png = [&] {
            Bytes text(length, 'w');
            text[1] = 0;  // after the keyword "w"
            parts.before = pngChunk("tEXt", text);
            return pngOf(parts);
        }();
        // Tells the two lengths apart by the limit itself, so the texts expected follow from the
        // list above.
        const bool taken = length < (std::size_t{64} << 20);
        EXPECT_EQ(wholeReason(png), taken ? "" : "PNG: reached chunk/cache limits");
    }
}

// ---- OS/2's Huffman 1D codes ----

// An OS/2 bitmap of Huffman 1D codes given as a text of bits ("0011 0101",
// spaces ignored), padded with zeros to whole bytes.
BitmapFields huffman(std::int32_t width, std::int32_t height, const std::string& bits,
                     std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF}) {
    Bytes codes;
    std::size_t count = 0;
    for (const char bit : bits) {
        if (bit == ' ') continue;
        // A new byte starts at 0 on each eighth bit, which is also where the padding comes from:
        // bits that are not given stay 0.
        if (count % 8 == 0) codes.push_back(0);
        // Bits fill a byte from the top. "11011 1110" is 9 bits and becomes DF 00, the last 7 of
        // them padding.
        if (bit == '1') codes.back() |= static_cast<std::uint8_t>(0x80u >> (count % 8));
        ++count;
    }
    // Compression 3 means Huffman 1D in a 64-byte OS/2 header, while a Windows header uses the
    // same value for colour masks.
    return withHeader(paletted(width, height, 1, std::move(palette), codes, 3), 64);
}

// Colour 0 of huffman()'s palette is black, colour 1 white. Runs of colour
// 0: 0 "00110101", 1 "000111", 3 "1000", 5 "1100", 6 "1110", 8 "10011", 64
// "11011";
// of colour 1: 0 "0000110111", 2 "11", 6 "0010", 64 "0000001111". An end
// of line is eleven zeros or more and a one.
std::vector<RunsCase> huffmanCases() {
    constexpr std::uint32_t kW = kWhite, kB = kBlack;
    // Eleven zeros and a one, the shortest end of line. The cases add zeros in front as fill bits,
    // or use ten zeros, which is no end of line.
    const std::string eol = "000000000001";
    // A row starts with a run of colour 0, so one that is all colour 1 begins with a run of 0,
    // "00110101". A run of 64 is a make-up code and needs a terminating code after it: 64 + 6 fill
    // a row of 70. An unknown code is reported at the byte where it starts: after "000111 010"
    // that is bit 9, so byte 1. The end of line within a row is reported at the position behind
    // it: 4 + 12 bits, so byte 2.
    return {
        {"a make-up code of 64, then a terminating one of 6", huffman(70, 1, "11011 1110"), times(70, kB), ""},
        {"the same in colour 1", huffman(70, 1, "00110101 0000001111 0010"), times(70, kW), ""},
        {"a make-up code of 64, then one of 0", huffman(66, 1, "11011 00110101 11"),
         joined({times(64, kB), times(2, kW)}), ""},
        {"two ends of line before a row", huffman(8, 1, eol + eol + "10011"), times(8, kB), ""},
        {"an end of line with fill bits before a row", huffman(8, 1, "0000" + eol + "10011"), times(8, kB), ""},
        {"an end of line with one fill bit before a row", huffman(8, 1, "0" + eol + "10011"), times(8, kB), ""},
        {"ends of line before each row, the first row the bottom one", huffman(3, 2, eol + "1000" + eol + "000111 11"),
         joined({{kB, kW, kW}, times(3, kB)}), ""},
        {"a run of 0 of colour 1 within a row", huffman(8, 1, "1000 0000110111 1100"), times(8, kB), ""},
        {"a run of 0 of colour 1 with a palette of 1", huffman(8, 1, "1000 0000110111 1100", {0x000000}),
         times(8, kB), ""},
        {"a run of colour 1 with a palette of 1", huffman(5, 1, "1000 11", {0x000000}), {},
         "its Huffman codes take colour 1 of a palette of 1"},
        {"ten zeros and a one at the start of a row", huffman(8, 1, "00000000001 10011"), {},
         "its Huffman codes hold no code that is known at byte 0"},
        {"ten zeros and a one after a run", huffman(11, 1, "10011 00000000001 1000"), {},
         "its Huffman codes hold no code that is known at byte 0"},
        {"an unknown code followed by bits that are not all zero", huffman(8, 2, "10011 000000001 0000001"), {},
         "its Huffman codes hold no code that is known at byte 0"},
        {"an unknown code followed by zeros only", huffman(8, 2, "10011 0000000"), {},
         "its Huffman codes end before its last row"},
        {"an unknown code whose last bit alone is 1", huffman(2, 2, "000111 010 0000001"), {},
         "its Huffman codes hold no code that is known at byte 1"},
        {"an unknown code at bit 7", huffman(7, 2, "1000 011 000000001"), {},
         "its Huffman codes hold no code that is known at byte 0"},
        {"one bit that is 1 left at the start of a row", huffman(7, 2, "1000 011 1"), {},
         "its Huffman codes hold no code that is known at byte 0"},
        {"zeros after a long row", huffman(600, 2, [] {
             std::string bits;
             // 120 times 5 pixels fill the row of 600 exactly, with 720 bits of codes. The zeros
             // after it hold no one bit, so they count as padding and the second row is missing.
             for (int i = 0; i < 120; ++i) bits += "1000 11";  // 3 of colour 0, 2 of colour 1
             return bits + "00000000";
         }()), {}, "its Huffman codes end before its last row"},
        {"an end of line within a row", huffman(8, 1, "1000" + eol + "1100"), {},
         "its Huffman codes hold no end of line within a row at byte 2"},
        {"a run to the end of the row", huffman(8, 1, "1100 0000110111 1000"), times(8, kB), ""},
        {"a run one past the end of the row", huffman(8, 1, "1100 0000110111 1100"), {},
         "its Huffman codes run beyond the end of row 0 from the bottom"},
        {"a make-up code past the end of the row", huffman(63, 1, "11011 00110101"), {},
         "its Huffman codes run beyond the end of row 0 from the bottom"},
    };
}

TEST(BitmapDecoding, HuffmanCodesAndTheirEnds) {
    for (const RunsCase& c : huffmanCases()) {
        SCOPED_TRACE(c.what);
        const Bytes source = buildBitmap(c.fields);
        const Decoded decoded = decodeBitmap(source.data(), source.size());
        EXPECT_EQ(decoded.reason, c.reason);
        if (c.reason.empty()) {
            EXPECT_EQ(pixelsOf(decoded.picture), c.pixels);
        }
        // Nothing past the file's last byte is read: a byte of ones after
        // it in memory changes neither the pixels nor the reason.
        Bytes followed = source;
        followed.push_back(0xFF);
        // Passes the size of the original, so the added byte lies just outside the source, where a
        // bit reader that looks ahead would reach it.
        const Decoded same = decodeBitmap(followed.data(), source.size());
        EXPECT_EQ(same.reason, c.reason);
        if (c.reason.empty()) {
            EXPECT_EQ(pixelsOf(same.picture), c.pixels);
        }
    }
}

// ---- the bitmap reader at each of its bounds ----

// A bitmap whose pixel data is a whole PNG (BI_PNG) of `width` x `height`,
// its header giving `headerHeight` and `dataSize` bytes of pixel data
// (that of the PNG where 0).
Bytes bitmapOfPng(std::uint32_t width, std::uint32_t height, std::int32_t headerHeight, std::uint32_t extraSize = 0) {
    // The PNG is encoded from its own width and height. The header's height is a separate
    // argument, so the two can be made to disagree.
    const Bytes png = encodePng(width, height, SPNG_COLOR_TYPE_TRUECOLOR, Bytes(3 * width * height, 0x40));
    // The bit count is 0, as it belongs to the PNG and not to the bitmap, and without a palette
    // the PNG starts at byte 54.
    Bytes bitmap = buildBitmap(paletted(static_cast<std::int32_t>(width), headerHeight, 0, {}, png, kBiPng));
    // extraSize makes the header claim that many bytes more than the PNG has. With 0 this writes
    // the same number again that the builder put there.
    putLe(bitmap, 34, static_cast<std::uint32_t>(png.size()) + extraSize, 4);
    return bitmap;
}

// Each check of the headers and of the pixel data where it starts to refuse:
// the last value taken, then the first refused.
std::vector<RefusedCase> boundCases() {
    const Bytes pal8 = buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0}));  // 74 bytes, pixels at 70
    // States its 4 colours, which fixes the palette's size at 16 bytes. Pixel data moved to byte
    // 69 leaves 15, so it is refused; with an open count the palette could simply be read as
    // shorter.
    const Bytes counted = buildBitmap(withColorsUsed(paletted(2, 1, 8, kFour, {1, 2, 0, 0}), 4));
    const Bytes masks16 = buildBitmap(masked(1, 1, 16, {0xF800, 0x07E0, 0x001F}, {0, 0, 0, 0}));  // pixels at 66
    // The header ends at 14 + 108 = 122, where the pixels start. Its alpha mask is the fourth one,
    // at byte 54 + 12 = 66, which the overlap cases patch.
    const Bytes v4 = buildBitmap(masked(1, 1, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0, 0, 0, 0}, 108));
    // Four masks after the 40-byte header fill bytes 54 to 69, so cuts at 70, 69 and 66 bytes
    // leave all of them, all but one byte, and three whole masks.
    const Bytes alphaMasks =
        buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {1, 2, 3, 4}, 40, kBiAlphaBitfields));
    // 0x98 is 10011 000 in bits: the code for 8 of colour 0, then three bits of padding.
    const Bytes os2 = buildBitmap(withHeader(paletted(8, 1, 1, kFour, {0x98}, 3), 64));  // 8 of colour 0
    const Bytes png = bitmapOfPng(2, 1, 1);
    // The PNG starts at byte 54, so the rest of the file is its size. It depends on the encoder,
    // which is why the texts that quote it are put together below.
    const std::uint32_t pngSize = static_cast<std::uint32_t>(png.size() - 54);
    const auto size = [](const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
    // 58 bytes long: cut to 54 it keeps its headers and has no rows, cut to 53 it lacks the last
    // byte of its header.
    Bytes rgb24 = buildBitmap(masked(1, 1, 24, {}, {1, 2, 3, 0}, 40, kBiRgb));
    // 18 bytes are the file header and the 4 bytes of the info header's size, the least from which
    // that size can be read. One byte fewer, and the text can speak of the length alone.
    Bytes named41(18, 0);
    named41[0] = 'B';
    named41[1] = 'M';
    putLe(named41, 14, 41, 4);
    // Patches come in pairs where one would trip another check: moving the pixels to the end of
    // the file also sets the data size at byte 34 to 0, so that the start is the one fault. The
    // cut lengths follow from the layout: 33 pixels at 1 bit make rows of 8 bytes from byte 62 on,
    // so 77 bytes leave 15 of 16, and 128 pixels at 8 bits start at 70, so 197 leaves 127.
    return {
        {"the file size of the file", withField(pal8, 2, size(pal8), 4), ""},
        {"a file size one past the file", withField(pal8, 2, size(pal8) + 1, 4),
         "its file header gives it 75 bytes, but it is 74 bytes long"},
        {"a resolution of 0", withField(withField(pal8, 38, 0, 4), 42, 0, 4), ""},
        {"a resolution of a million", withField(withField(pal8, 38, 1000000, 4), 42, 1000000, 4), ""},
        {"a horizontal resolution of a million and one", withField(pal8, 38, 1000001, 4),
         "its resolution of 1000001 x 2835 pixels a metre is beyond any display's"},
        {"a vertical resolution of a million and one", withField(pal8, 42, 1000001, 4),
         "its resolution of 2835 x 1000001 pixels a metre is beyond any display's"},
        {"a horizontal resolution of -1", withField(pal8, 38, 0xFFFFFFFFu, 4),
         "its resolution of -1 x 2835 pixels a metre is beyond any display's"},
        {"a vertical resolution of -1", withField(pal8, 42, 0xFFFFFFFFu, 4),
         "its resolution of 2835 x -1 pixels a metre is beyond any display's"},
        {"pixel data right after a palette of 4", counted, ""},
        {"pixel data one byte inside a palette of 4", withField(counted, 10, 69, 4),
         "its palette of 4 colours does not fit before its pixel data at byte 69"},
        {"pixel data right after the masks", masks16, ""},
        {"pixel data one byte inside the masks", withField(masks16, 10, 65, 4),
         "its pixel data is said to start at byte 65, within its headers"},
        {"pixel data one byte inside a V4 header", withField(v4, 10, 121, 4),
         "its pixel data is said to start at byte 121, within its headers"},
        {"a V4 alpha mask apart from red", v4, ""},
        {"a V4 alpha mask that overlaps red", withField(v4, 66, 0x0F00, 4),
         "its red and alpha masks share bits (00000F00, 00000F00)"},
        {"a V4 alpha mask that overlaps blue", withField(v4, 66, 0x000F, 4),
         "its blue and alpha masks share bits (0000000F, 0000000F)"},
        {"BI_ALPHABITFIELDS with its 16 mask bytes", cut(alphaMasks, 70),
         "its pixel data holds 0 bytes, fewer than 1 rows of 4 bytes"},
        {"BI_ALPHABITFIELDS cut after 15 mask bytes", cut(alphaMasks, 69), "it ends within its colour masks"},
        {"BI_ALPHABITFIELDS cut after 12 mask bytes", cut(alphaMasks, 66), "it ends within its colour masks"},
        {"a 54-byte file with a 40-byte header", cut(rgb24, 54),
         "its pixel data holds 0 bytes, fewer than 1 rows of 4 bytes"},
        {"a 53-byte file with a 40-byte header", cut(rgb24, 53), "it is 53 bytes long, too short for its headers"},
        {"an 18-byte file whose header size is not taken", named41,
         "its info header is 41 bytes long; only 12, 16, 40, 52, 56, 64, 108 and 124 are taken"},
        {"a 17-byte file", Bytes(named41.begin(), named41.end() - 1), "it is 17 bytes long, too short for its headers"},
        {"a 15-byte file", Bytes(named41.begin(), named41.end() - 3), "it is 15 bytes long, too short for its headers"},
        {"OS/2 2.x compression 4 at 24 bits", buildBitmap(withHeader(paletted(1, 1, 24, {}, {1, 0, 0, 0, 0, 1}, 4), 64)),
         ""},
        {"OS/2 2.x compression 5", withField(os2, 30, 5, 4), "its compression type 5 is not taken"},
        {"OS/2 2.x compression 6", withField(os2, 30, 6, 4), "its compression type 6 is not taken"},
        {"Windows compression 6", buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {1, 2, 3, 4}, 40, 6)), ""},
        {"Windows compression 7", withField(pal8, 30, 7, 4), "its compression type 7 is not taken"},
        {"an OS/2 Huffman bitmap bottom-up", os2, ""},
        {"an OS/2 Huffman bitmap top-down", withField(os2, 22, 0xFFFFFFFFu, 4),
         "it is Huffman 1D coded and stored top-down, which Huffman 1D coding does not allow"},
        {"an OS/2 Huffman bitmap whose codes start at its end", withField(withField(os2, 10, size(os2), 4), 34, 0, 4),
         "its Huffman codes end before its last row"},
        {"an OS/2 Huffman bitmap whose codes start beyond its end", withField(withField(os2, 10, size(os2) + 9, 4), 34, 0, 4),
         "its Huffman codes end before its last row"},
        {"a 1-byte file", Bytes{'B'}, "it is 1 byte long, too short for its headers"},
        {"BI_ALPHABITFIELDS with pixel data one byte inside its masks", withField(alphaMasks, 10, 69, 4),
         "its pixel data is said to start at byte 69, within its headers"},
        {"BI_BITFIELDS with its 12 mask bytes", cut(buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})), 66),
         "its pixel data holds 0 bytes, fewer than 1 rows of 4 bytes"},
        {"BI_BITFIELDS cut after 11 mask bytes", cut(buildBitmap(masked(1, 1, 32, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4})), 65),
         "it ends within its colour masks"},
        {"a red mask of all 32 bits, and no green one",
         buildBitmap(masked(1, 1, 32, {0xFFFFFFFF, 0, 0}, {1, 2, 3, 4})), "its green mask is empty"},
        {"RLE8 at 1 bit", buildBitmap(paletted(2, 1, 1, {0, 0xFFFFFF}, {0, 1}, kBiRle8)),
         "it is run-length encoded (BI_RLE8) at 1 bit per pixel; BI_RLE8 is 8"},
        {"RLE8 at 4 bits", buildBitmap(paletted(2, 1, 4, kFour, {0, 1}, kBiRle8)),
         "it is run-length encoded (BI_RLE8) at 4 bits per pixel; BI_RLE8 is 8"},
        {"a width of 0", withField(pal8, 18, 0, 4), "its width is 0"},
        {"a height of 0", withField(pal8, 22, 0, 4), "its height is 0"},
        {"a width of -1", withField(pal8, 18, 0xFFFFFFFFu, 4), "its width is -1; only a positive width is taken"},
        {"1 bit, 33 pixels a row, one byte short", cut(buildBitmap(paletted(33, 2, 1, {0, 0xFFFFFF}, Bytes(16, 0))), 77),
         "its pixel data holds 15 bytes, fewer than 2 rows of 8 bytes"},
        {"8 bits, 128 pixels a row, one byte short", cut(buildBitmap(paletted(128, 1, 8, kFour, Bytes(128, 0))), 197),
         "its pixel data holds 127 bytes, fewer than 1 rows of 128 bytes"},
        {"an embedded PNG whose header gives no size of its pixel data", withField(png, 34, 0, 4), ""},
        {"rows that start at the end of the file", withField(withField(pal8, 10, size(pal8), 4), 34, 0, 4),
         "its pixel data holds 0 bytes, fewer than 1 rows of 4 bytes"},
        {"an embedded PNG of the size of the pixel data", png, ""},
        {"an embedded PNG one byte shorter than the pixel data", bitmapOfPng(2, 1, 1, 1),
         "its header gives " + std::to_string(pngSize + 1) + " bytes of pixel data, but it holds " +
             std::to_string(pngSize)},
        {"an embedded PNG that starts at the end of the file", withField(withField(png, 10, size(png), 4), 34, 0, 4),
         "it holds no PNG picture after its headers"},
        {"an embedded JPEG that starts at the end of the file",
         withField(withField(withField(png, 10, size(png), 4), 34, 0, 4), 30, kBiJpeg, 4),
         "it holds no JPEG picture after its headers"},
        {"an embedded PNG that starts at its last byte", withField(withField(png, 10, size(png) - 1, 4), 34, 0, 4),
         "PNG: end of stream"},
        {"an embedded PNG taller than its header", bitmapOfPng(2, 2, 1),
         "its PNG picture is 2 x 2 pixels, but its header gives 2 x 1"},
        {"an embedded PNG shorter than its header", bitmapOfPng(2, 1, 2),
         "its PNG picture is 2 x 1 pixels, but its header gives 2 x 2"},
        {"an embedded PNG narrower than its header", withField(bitmapOfPng(2, 1, 1), 18, 3, 4),
         "its PNG picture is 2 x 1 pixels, but its header gives 3 x 1"},
    };
}

// The header's resolution reaches the picture whatever holds the pixels:
// rows, run-length codes, and a PNG picture in place of them.
TEST(BitmapDecoding, ThePictureTakesTheHeadersResolution) {
    // The PNG is encoded without a resolution of its own, so in the third case the numbers can
    // come from nowhere but the bitmap's header.
    const struct {
        const char* what;
        Bytes bitmap;
    } cases[] = {
        {"8-bit rows", buildBitmap(paletted(2, 1, 8, kFour, {1, 2, 0, 0}))},
        {"RLE8 codes", buildBitmap(paletted(2, 1, 8, kFour, {2, 1, 0, 1}, kBiRle8))},
        {"an embedded PNG", bitmapOfPng(2, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two values differ, so a swap of horizontal and vertical would show. The one for the
        // vertical is about half of what the builder wrote.
        const Bytes bitmap = withField(withField(c.bitmap, 38, 2835, 4), 42, 1417, 4);
        const Decoded decoded = decodeBitmap(bitmap.data(), bitmap.size());
        ASSERT_TRUE(decoded.ok()) << decoded.reason;
        EXPECT_EQ(decoded.picture.xPelsPerMeter, 2835);
        EXPECT_EQ(decoded.picture.yPelsPerMeter, 1417);
    }
}

TEST(BitmapDecoding, EachRefusalAtItsBound) {
    for (const RefusedCase& c : boundCases()) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decodeBitmap(c.source.data(), c.source.size());
        // An empty reason in the table asserts that the source is taken, so each bound is checked
        // from both sides by this one comparison.
        EXPECT_EQ(decoded.reason, c.reason);
    }
}

}  // namespace
}  // namespace bmp565
