#include "picture/picture.h"

#include <algorithm>
#include <cstring>

// x86-64 has SSE2 always: 16 bytes compared at once.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace bmp565 {

std::uint8_t widenChannel(std::uint32_t value, unsigned bits) {
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((value * std::uint64_t{255} + top / 2) / top);
}

bool allocatePicture(Picture& picture, std::uint32_t width, std::uint32_t height, std::string& reason) {
    if (!picture.rgba.allocate(std::size_t{4} * width * height)) {
        reason = "memory exhausted";
        return false;
    }
    picture.width = width;
    picture.height = height;
    return true;
}

std::uint64_t countNotOpaque(const Picture& picture) {
    return picture.opaque ? 0 : countNotOpaque(picture.rgba.data(), picture.rgba.size() / 4);
}

// The opaque pixels are counted, sixteen at a time where SSE2 is there:
// each byte of `counts` adds up its lane's bytes of 255 over up to 63
// rounds of four loads (252 at most), and the lanes of alpha (the fourth
// byte of each pixel, the top byte of each little-endian 32-bit lane) are
// then summed.
std::uint64_t countNotOpaque(const std::uint8_t* rgba, std::size_t pixels) {
    std::uint64_t opaque = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    constexpr std::size_t kRoundPixels = 16, kMostRounds = 63;
    const __m128i full = _mm_set1_epi8(-1);
    const __m128i alphaLanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto fullBytes = [&](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * at)), full);
    };
    while (pixels - i >= kRoundPixels) {
        const std::size_t rounds = std::min((pixels - i) / kRoundPixels, kMostRounds);
        __m128i counts = _mm_setzero_si128();
        for (std::size_t r = 0; r < rounds; ++r, i += kRoundPixels) {
            const __m128i pair0 = _mm_add_epi8(fullBytes(i), fullBytes(i + 4));
            const __m128i pair1 = _mm_add_epi8(fullBytes(i + 8), fullBytes(i + 12));
            counts = _mm_sub_epi8(counts, _mm_add_epi8(pair0, pair1));
        }
        const __m128i sums = _mm_sad_epu8(_mm_and_si128(counts, alphaLanes), _mm_setzero_si128());
        opaque += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < pixels; ++i) opaque += rgba[4 * i + 3] == 255;
    return pixels - opaque;
}

PictureInfo pictureInfo(const Picture& picture) {
    PictureInfo info;
    info.width = picture.width;
    info.height = picture.height;
    info.layout = PixelLayout::rgba8;
    info.xPelsPerMeter = picture.xPelsPerMeter;
    info.yPelsPerMeter = picture.yPelsPerMeter;
    info.palette = picture.palette;
    info.exifOrientation = picture.exifOrientation;
    return info;
}

HeldPixels heldPixels(const Picture& picture) {
    return {picture.rgba.data(), static_cast<std::ptrdiff_t>(4 * std::size_t{picture.width})};
}

MirroredRows::MirroredRows(RowSource& rows, PixelLayout layout, std::uint32_t width)
    : rows_(rows), pixelBytes_(bytesPerPixel(layout)), row_(std::size_t{width} * bytesPerPixel(layout)) {}

const std::uint8_t* MirroredRows::row(std::uint64_t y) {
    const std::uint8_t* stored = rows_.row(y);
    if (!stored) return nullptr;
    const std::size_t size = row_.size();
    for (std::size_t at = 0; at < size; at += pixelBytes_) {
        std::memcpy(&row_[size - pixelBytes_ - at], stored + at, pixelBytes_);
    }
    return row_.data();
}

}  // namespace bmp565
