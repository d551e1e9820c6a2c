/*
 * Row helpers chosen by pixel layout, the chroma key's test, and the arithmetic of row sizes and
 * channel levels. packValues, takeAlpha and keyedAway find a pixel's bytes through channelsOf.
 * Nothing is kept between calls but the CPU check's answer.
 */
#include "colours/pack.h"

#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.h"

namespace bmp565 {

void packValues(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* values) {
    const LayoutChannels c = channelsOf(layout);
    if (c.packed) {
        std::memcpy(values, row, 2 * std::size_t{width});
    } else if (c.bytes == 3) {
        (c.red == 2 ? packPixels : packRgbPixels)(row, width, values);
    } else {
        (c.red == 2 ? packBgrxPixels : packRgbxPixels)(row, width, values);
    }
}

void takeAlpha(PixelLayout layout, const std::uint8_t* row, std::uint32_t width, std::uint8_t* alpha) {
    const LayoutChannels c = channelsOf(layout);
    if (c.alpha < 0) {
        std::memset(alpha, 255, width);
        return;
    }
    const std::uint8_t* pixel = row + c.alpha;
    for (std::uint32_t x = 0; x < width; ++x, pixel += c.bytes) alpha[x] = *pixel;
}

PixelLayout mirroredLayout(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::bgr8: return PixelLayout::rgb8;
    case PixelLayout::rgb8: return PixelLayout::bgr8;
    case PixelLayout::bgrx8: return PixelLayout::rgba8;
    case PixelLayout::rgba8: return PixelLayout::bgrx8;
    // Packed values come back unchanged, so Rgb565Packer trades their red and blue itself after
    // packing.
    case PixelLayout::rgb565: break;
    }
    return layout;
}

bool runsAvx2() {
#if defined(__GNUC__) && defined(__x86_64__)
    // Asked once; later calls read the stored answer.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
#else
    return false;
#endif
}

bool keyedAway(PixelLayout layout, const std::uint8_t* row, std::size_t x) {
    const LayoutChannels c = channelsOf(layout);
    // An alpha of 127 is keyed, 128 is not; a layout without alpha keys nothing.
    return c.alpha >= 0 && row[c.bytes * x + static_cast<unsigned>(c.alpha)] < 128;
}

std::uint64_t rowBytesOf(const ColourFormat& f, std::uint64_t width, MonoLayout layout) {
    if (layout == MonoLayout::pages) return width;
    // Rounded up to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2.
    return (width * f.bits + 7) / 8;
}

ChannelBits quantizedLevels(const ColourFormat& format, const PackOptions& options) {
    ChannelBits levels = format.levels;
    if (options.channels == ChannelOrder::bgr) std::swap(levels.red, levels.blue);
    if (options.alphaFromLuma) {
        // A4 made from luma thus counts as 4 bits of grey and none of alpha.
        if (!holdsColour(format)) levels.grey = std::max(levels.grey, levels.alpha);
        levels.alpha = 0;
    }
    return levels;
}

std::uint64_t rowCountOf(std::uint64_t height, MonoLayout layout) {
    return layout == MonoLayout::pages ? (height + 7) / 8 : height;
}

}  // namespace bmp565
