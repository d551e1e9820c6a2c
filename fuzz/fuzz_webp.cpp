// Any bytes as a WebP for bmp565-export's decoder through libwebp: every
// frame composed, and the still picture or first frame (fuzz/frames_check.h).
#include "decode/webp.h"
#include "frames_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmp565::fuzz::checkFrames(bmp565::openWebpFrames, bmp565::decodeWebp, data, size);
    return 0;
}
