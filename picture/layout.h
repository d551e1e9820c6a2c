// How a row holds its pixels: a tag that every row is handed on with, so
// that whatever packs it reads the pixels where they are, as stb's loaders
// and libspng's decoder let their caller name the format it wants. No row is
// turned into another layout first.
#pragma once

#include <cstdint>

namespace bmp565 {

enum class PixelLayout : std::uint8_t {
    bgr8,    // blue, green, red: a 24-bit bitmap's rows as stored
    bgrx8,   // blue, green, red and a byte that is no alpha: a 32-bit bitmap's rows as stored
    rgb8,    // red, green, blue: an opaque PNG's rows as libspng decodes them
    rgba8,   // red, green, blue, alpha: a picture decoded whole
    rgb565,  // one RGB565 value, low byte first: a converted file's rows
};

// What a pixel of a layout holds: its bytes, the place of each channel in
// them (-1 where there is none) and each channel's bits; an RGB565 value
// holds its channels packed, 5, 6 and 5 bits, in its two bytes.
struct LayoutChannels {
    unsigned bytes;
    int red, green, blue, alpha;
    bool packed;
};

constexpr LayoutChannels channelsOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::bgr8: return {3, 2, 1, 0, -1, false};
    case PixelLayout::bgrx8: return {4, 2, 1, 0, -1, false};
    case PixelLayout::rgb8: return {3, 0, 1, 2, -1, false};
    case PixelLayout::rgba8: return {4, 0, 1, 2, 3, false};
    case PixelLayout::rgb565: break;
    }
    return {2, -1, -1, -1, -1, true};
}

constexpr unsigned bytesPerPixel(PixelLayout layout) { return channelsOf(layout).bytes; }
constexpr bool hasAlpha(PixelLayout layout) { return channelsOf(layout).alpha >= 0; }

}  // namespace bmp565
