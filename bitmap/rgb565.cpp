#include "bitmap/bitmap.h"

namespace bmp565 {

void packPixelsReference(const std::uint8_t* src, std::size_t groups, std::uint8_t* dst) {
    for (std::size_t i = 0; i < groups; ++i) {
        const std::uint16_t v = packRgb565(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// The hot loop: restrict-qualified and free of calls so that compilers
// vectorize it; on x86-64 a wider copy is chosen at run time where the CPU has it.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__MINGW32__)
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
