#include <vector>

#include "bitmap/bitmap.h"

// GCC and Clang build the x86-64 versions below into any program, each with
// the instructions it needs, and the CPU is asked which it runs.
#if defined(__GNUC__) && defined(__x86_64__)
#define BMP565_X86_PACKING 1
#include <immintrin.h>
#endif

namespace bmp565 {

void packPixelsReference(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const std::uint16_t v = packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

namespace {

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

// The portable loop: restrict-qualified and free of calls so that compilers
// vectorize it where they can; the x86-64 versions' tail.
template <typename L>
void packPlain(const std::uint8_t* __restrict src, std::size_t groups, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const unsigned b = src[L::bytes * i + L::blue], g = src[L::bytes * i + L::green],
                       r = src[L::bytes * i + L::red];
        dst[2 * i] = static_cast<std::uint8_t>(((g & 0x1Cu) << 3) | (b >> 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((r & 0xF8u) | (g >> 5));
    }
}

#ifdef BMP565_X86_PACKING
// Eight groups make eight 16-bit values in 128 bits. Two loads hold them:
// of 3-byte groups, 16 bytes and 16 bytes 8 on; of 4-byte ones, 16 bytes
// and the next 16. One shuffle of each takes every group's blue and green
// into a lane, low byte first, another its green and red. Then
//   ((blue & 0xF8) + 64 * (green & 0xFC)) >> 3   (one multiply-add of the
//                                                 byte pair, at most 16,376)
// is the value's low 11 bits, and the green-red lane masked with 0xF800 its
// top 5: packRgb565 exactly, stored low byte first as x86 stores words.
constexpr std::size_t kLaneGroups = 8;

// The shuffles of a layout: of pair 0 (blue, green) and pair 1 (green, red),
// from the first load and from the second, the bytes of each lane (-1:
// none). The first load holds groups 0-4 of 3 bytes, or 0-3 of 4.
struct Shuffles {
    alignas(16) std::int8_t fromFirst[2][16];
    alignas(16) std::int8_t fromSecond[2][16];
};

template <typename L>
constexpr std::size_t kSecondLoadAt = L::bytes == 3 ? 8 : 16;

template <typename L>
constexpr Shuffles shufflesOf() {
    Shuffles s{};
    const std::size_t firstGroups = L::bytes == 3 ? 5 : 4;
    for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::size_t low = pair == 0 ? L::blue : L::green, high = pair == 0 ? L::green : L::red;
        for (std::size_t g = 0; g < kLaneGroups; ++g) {
            const bool first = g < firstGroups;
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

constexpr short kBlueGreenKept = static_cast<short>(0xFCF8);
// Blue once and green 64 times: the weights of a pair's low and high byte.
constexpr short kPairWeights = 64 << 8 | 1;
constexpr short kRedKept = static_cast<short>(0xF800);

__attribute__((target("ssse3"))) __m128i load16(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

template <typename L>
__attribute__((target("ssse3"))) __m128i packLane(__m128i first, __m128i second) {
    const Shuffles& s = kShuffles<L>;
    const __m128i blueGreen = _mm_or_si128(_mm_shuffle_epi8(first, load16(s.fromFirst[0])),
                                           _mm_shuffle_epi8(second, load16(s.fromSecond[0])));
    const __m128i greenRed = _mm_or_si128(_mm_shuffle_epi8(first, load16(s.fromFirst[1])),
                                          _mm_shuffle_epi8(second, load16(s.fromSecond[1])));
    const __m128i low = _mm_maddubs_epi16(_mm_and_si128(blueGreen, _mm_set1_epi16(kBlueGreenKept)),
                                          _mm_set1_epi16(kPairWeights));
    return _mm_or_si128(_mm_srli_epi16(low, 3), _mm_and_si128(greenRed, _mm_set1_epi16(kRedKept)));
}

// The same 16 bytes in both lanes of 256 bits.
__attribute__((target("avx2"))) __m256i inBothLanes(const void* at) {
    return _mm256_broadcastsi128_si256(load16(at));
}

template <typename L>
__attribute__((target("avx2"))) __m256i packTwoLanes(__m256i first, __m256i second) {
    const Shuffles& s = kShuffles<L>;
    const __m256i blueGreen = _mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(s.fromFirst[0])),
                                              _mm256_shuffle_epi8(second, inBothLanes(s.fromSecond[0])));
    const __m256i greenRed = _mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(s.fromFirst[1])),
                                             _mm256_shuffle_epi8(second, inBothLanes(s.fromSecond[1])));
    const __m256i low = _mm256_maddubs_epi16(_mm256_and_si256(blueGreen, _mm256_set1_epi16(kBlueGreenKept)),
                                             _mm256_set1_epi16(kPairWeights));
    return _mm256_or_si256(_mm256_srli_epi16(low, 3), _mm256_and_si256(greenRed, _mm256_set1_epi16(kRedKept)));
}

// A load for each of two lanes, the second lane's groups after the first's.
template <typename L>
__attribute__((target("avx2"))) __m256i loadTwo(const std::uint8_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(at)), load16(at + L::bytes * kLaneGroups), 1);
}

template <typename L>
__attribute__((target("ssse3"))) void packSsse3(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + kLaneGroups <= groups; i += kLaneGroups) {
        const std::uint8_t* at = src + L::bytes * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), packLane<L>(load16(at), load16(at + kSecondLoadAt<L>)));
    }
    packPlain<L>(src + L::bytes * i, groups - i, dst + 2 * i);
}

template <typename L>
__attribute__((target("avx2"))) void packAvx2(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + 2 * kLaneGroups <= groups; i += 2 * kLaneGroups) {
        const std::uint8_t* at = src + L::bytes * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i),
                            packTwoLanes<L>(loadTwo<L>(at), loadTwo<L>(at + kSecondLoadAt<L>)));
    }
    packSsse3<L>(src + L::bytes * i, groups - i, dst + 2 * i);
}
#endif

template <typename L>
std::vector<PackVersion> versionsOf() {
    std::vector<PackVersion> versions{{"portable", packPlain<L>}};
#ifdef BMP565_X86_PACKING
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) versions.push_back({"ssse3", packSsse3<L>});
    if (__builtin_cpu_supports("avx2")) versions.push_back({"avx2", packAvx2<L>});
#endif
    return versions;
}

// The fastest version of a layout's packing that the CPU runs, chosen once.
template <typename L>
void packFastest(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
    static const PackKernel fastest = versionsOf<L>().back().pack;
    fastest(src, pixels, dst);
}

}  // namespace

std::vector<PackVersion> packPixelsVersions() { return versionsOf<Bgr>(); }

std::vector<PackVersion> packVersions(PixelBytes bytes) {
    switch (bytes) {
    case PixelBytes::bgr: return versionsOf<Bgr>();
    case PixelBytes::rgb: return versionsOf<Rgb>();
    case PixelBytes::bgrx: return versionsOf<Bgrx>();
    case PixelBytes::rgbx: break;
    }
    return versionsOf<Rgbx>();
}

void packPixels(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) { packFastest<Bgr>(src, groups, dst); }

void packRgbPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) { packFastest<Rgb>(src, pixels, dst); }

void packBgrxPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
    packFastest<Bgrx>(src, pixels, dst);
}

void packRgbxPixels(const std::uint8_t* src, std::size_t pixels, std::uint8_t* dst) {
    packFastest<Rgbx>(src, pixels, dst);
}

}  // namespace bmp565
