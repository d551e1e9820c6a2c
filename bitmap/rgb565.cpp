#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/pairs.h"

namespace bmp565 {

void packPixelsReference(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const std::uint16_t v = packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

namespace {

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

#ifdef BMP565_X86_PAIRS
// Eight pixels make eight 16-bit values in 128 bits (bitmap/pairs.h). Then
//   ((blue & 0xF8) + 64 * (green & 0xFC)) >> 3   (one multiply-add of the
//                                                 byte pair, at most 16,376)
// is the value's low 11 bits, and the green-red lane masked with 0xF800 its
// top 5: packRgb565 exactly, stored low byte first as x86 stores words.
constexpr std::size_t kLaneGroups = kLanePixels;

constexpr short kBlueGreenKept = static_cast<short>(0xFCF8);
// Blue once and green 64 times: the weights of a pair's low and high byte.
constexpr short kPairWeights = 64 << 8 | 1;
constexpr short kRedKept = static_cast<short>(0xF800);

__attribute__((target("ssse3"))) __m128i packLane(const Pairs& p) {
    const __m128i low = _mm_maddubs_epi16(_mm_and_si128(p.blueGreen, _mm_set1_epi16(kBlueGreenKept)),
                                          _mm_set1_epi16(kPairWeights));
    return _mm_or_si128(_mm_srli_epi16(low, 3), _mm_and_si128(p.greenRed, _mm_set1_epi16(kRedKept)));
}

__attribute__((target("avx2"))) __m256i packTwoLanes(const WidePairs& p) {
    const __m256i low = _mm256_maddubs_epi16(_mm256_and_si256(p.blueGreen, _mm256_set1_epi16(kBlueGreenKept)),
                                             _mm256_set1_epi16(kPairWeights));
    return _mm256_or_si256(_mm256_srli_epi16(low, 3), _mm256_and_si256(p.greenRed, _mm256_set1_epi16(kRedKept)));
}

template <typename L>
__attribute__((target("ssse3"))) void packSsse3(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + kLaneGroups <= groups; i += kLaneGroups) {
        const std::uint8_t* at = src + L::bytes * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), packLane(pairsAt<L>(at)));
    }
    packPlain<L>(src + L::bytes * i, groups - i, dst + 2 * i);
}

template <typename L>
__attribute__((target("avx2"))) void packAvx2(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + 2 * kLaneGroups <= groups; i += 2 * kLaneGroups) {
        const std::uint8_t* at = src + L::bytes * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), packTwoLanes(widePairsAt<L>(at)));
    }
    packSsse3<L>(src + L::bytes * i, groups - i, dst + 2 * i);
}
#endif

template <typename L>
std::vector<PackVersion> versionsOf() {
    std::vector<PackVersion> versions{{"portable", packPlain<L>}};
#ifdef BMP565_X86_PAIRS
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
