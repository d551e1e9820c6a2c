// Any bytes as a source of bmp565-export's decoder of PNG through libspng: it must
// not crash, a picture that it gives must hold what its size says, and the
// PNG decoded row by row gives the rows of the whole picture, or fails where
// it fails.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "decode/decode.h"
#include "decode/png_rows.h"
#include "fuzz/decoded.h"

namespace {

// Decodes every row of `rows` (red, green, blue, and alpha in rgba8 rows),
// each checked against the whole picture's (red, green, blue, alpha) where
// there is one, and the count of pixels that are not opaque against the
// picture's; false at the first row that fails.
bool decodeEveryRow(bmp565::PngRows& rows, const bmp565::Decoded& whole) {
    const std::size_t width = rows.info().width;
    const unsigned channels = bmp565::bytesPerPixel(rows.info().layout);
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
    if (whole.ok() && rows.notOpaque() != bmp565::countNotOpaque(whole.picture)) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bmp565::Decoded decoded = bmp565::decodePng(data, size);
    bmp565::fuzz::checkDecoded(decoded);
    // A PNG that fails decoded whole fails row by row, unless only the whole
    // picture's memory could not be had.
    std::string failure;
    const std::unique_ptr<bmp565::PngRows> rows = bmp565::PngRows::open(data, size, failure);
    if (!rows || decoded.reason == "memory exhausted") return 0;
    if (decodeEveryRow(*rows, decoded) != decoded.ok()) std::abort();
    return 0;
}
