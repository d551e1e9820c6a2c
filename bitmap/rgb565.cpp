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

// The portable loop: restrict-qualified and free of calls so that compilers
// vectorize it where they can; the x86-64 versions' tail.
void packPlain(const std::uint8_t* __restrict src, std::size_t groups, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
        dst[2 * i] = static_cast<std::uint8_t>(((g & 0x1Cu) << 3) | (b >> 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((r & 0xF8u) | (g >> 5));
    }
}

#ifdef BMP565_X86_PACKING
// Eight groups (24 bytes) make eight 16-bit values in 128 bits. Two loads 8
// bytes apart hold them; one shuffle of each takes every group's blue and
// green into a lane, low byte first, another its green and red. Then
//   ((blue & 0xF8) + 64 * (green & 0xFC)) >> 3   (one multiply-add of the
//                                                 byte pair, at most 16,376)
// is the value's low 11 bits, and the green-red lane masked with 0xF800 its
// top 5: packRgb565 exactly, stored low byte first as x86 stores words.
constexpr std::size_t kLaneGroups = 8;

// The bytes of the two loads that make a lane's pairs (-1: none). Group g's
// blue-green pair is its bytes 3g and 3g + 1, from the first load for groups
// 0-4 and from the second, 8 bytes on, for groups 5-7; its green-red pair
// starts a byte later.
alignas(16) constexpr std::int8_t kFromFirst[2][16] = {
    {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, -1, -1, -1, -1, -1, -1},
    {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1}};
alignas(16) constexpr std::int8_t kFromSecond[2][16] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 8, 10, 11, 13, 14},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 9, 11, 12, 14, 15}};
constexpr short kBlueGreenKept = static_cast<short>(0xFCF8);
// Blue once and green 64 times: the weights of a pair's low and high byte.
constexpr short kPairWeights = 64 << 8 | 1;
constexpr short kRedKept = static_cast<short>(0xF800);

__attribute__((target("ssse3"))) __m128i load16(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

__attribute__((target("ssse3"))) __m128i packLane(__m128i first, __m128i second) {
    const __m128i blueGreen = _mm_or_si128(_mm_shuffle_epi8(first, load16(kFromFirst[0])),
                                           _mm_shuffle_epi8(second, load16(kFromSecond[0])));
    const __m128i greenRed = _mm_or_si128(_mm_shuffle_epi8(first, load16(kFromFirst[1])),
                                          _mm_shuffle_epi8(second, load16(kFromSecond[1])));
    const __m128i low = _mm_maddubs_epi16(_mm_and_si128(blueGreen, _mm_set1_epi16(kBlueGreenKept)),
                                          _mm_set1_epi16(kPairWeights));
    return _mm_or_si128(_mm_srli_epi16(low, 3), _mm_and_si128(greenRed, _mm_set1_epi16(kRedKept)));
}

// The same 16 bytes in both lanes of 256 bits.
__attribute__((target("avx2"))) __m256i inBothLanes(const void* at) {
    return _mm256_broadcastsi128_si256(load16(at));
}

__attribute__((target("avx2"))) __m256i packTwoLanes(__m256i first, __m256i second) {
    const __m256i blueGreen = _mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(kFromFirst[0])),
                                              _mm256_shuffle_epi8(second, inBothLanes(kFromSecond[0])));
    const __m256i greenRed = _mm256_or_si256(_mm256_shuffle_epi8(first, inBothLanes(kFromFirst[1])),
                                             _mm256_shuffle_epi8(second, inBothLanes(kFromSecond[1])));
    const __m256i low = _mm256_maddubs_epi16(_mm256_and_si256(blueGreen, _mm256_set1_epi16(kBlueGreenKept)),
                                             _mm256_set1_epi16(kPairWeights));
    return _mm256_or_si256(_mm256_srli_epi16(low, 3), _mm256_and_si256(greenRed, _mm256_set1_epi16(kRedKept)));
}

// A load for each of two lanes, the second lane's groups after the first's.
__attribute__((target("avx2"))) __m256i loadTwo(const std::uint8_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(at)), load16(at + 3 * kLaneGroups), 1);
}

__attribute__((target("ssse3"))) void packSsse3(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + kLaneGroups <= groups; i += kLaneGroups) {
        const std::uint8_t* at = src + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), packLane(load16(at), load16(at + 8)));
    }
    packPlain(src + 3 * i, groups - i, dst + 2 * i);
}

__attribute__((target("avx2"))) void packAvx2(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    std::size_t i = 0;
    for (; i + 2 * kLaneGroups <= groups; i += 2 * kLaneGroups) {
        const std::uint8_t* at = src + 3 * i;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), packTwoLanes(loadTwo(at), loadTwo(at + 8)));
    }
    packSsse3(src + 3 * i, groups - i, dst + 2 * i);
}
#endif

}  // namespace

std::vector<PackVersion> packPixelsVersions() {
    std::vector<PackVersion> versions{{"portable", packPlain}};
#ifdef BMP565_X86_PACKING
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) versions.push_back({"ssse3", packSsse3});
    if (__builtin_cpu_supports("avx2")) versions.push_back({"avx2", packAvx2});
#endif
    return versions;
}

void packPixels(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    static const PackKernel fastest = packPixelsVersions().back().pack;
    fastest(src, groups, dst);
}

}  // namespace bmp565
