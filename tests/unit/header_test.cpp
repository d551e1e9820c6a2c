/*
 * Checks the reading of bitmap headers: decoding their fields, sorting sources by kind, telling a
 * whole picture from a shortened file, and reading info headers of other sizes. The tests build
 * files in memory with test::makeBitmap and patch fields at fixed offsets, such as 18 for the
 * width, 22 for the height and 28 for the bit count. The functions under test get a pointer and a
 * length, so a cut file is often just a smaller length. No test depends on data left by another.
 */
#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/headers.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

// The byte at offset i holds 0x10 + i, so an expected value shows where its field lies: the size
// at offset 2 reads 0x15141312, low byte first. A wrong offset, width or byte order changes the
// number. The highest byte is 0x45, so no sign bit is set here.
TEST(Header, DecodesEveryFieldLittleEndian) {
    test::Bytes h(kHeaderSize);
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(0x10 + i);
    const _bitmapFileHeader f = decodeFileHeader(h.data());
    EXPECT_EQ(f.type[0], 0x10);
    EXPECT_EQ(f.type[1], 0x11);
    EXPECT_EQ(f.size, 0x15141312u);
    EXPECT_EQ(f.reserved1, 0x1716u);
    EXPECT_EQ(f.reserved2, 0x1918u);
    EXPECT_EQ(f.offBits, 0x1D1C1B1Au);
    const _bitmapInfoHeader i = decodeInfoHeader(h.data() + kFileHeaderSize);
    EXPECT_EQ(i.size, 0x21201F1Eu);
    EXPECT_EQ(i.width, 0x25242322);
    EXPECT_EQ(i.height, 0x29282726);
    EXPECT_EQ(i.planes, 0x2B2Au);
    EXPECT_EQ(i.bitCount, 0x2D2C);
    EXPECT_EQ(i.compression, 0x31302F2Eu);
    EXPECT_EQ(i.sizeImage, 0x35343332u);
    EXPECT_EQ(i.xPelsPerMeter, 0x39383736);
    EXPECT_EQ(i.yPelsPerMeter, 0x3D3C3B3A);
    EXPECT_EQ(i.clrUsed, 0x41403F3Eu);
    EXPECT_EQ(i.clrImportant, 0x45444342u);
}

TEST(Header, NegativeFieldsStaySigned) {
    test::Bytes h = test::makeBitmap(1, 1);
    // The height lies 8 bytes into the info header, 14 + 8 = 22 from the start; 0xFFFFFFFE is -2
    // in two's complement.
    test::putLe(h, 22, 0xFFFFFFFEu, 4);
    EXPECT_EQ(decodeInfoHeader(h.data() + kFileHeaderSize).height, -2);
}

struct Case {
    const char* what;
    test::Bytes bytes;
    SourceKind kind;
};

// Takes its bytes by value, so the caller's bitmap stays as it was and calls can be nested to
// change two bytes. `at` must lie inside the bytes, as the index is unchecked.
test::Bytes withByte(test::Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

TEST(Header, ClassifiesSources) {
    const test::Bytes good = test::makeBitmap(2, 2);
    // Both headers take 14 + 40 = 54 bytes, so 53 are too few. The bit count is the 16-bit field
    // at 28: bytes 0, 24 read as 6144 and bytes 24, 1 as 280, which a reader of one byte could
    // take for 24. Where signature and bit count are both wrong, the signature decides.
    const Case cases[] = {
        {"24-bit", good, SourceKind::bitmap24},
        {"headers only", test::Bytes(good.begin(), good.begin() + 54), SourceKind::bitmap24},
        {"53 bytes", test::Bytes(good.begin(), good.begin() + 53), SourceKind::notBitmap},
        {"empty", test::Bytes(), SourceKind::notBitmap},
        {"lower-case bm", withByte(withByte(good, 0, 'b'), 1, 'm'), SourceKind::notBitmap},
        {"BA", withByte(good, 1, 'A'), SourceKind::notBitmap},
        {"MB", withByte(withByte(good, 0, 'M'), 1, 'B'), SourceKind::notBitmap},
        {"8-bit", test::makeBitmap(2, 2, 8), SourceKind::notTwentyFourBit},
        {"16-bit", test::makeBitmap(2, 2, 16), SourceKind::notTwentyFourBit},
        {"32-bit", test::makeBitmap(2, 2, 32), SourceKind::notTwentyFourBit},
        {"24 in the high byte", withByte(withByte(good, 28, 0), 29, 24), SourceKind::notTwentyFourBit},
        {"24 plus 256", withByte(good, 29, 1), SourceKind::notTwentyFourBit},
        {"bad signature and bit count", withByte(test::makeBitmap(2, 2, 8), 0, 'X'), SourceKind::notBitmap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifySource(c.bytes.data(), c.bytes.size()), c.kind) << c.what;
    }
}

// Bytes a short source lacks are never taken from the previous source.
TEST(Header, ShortSourceIsNotJudgedByEarlierHeaders) {
    const test::Bytes good = test::makeBitmap(2, 2);
    ASSERT_EQ(classifySource(good.data(), good.size()), SourceKind::bitmap24);
    // These 30 bytes still hold the signature and the bit count of 24, so it is the length that
    // must refuse them.
    test::Bytes prefix(good.begin(), good.begin() + 30);
    EXPECT_EQ(classifySource(prefix.data(), prefix.size()), SourceKind::notBitmap);
}

}  // namespace
}  // namespace bmp565

