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

// The hot loops: restrict-qualified and free of calls so that compilers
// vectorize them. Built by GCC for x86-64 and glibc, each comes in two clones,
// and the wider one is chosen at run time where the CPU has AVX2; elsewhere the
// one plain vectorized loop is built. Clang is left out: where the other files
// see the plain declaration it gives the AVX2 clone the plain name, unchosen.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
#define BMP565_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BMP565_VECTOR_CLONES
#endif

BMP565_VECTOR_CLONES
void packPixels(const std::uint8_t* __restrict src, std::size_t groups, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
        dst[2 * i] = static_cast<std::uint8_t>(((g & 0x1Cu) << 3) | (b >> 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((r & 0xF8u) | (g >> 5));
    }
}

namespace {

// packPixels' loop for pixels of `Bytes` bytes with red, green and blue at
// the given places; inlined into each clone below, so that each is
// vectorized for its own target.
template <std::size_t Bytes, std::size_t Red, std::size_t Green, std::size_t Blue>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void packLaidOut(const std::uint8_t* __restrict src, std::size_t pixels, std::uint8_t* __restrict dst) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned b = src[Bytes * i + Blue], g = src[Bytes * i + Green], r = src[Bytes * i + Red];
        dst[2 * i] = static_cast<std::uint8_t>(((g & 0x1Cu) << 3) | (b >> 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((r & 0xF8u) | (g >> 5));
    }
}

}  // namespace

BMP565_VECTOR_CLONES
void packRgbPixels(const std::uint8_t* __restrict src, std::size_t pixels, std::uint8_t* __restrict dst) {
    packLaidOut<3, 0, 1, 2>(src, pixels, dst);
}

BMP565_VECTOR_CLONES
void packBgrxPixels(const std::uint8_t* __restrict src, std::size_t pixels, std::uint8_t* __restrict dst) {
    packLaidOut<4, 2, 1, 0>(src, pixels, dst);
}

BMP565_VECTOR_CLONES
void packRgbxPixels(const std::uint8_t* __restrict src, std::size_t pixels, std::uint8_t* __restrict dst) {
    packLaidOut<4, 0, 1, 2>(src, pixels, dst);
}

}  // namespace bmp565
