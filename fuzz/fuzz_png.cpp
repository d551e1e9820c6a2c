// Any bytes as a source of bmp565-export's decoder of PNG through libspng: it must
// not crash, a picture that it gives must hold what its size says, and where the
// PNG is also decoded row by row, the rows are those of the whole picture.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "decode/decode.h"
#include "decode/png_rows.h"
#include "fuzz/decoded.h"

namespace {

// Decodes every row of `rows` (red, green, blue), each checked against the
// whole picture's (red, green, blue, alpha) where there is one; false at
// the first row that fails.
bool decodeEveryRow(bmp565::PngRows& rows, const bmp565::Decoded& whole) {
    const std::size_t width = rows.info().width;
    for (std::uint64_t y = 0; y < rows.info().height; ++y) {
        const std::uint8_t* row = rows.row(y);
        if (!row) return false;
        if (!whole.ok()) continue;
        const std::uint8_t* rgba = whole.picture.rgba.data() + 4 * width * y;
        for (std::size_t x = 0; x < width; ++x) {
            if (row[3 * x] != rgba[4 * x] || row[3 * x + 1] != rgba[4 * x + 1] || row[3 * x + 2] != rgba[4 * x + 2]) {
                std::abort();
            }
        }
    }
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
