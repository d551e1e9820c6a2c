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
    if (bmp565::fuzz::decodeEveryRow(*rows, decoded) != decoded.ok()) std::abort();
    return 0;
}
