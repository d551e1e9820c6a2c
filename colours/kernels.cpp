#include "colours/kernels.h"

#include "bitmap/pairs.h"
#include "picture/picture.h"

namespace bmp565 {
namespace {

struct Luma {
    template <typename L>
    static std::uint8_t plain(const std::uint8_t* p) {
        return lumaOf(p[L::red], p[L::green], p[L::blue]);
    }
};

struct Rgb332 {
    template <typename L>
    static std::uint8_t plain(const std::uint8_t* p) {
        return static_cast<std::uint8_t>((p[L::red] & 0xE0) | ((p[L::green] & 0xE0) >> 3) | (p[L::blue] >> 6));
    }
};

template <typename K, typename L>
void plainRow(const std::uint8_t* __restrict row, std::size_t width, std::uint8_t* __restrict out) {
    for (std::size_t x = 0; x < width; ++x) out[x] = K::template plain<L>(row + L::bytes * x);
}

#ifdef BMP565_X86_PAIRS
// The luma of a pixel from its pairs: (blue, green) weighed 29 and 99,
// (green, red) 51 and 77, each sum at most 32,640 as the multiply-add of
// signed 16 bits needs, and 99 + 51 = 150; the two added as 16 bits without
// a sign (at most 65,280), then 128, then >> 8.
constexpr short kBlueGreenWeights = 99 << 8 | 29;
constexpr short kGreenRedWeights = 77 << 8 | 51;

__attribute__((target("ssse3"))) __m128i lumaLane(const Pairs& p) {
    const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(p.blueGreen, _mm_set1_epi16(kBlueGreenWeights)),
                                      _mm_maddubs_epi16(p.greenRed, _mm_set1_epi16(kGreenRedWeights)));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

__attribute__((target("avx2"))) __m256i lumaLanes(const WidePairs& p) {
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(p.blueGreen, _mm256_set1_epi16(kBlueGreenWeights)),
                                         _mm256_maddubs_epi16(p.greenRed, _mm256_set1_epi16(kGreenRedWeights)));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// RGB332 from the pairs: red's top 3 bits from the high byte of (green,
// red), green's from its low byte, blue's top 2 from the low byte of
// (blue, green).
__attribute__((target("ssse3"))) __m128i rgb332Lane(const Pairs& p) {
    const __m128i red = _mm_and_si128(_mm_srli_epi16(p.greenRed, 8), _mm_set1_epi16(0xE0));
    const __m128i green = _mm_srli_epi16(_mm_and_si128(p.greenRed, _mm_set1_epi16(0xE0)), 3);
    const __m128i blue = _mm_srli_epi16(_mm_and_si128(p.blueGreen, _mm_set1_epi16(0xC0)), 6);
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

__attribute__((target("avx2"))) __m256i rgb332Lanes(const WidePairs& p) {
    const __m256i red = _mm256_and_si256(_mm256_srli_epi16(p.greenRed, 8), _mm256_set1_epi16(0xE0));
    const __m256i green = _mm256_srli_epi16(_mm256_and_si256(p.greenRed, _mm256_set1_epi16(0xE0)), 3);
    const __m256i blue = _mm256_srli_epi16(_mm256_and_si256(p.blueGreen, _mm256_set1_epi16(0xC0)), 6);
    return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

struct LumaLanes {
    using Plain = Luma;
    __attribute__((target("ssse3"))) static __m128i lane(const Pairs& p) { return lumaLane(p); }
    __attribute__((target("avx2"))) static __m256i lanes(const WidePairs& p) { return lumaLanes(p); }
};

struct Rgb332Lanes {
    using Plain = Rgb332;
    __attribute__((target("ssse3"))) static __m128i lane(const Pairs& p) { return rgb332Lane(p); }
    __attribute__((target("avx2"))) static __m256i lanes(const WidePairs& p) { return rgb332Lanes(p); }
};

// Sixteen pixels a step: two lanes of 16-bit results, each at most 255,
// packed into 16 bytes.
template <typename K, typename L>
__attribute__((target("ssse3"))) void ssse3Row(const std::uint8_t* row, std::size_t width, std::uint8_t* out) {
    std::size_t x = 0;
    for (; x + 2 * kLanePixels <= width; x += 2 * kLanePixels) {
        const std::uint8_t* at = row + L::bytes * x;
        const __m128i low = K::lane(pairsAt<L>(at)), high = K::lane(pairsAt<L>(at + L::bytes * kLanePixels));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    plainRow<typename K::Plain, L>(row + L::bytes * x, width - x, out + x);
}

// Thirty-two pixels a step: the packing of 256 bits works in lanes of 128,
// so that its quarters come out as 0-7, 16-23, 8-15, 24-31 and are put back
// in order.
template <typename K, typename L>
__attribute__((target("avx2"))) void avx2Row(const std::uint8_t* row, std::size_t width, std::uint8_t* out) {
    std::size_t x = 0;
    for (; x + 4 * kLanePixels <= width; x += 4 * kLanePixels) {
        const std::uint8_t* at = row + L::bytes * x;
        const __m256i low = K::lanes(widePairsAt<L>(at)), high = K::lanes(widePairsAt<L>(at + 2 * L::bytes * kLanePixels));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    ssse3Row<K, L>(row + L::bytes * x, width - x, out + x);
}
#endif

// Mono in plain loops: each pixel's bit, then the bits of the last byte.
template <typename L>
void plainMono(const std::uint8_t* __restrict row, std::size_t width, const PackOptions& options,
               std::uint8_t* __restrict out) {
    const bool msb = options.bitOrder == BitOrder::msb;
    const unsigned threshold = options.threshold, invert = options.invert;
    for (std::size_t x = 0; x < width; x += 8) {
        unsigned byte = 0;
        for (std::size_t j = 0; j < 8 && x + j < width; ++j) {
            const unsigned bit = (Luma::plain<L>(row + L::bytes * (x + j)) >= threshold) ^ invert;
            byte |= bit << (msb ? 7 - j : j);
        }
        out[x / 8] = static_cast<std::uint8_t>(byte);
    }
}

#ifdef BMP565_X86_PAIRS
// Thirty-two pixels a step: their luma as 32 bytes, compared with the
// threshold (at least it where the larger of the two is the luma), the
// eight of each byte reversed for the most significant bit first, and the
// top bit of every byte gathered into four bytes, the first pixel's in the
// lowest.
template <typename L>
__attribute__((target("avx2"))) void avx2Mono(const std::uint8_t* row, std::size_t width, const PackOptions& options,
                                               std::uint8_t* out) {
    const __m256i threshold = _mm256_set1_epi8(static_cast<char>(options.threshold));
    const __m256i invert = _mm256_set1_epi8(options.invert ? -1 : 0);
    const bool msb = options.bitOrder == BitOrder::msb;
    const __m256i reversed = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                              1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    std::size_t x = 0;
    for (; x + 4 * kLanePixels <= width; x += 4 * kLanePixels) {
        const std::uint8_t* at = row + L::bytes * x;
        const __m256i low = lumaLanes(widePairsAt<L>(at)), high = lumaLanes(widePairsAt<L>(at + 2 * L::bytes * kLanePixels));
        const __m256i luma = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        __m256i bits = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(luma, threshold), luma), invert);
        if (msb) bits = _mm256_shuffle_epi8(bits, reversed);
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(bits));
        for (unsigned b = 0; b < 4; ++b) out[x / 8 + b] = static_cast<std::uint8_t>(mask >> (8 * b));
    }
    plainMono<L>(row + L::bytes * x, width - x, options, out + x / 8);
}
#endif

template <typename L>
std::vector<BitRowVersion> monoVersionsFor() {
    std::vector<BitRowVersion> versions{{"portable", plainMono<L>}};
#ifdef BMP565_X86_PAIRS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) versions.push_back({"avx2", avx2Mono<L>});
#endif
    return versions;
}

template <typename K, typename L>
std::vector<ByteRowVersion> versionsFor() {
    std::vector<ByteRowVersion> versions{{"portable", plainRow<typename K::Plain, L>}};
#ifdef BMP565_X86_PAIRS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) versions.push_back({"ssse3", ssse3Row<K, L>});
    if (__builtin_cpu_supports("avx2")) versions.push_back({"avx2", avx2Row<K, L>});
#endif
    return versions;
}

#ifdef BMP565_X86_PAIRS
using LumaKernel = LumaLanes;
using Rgb332Kernel = Rgb332Lanes;
#else
struct LumaKernel {
    using Plain = Luma;
};
struct Rgb332Kernel {
    using Plain = Rgb332;
};
#endif

// `make` of the pixels' place of channels of `layout`: what it gives of
// Bgr, Rgb, Bgrx or Rgbx; nothing for a layout that no kernel reads.
template <typename F>
auto withLaid(PixelLayout layout, F make) -> decltype(make(Bgr{})) {
    switch (layout) {
    case PixelLayout::bgr8: return make(Bgr{});
    case PixelLayout::rgb8: return make(Rgb{});
    case PixelLayout::bgrx8: return make(Bgrx{});
    case PixelLayout::rgba8: return make(Rgbx{});
    case PixelLayout::rgb565: break;
    }
    return {};
}

// The fastest version of each, chosen once a layout.
template <typename K, typename L>
ByteRow fastestFor() {
    static const ByteRow fastest = versionsFor<K, L>().back().row;
    return fastest;
}

template <typename L>
BitRow fastestMonoFor() {
    static const BitRow fastest = monoVersionsFor<L>().back().row;
    return fastest;
}

}  // namespace

ByteRow lumaRow(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return fastestFor<LumaKernel, decltype(laid)>(); });
}

ByteRow rgb332Row(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return fastestFor<Rgb332Kernel, decltype(laid)>(); });
}

BitRow monoRow(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return fastestMonoFor<decltype(laid)>(); });
}

std::vector<ByteRowVersion> lumaVersions(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return versionsFor<LumaKernel, decltype(laid)>(); });
}

std::vector<ByteRowVersion> rgb332Versions(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return versionsFor<Rgb332Kernel, decltype(laid)>(); });
}

std::vector<BitRowVersion> monoVersions(PixelLayout layout) {
    return withLaid(layout, [](auto laid) { return monoVersionsFor<decltype(laid)>(); });
}

}  // namespace bmp565
