#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/exif.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;

// An IFD entry: its tag, type, count and the four bytes of its value.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;  // a SHORT in the first two bytes, as TIFF places it
};

// A TIFF structure of one IFD at `ifdOffset`, in either byte order.
Bytes tiff(bool little, const std::vector<Entry>& entries, std::uint32_t ifdOffset = 8) {
    Bytes out;
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (little ? i : bytes - 1 - i);
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    out.push_back(little ? 'I' : 'M');
    out.push_back(little ? 'I' : 'M');
    put(42, 2);
    put(ifdOffset, 4);
    out.resize(ifdOffset, 0);
    put(entries.size(), 2);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        // A SHORT is left-justified in the value's four bytes.
        if (e.type == 3) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);  // no next IFD
    return out;
}

constexpr std::uint16_t kOrientation = 0x0112;
const Entry kWidth{0x0100, 4, 1, 640};
const Entry kMake{0x010F, 2, 6, 200};

TEST(ExifOrientation, EveryValueInEitherByteOrder) {
    for (const bool little : {true, false}) {
        for (std::uint32_t value = 1; value <= 8; ++value) {
            SCOPED_TRACE(std::to_string(value) + (little ? " II" : " MM"));
            const Bytes bytes = tiff(little, {kWidth, kMake, {kOrientation, 3, 1, value}});
            EXPECT_EQ(exifOrientation(bytes.data(), bytes.size()), value);
        }
    }
}

// Whatever cannot be read as IFD0's orientation leaves the rows as stored.
TEST(ExifOrientation, WhatIsNotAnOrientationIsOne) {
    const Bytes good = tiff(true, {kWidth, {kOrientation, 3, 1, 6}});
    Bytes badMagic = good;
    badMagic[2] = 43;
    Bytes mixedOrder = good;
    mixedOrder[1] = 'M';
    const Bytes alone = tiff(true, {{kOrientation, 3, 1, 6}});
    Bytes pointingOut = alone;
    pointingOut[4] = static_cast<std::uint8_t>(alone.size());
    Bytes tooManyEntries = tiff(true, {kWidth});
    tooManyEntries[8] = 200;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no orientation", tiff(true, {kWidth, kMake})},
        {"value 0", tiff(true, {{kOrientation, 3, 1, 0}})},
        {"value 9", tiff(false, {{kOrientation, 3, 1, 9}})},
        {"a LONG", tiff(true, {{kOrientation, 4, 1, 6}})},
        {"two values", tiff(true, {{kOrientation, 3, 2, 6}})},
        {"not 42", badMagic},
        {"IM", mixedOrder},
        {"an IFD past the end", pointingOut},
        {"more entries than bytes", tooManyEntries},
        {"nothing", {}},
        {"a header cut short", Bytes(good.begin(), good.begin() + 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exifOrientation(c.bytes.data(), c.bytes.size()), 1u);
    }
}

// Every prefix of a structure is read within its bytes (the sanitizers'
// build sees each read); the orientation is had once the two bytes of its
// value are there.
TEST(ExifOrientation, EveryCutIsReadWithinItsBytes) {
    const Bytes whole = tiff(false, {kWidth, kMake, {kOrientation, 3, 1, 8}});
    const std::size_t entryEnd = 8 + 2 + 2 * 12 + 10;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(exifOrientation(cut.data(), cut.size()), size >= entryEnd ? 8u : 1u);
    }
}

TEST(ExifOrientation, AJpegSegmentIsExifByItsSignature) {
    const Bytes structure = tiff(true, {{kOrientation, 3, 1, 3}});
    Bytes segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), structure.begin(), structure.end());
    unsigned orientation = 0;
    EXPECT_TRUE(jpegExifOrientation(segment.data(), segment.size(), orientation));
    EXPECT_EQ(orientation, 3u);
    Bytes xmp = segment;
    xmp[0] = 'h';
    orientation = 0;
    EXPECT_FALSE(jpegExifOrientation(xmp.data(), xmp.size(), orientation));
    EXPECT_FALSE(jpegExifOrientation(segment.data(), 5, orientation));
    EXPECT_EQ(orientation, 0u);
    EXPECT_TRUE(jpegExifOrientation(segment.data(), 6, orientation));
    EXPECT_EQ(orientation, 1u);
}

}  // namespace
}  // namespace bmp565