namespace bmp565 {
namespace {

// A whole picture holds every row its header promises, from its pixel-data
// offset on; a converted file of it is a third shorter.
TEST(Header, TellsWholePicturesFromConvertedFiles) {
    const test::Bytes picture = test::makeBitmap(5, 3);  // rows of 16 bytes
    const test::Bytes converted = test::expectedOutput(picture);
    test::Bytes topDown = picture;
    test::putLe(topDown, 22, static_cast<std::uint32_t>(-3), 4);
    test::Bytes later = test::makeBitmap(4, 2, 24, 138);
    test::Bytes tall = picture;
    // 0x7FFFFFFF rows of 16 bytes after 54 bytes of headers end at 2^35 + 38; a 32-bit sum would
    // wrap to 38 and seem to fit the file.
    test::putLe(tall, 22, 0x7FFFFFFF, 4);  // rows past any 32-bit length
    test::Bytes empty = picture;
    test::putLe(empty, 18, 0, 4);
    test::Bytes flat = picture;
    test::putLe(flat, 22, 0, 4);  // no rows: nothing that a drop would lose
    const test::Bytes narrow = test::makeBitmap(1, 3);  // the narrowest picture there is
    const struct {
        const char* what;
        // A reference, so the cases share the bitmaps above; the temporary of the last case lives
        // as long as the array.
        const test::Bytes& file;
        // The length claimed for the file, apart from the bytes at hand, so that one bitmap serves
        // as whole, cut or longer. The 5 x 3 picture needs 54 + 3 * 16 = 102 bytes, and 101 fail.
        std::uint64_t size;
        bool whole;
    } cases[] = {
        {"picture", picture, picture.size(), true},
        {"picture with trailing bytes", picture, picture.size() + 10, true},
        {"picture cut by a byte", picture, picture.size() - 1, false},
        {"converted file", converted, converted.size(), false},
        {"top-down picture", topDown, topDown.size(), true},
        {"pixel data after a longer header", later, later.size(), true},
        {"the same, cut", later, later.size() - 1, false},
        {"height past any file", tall, tall.size(), false},
        {"width 0", empty, empty.size(), false},
        {"width 1", narrow, narrow.size(), true},
        {"width 1, cut by a byte", narrow, narrow.size() - 1, false},
        {"height 0", flat, flat.size(), false},
        {"32-bit picture", test::makeBitmap(2, 2, 32), 70, false},
    };
    for (const auto& c : cases) {
        // At most the first 64 bytes are handed over, so the answer has to come from the headers
        // and the claimed size.
        EXPECT_EQ(isWholePicture(c.file.data(), c.file.size() < 64 ? c.file.size() : 64, c.size), c.whole) << c.what;
    }
    EXPECT_FALSE(isWholePicture(picture.data(), 53, picture.size()));
}

// A negative width counts by its size: the rows of -4 pixels are those of 4.
TEST(Header, RowBytesOfAnyWidth) {
    const struct {
        std::int32_t width;
        std::uint64_t bytes;
        // True where rows need no padding and the width is not negative. Divisibility by 3 is not
        // enough: 0x7FFFFFFF pixels give 6442450941 bytes, padded to 6442450944, a multiple of 3,
        // yet false is expected.
        bool onPixels;
    } cases[] = {
        {0, 0, true},          {1, 4, false},       {4, 12, true},   {5, 16, false},
        {-1, 4, false},        {-4, 12, false},     {-5, 16, false}, {0x7FFFFFFF, 6442450944u, false},
        {-0x7FFFFFFF - 1, 6442450944u, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sourceRowBytes(c.width), c.bytes) << c.width;
        EXPECT_EQ(rowsStartOnPixels(c.width), c.onPixels) << c.width;
    }
}

}  // namespace
}  // namespace bmp565

