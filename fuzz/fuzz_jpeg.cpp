// Any bytes as a source of bmp565-export's decoder of JPEG through libjpeg-turbo: it
// must not crash, a picture that it gives must hold what its size says, and the
// rows decoded one at a time are those of the whole picture. The same bytes are
// also read as Exif's TIFF structure, whose orientation is always 1 to 8.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "decode/decode.h"
#include "decode/exif.h"
#include "decode/jpeg_rows.h"
#include "fuzz/decoded.h"

namespace {

// Decodes every row of `rows` (red, green, blue), each checked against the
// whole picture's (red, green, blue, alpha) where there is one; false at
// the first row that fails.
bool decodeEveryRow(bmp565::JpegRows& rows, const bmp565::Decoded& whole) {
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
    const unsigned orientation = bmp565::exifOrientation(data, size);
    if (orientation < 1 || orientation > 8) std::abort();
    const bmp565::Decoded decoded = bmp565::decodeJpeg(data, size);
    bmp565::fuzz::checkDecoded(decoded);
    if (decoded.picture.exifOrientation < 1 || decoded.picture.exifOrientation > 8) std::abort();
    // A JPEG that fails decoded whole fails row by row, unless only the whole
    // picture's memory could not be had.
    std::string failure;
    const std::unique_ptr<bmp565::JpegRows> rows = bmp565::JpegRows::open(data, size, failure);
    if (!rows || decoded.reason == "memory exhausted") return 0;
    if (rows->info().exifOrientation != decoded.picture.exifOrientation && decoded.ok()) std::abort();
    if (decodeEveryRow(*rows, decoded) != decoded.ok()) std::abort();
    return 0;
}
