// Any bytes as a source of bmp565-export's decoder of every kind of bitmap: it must
// not crash, and a picture that it gives must hold what its size says.
#include <cstdint>
#include <cstdlib>

#include "decode/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bmp565::Decoded decoded = bmp565::decodeBitmap(data, size);
    if (!decoded.ok()) return 0;
    const bmp565::Picture& picture = decoded.picture;
    const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    if (pixels == 0 || pixels > bmp565::kPictureLimit || picture.rgba.size() != 4 * pixels) std::abort();
    return 0;
}