namespace bmp565 {
namespace {

// Every size of info header that is taken, Windows' own among them.
TEST(HeaderReader, KnowsTheSizesTaken) {
    for (const std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        const InfoHeaderKind* kind = infoHeaderKind(size);
        ASSERT_NE(kind, nullptr) << size;
        EXPECT_EQ(kind->size, size);
        EXPECT_EQ(kind->windows, size != 12 && size != 16 && size != 64) << size;
        EXPECT_EQ(kind->os2Version2, size == 16 || size == 64) << size;
    }
    // 0x80000028 is 40 with the top bit set, so a size compared by its low bits would wrongly
    // match.
    for (const std::uint32_t size : {0u, 11u, 20u, 41u, 100u, 125u, 0x80000028u}) EXPECT_EQ(infoHeaderKind(size), nullptr) << size;
}

// An OS/2 1.x header holds 16-bit fields: read by its own size, while the
// 40-byte layout that the converter takes reads its bytes otherwise.
TEST(HeaderReader, ReadsEachHeaderByItsOwnSize) {
    test::Bytes os2(14 + 12 + 6, 0);
    os2[0] = 'B';
    os2[1] = 'M';
    test::putLe(os2, 14, 12, 4);
    test::putLe(os2, 18, 5, 2);
    test::putLe(os2, 20, 3, 2);
    test::putLe(os2, 22, 1, 2);
    test::putLe(os2, 24, 8, 2);
    const BitmapHeaders h = readBitmapHeaders(os2.data(), os2.size());
    EXPECT_TRUE(h.signature);
    ASSERT_NE(h.kind, nullptr);
    EXPECT_TRUE(h.complete);
    EXPECT_EQ(h.fields.width, 5);
    EXPECT_EQ(h.fields.height, 3);
    EXPECT_EQ(h.fields.planes, 1u);
    EXPECT_EQ(h.fields.bitCount, 8u);
    // The 40-byte layout reads a 32-bit width at 18, taking in the 16-bit height at 20 as its
    // upper half: 5 + 3 * 65536 = 196613. Its bit count at 28 falls on the zero bytes after the
    // short header.
    EXPECT_EQ(h.info.width, 5 + (3 << 16));
    EXPECT_EQ(h.info.bitCount, 0);

    const test::Bytes v5 = test::makeBitmap(7, 2, 32);
    // The header claims 124 bytes but 40 are there: its kind is known, though it is incomplete
    // until the resize below fills it up with zeros.
    test::Bytes longer(v5.begin(), v5.begin() + 54);
    test::putLe(longer, 14, 124, 4);
    test::putLe(longer, 22, static_cast<std::uint32_t>(-2), 4);
    const BitmapHeaders cut = readBitmapHeaders(longer.data(), longer.size());
    ASSERT_NE(cut.kind, nullptr);
    EXPECT_TRUE(cut.kind->windows);
    EXPECT_FALSE(cut.complete);
    longer.resize(14 + 124);
    const BitmapHeaders whole = readBitmapHeaders(longer.data(), longer.size());
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.fields.width, 7);
    EXPECT_EQ(whole.fields.height, -2);
    EXPECT_EQ(whole.fields.bitCount, 32u);
}

// What a head says of its bit count, however short it is; what it lacks
// reads as zero, never as the bytes of another file.
TEST(HeaderReader, BitCountOfAnyHead) {
    const test::Bytes sixteen = test::makeBitmap(2, 2, 16);
    EXPECT_EQ(bitmapBitCount(sixteen.data(), 30), 16u);
    // Byte 28 alone holds the 16, but half a field counts as none.
    EXPECT_EQ(bitmapBitCount(sixteen.data(), 29), 0u);
    // The cut falls inside the width at 18 to 21: its two low bytes give 2, and the height at 22
    // is lacking.
    const BitmapHeaders shortHead = readBitmapHeaders(sixteen.data(), 20);
    EXPECT_EQ(shortHead.info.width, 2);
    EXPECT_EQ(shortHead.info.height, 0);
    EXPECT_FALSE(readBitmapHeaders(sixteen.data(), 1).signature);
}

}  // namespace
}  // namespace bmp565
