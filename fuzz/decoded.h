// What every decoder's fuzz target checks of a picture that it gives: it
// holds what its size says, and no more pixels than are held in memory.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "decode/decode.h"

namespace bmp565::fuzz {

inline void checkDecoded(const Decoded& decoded) {
    if (!decoded.ok()) return;
    const Picture& picture = decoded.picture;
    const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    if (pixels == 0 || pixels > kPictureLimit || picture.rgba.size() != 4 * pixels) std::abort();
}

}  // namespace bmp565::fuzz
