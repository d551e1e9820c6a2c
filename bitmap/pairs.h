// The channels of eight pixels in one 128-bit lane, two 16-bit pairs a
// pixel, for the x86-64 versions of the kernels that pack rows: of the
// codec's RGB565 (bitmap/rgb565.cpp) and of the colour formats
// (colours/kernels.cpp). GCC and Clang build them into any program, each
// with the instructions it needs; whoever calls them asks the CPU first.
//
// Eight pixels of 3 bytes lie in two loads, 16 bytes and 16 bytes 8 on; of
// 4 bytes, 16 bytes and the next 16. One shuffle of each takes every pixel's
// blue and green into a lane, low byte first, another its green and red.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#define BMP565_X86_PAIRS 1
#include <immintrin.h>
#endif

namespace bmp565 {

// Where the pixels of a layout keep their channels: the bytes of a pixel
// and the place of each channel in them.
template <std::size_t Bytes, std::size_t Red, std::size_t Green, std::size_t Blue>
struct Laid {
    static constexpr std::size_t bytes = Bytes, red = Red, green = Green, blue = Blue;
};
using Bgr = Laid<3, 2, 1, 0>;
using Rgb = Laid<3, 0, 1, 2>;
using Bgrx = Laid<4, 2, 1, 0>;
using Rgbx = Laid<4, 0, 1, 2>;

#ifdef BMP565_X86_PAIRS
constexpr std::size_t kLanePixels = 8;

// The shuffles of a layout: of pair 0 (blue, green) and pair 1 (green, red),
// from the first load and from the second, the bytes of each lane (-1:
// none). The first load holds pixels 0-4 of 3 bytes, or 0-3 of 4.
struct Shuffles {
    alignas(16) std::int8_t fromFirst[2][16];
    alignas(16) std::int8_t fromSecond[2][16];
};

template <typename L>
constexpr std::size_t kSecondLoadAt = L::bytes == 3 ? 8 : 16;

template <typename L>
constexpr Shuffles shufflesOf() {
    Shuffles s{};
    const std::size_t firstPixels = L::bytes == 3 ? 5 : 4;
    for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::size_t low = pair == 0 ? L::blue : L::green, high = pair == 0 ? L::green : L::red;
        for (std::size_t g = 0; g < kLanePixels; ++g) {
            const bool first = g < firstPixels;
            const std::size_t at = L::bytes * g - (first ? 0 : kSecondLoadAt<L>);
            (first ? s.fromFirst : s.fromSecond)[pair][2 * g] = static_cast<std::int8_t>(at + low);
            (first ? s.fromFirst : s.fromSecond)[pair][2 * g + 1] = static_cast<std::int8_t>(at + high);
            (first ? s.fromSecond : s.fromFirst)[pair][2 * g] = -1;
            (first ? s.fromSecond : s.fromFirst)[pair][2 * g + 1] = -1;
        }
    }
    return s;
}

template <typename L>
constexpr Shuffles kShuffles = shufflesOf<L>();

__attribute__((target("ssse3"))) inline __m128i load16(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// Each pixel's (blue, green) and (green, red) of one lane, low byte first.
struct Pairs {
    __m128i blueGreen, greenRed;
};

// The pairs of the eight pixels at `at`.
template <typename L>
__attribute__((target("ssse3"))) inline Pairs pairsAt(const std::uint8_t* at) {
    const Shuffles& s = kShuffles<L>;
    const __m128i first = load16(at), second = load16(at + kSecondLoadAt<L>);
    return {_mm_or_si128(_mm_shuffle_epi8(first, load16(s.fromFirst[0])),
                         _mm_shuffle_epi8(second, load16(s.fromSecond[0]))),
            _mm_or_si128(_mm_shuffle_epi8(first, load16(s.fromFirst[1])),
                         _mm_shuffle_epi8(second, load16(s.fromSecond[1])))};
}

// The same 16 bytes in both lanes of 256 bits.
__attribute__((target("avx2"))) inline __m256i inBothLanes(const void* at) {
    return _mm256_broadcastsi128_si256(load16(at));
}

struct WidePairs {
    __m256i blueGreen, greenRed;
};

// A load for each of two lanes, the second lane's pixels after the first's.
template <typename L>
__attribute__((target("avx2"))) inline __m256i loadTwo(const std::uint8_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(at)), load16(at + L::bytes * kLanePixels), 1);
}

// The pairs of the sixteen pixels at `at`, eight a lane.
template <typename L>
__attribute__((target("avx2"))) inline WidePairs widePairsAt(const std::uint8_t* at) {
    const Shuffles& s = kShuffles<L>;
    const __m256i first = loadTwo<L>(at), second = loadTwo<L>(at + kSecondLoadAt<L>);
    return {_mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(s.fromFirst[0])),
                            _mm256_shuffle_epi8(second, inBothLanes(s.fromSecond[0]))),
            _mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(s.fromFirst[1])),
                            _mm256_shuffle_epi8(second, inBothLanes(s.fromSecond[1])))};
}
#endif

}  // namespace bmp565
