// What every decoder's fuzz target checks of a picture that it gives: it
// holds what its size says, and no more pixels than are held in memory; and
// of rows decoded one at a time: they are those of the whole picture.
#pragma once

#include <cstddef>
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

// Decodes every row of `rows` (red, green, blue, and alpha in rgba8 rows),
// each checked against the whole picture's (red, green, blue, alpha) where
// there is one, and the count of pixels that are not opaque against the
// picture's; false at the first row that fails.
inline bool decodeEveryRow(DecodedRows& rows, const Decoded& whole) {
    const std::size_t width = rows.info().width;
    const unsigned channels = bytesPerPixel(rows.info().layout);
    for (std::uint64_t y = 0; y < rows.info().height; ++y) {
        const std::uint8_t* row = rows.row(y);
        if (!row) return false;
        if (!whole.ok()) continue;
        const std::uint8_t* rgba = whole.picture.rgba.data() + 4 * width * y;
        for (std::size_t x = 0; x < width; ++x) {
            for (unsigned k = 0; k < channels; ++k) {
                if (row[channels * x + k] != rgba[4 * x + k]) std::abort();
            }
        }
    }
    if (whole.ok() && rows.notOpaque() != countNotOpaque(whole.picture)) std::abort();
    return true;
}

}  // namespace bmp565::fuzz
