// Any bytes as a source of bmp565-export's decoder of every kind of bitmap: it must
// not crash, and a picture that it gives must hold what its size says.
#include <cstdint>

#include "decode/decode.h"
#include "fuzz/decoded.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmp565::fuzz::checkDecoded(bmp565::decodeBitmap(data, size));
    return 0;
}
