#include "bitmap/bitmap.h"

// Any C library header: glibc names itself in them (__GLIBC__), and only
// glibc resolves the ifunc that the clones below are chosen by.
#include <climits>

namespace bmp565 {

void packPixelsReference(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const std::uint16_t v = packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// The hot loop: restrict-qualified and free of calls so that compilers
// vectorize it. Built by GCC for x86-64 and glibc, it comes in two clones, and
// the wider one is chosen at run time where the CPU has AVX2; elsewhere the one
// plain vectorized loop is built. Clang is left out: where the other files see
// the plain declaration it gives the AVX2 clone the plain name, unchosen.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
__attribute__((target_clones("avx2", "default")))
#endif
void packPixels(const std::uint8_t* __restrict src, std::size_t groups, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
        dst[2 * i] = static_cast<std::uint8_t>(((g & 0x1Cu) << 3) | (b >> 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((r & 0xF8u) | (g >> 5));
    }
}

}  // namespace bmp565
