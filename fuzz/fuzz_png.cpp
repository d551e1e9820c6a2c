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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bmp565::Decoded decoded = bmp565::decodePng(data, size);
    bmp565::fuzz::checkDecoded(decoded);
    // A PNG that fails decoded whole fails row by row, unless only the whole
    // picture's memory could not be had.
    std::string failure;
    const std::unique_ptr<bmp565::PngRows> rows = bmp565::PngRows::open(data, size, failure);
    if (!rows || decoded.reason == "memory exhausted") return 0;
    if (bmp565::fuzz::decodeEveryRow(*rows, decoded) != decoded.ok()) std::abort();
    return 0;
}
