// Any bytes as a GIF for bmp565-export's decoder through giflib: every frame
// composed, and the picture of its first frame (fuzz/frames_check.h).
#include "decode/gif.h"
#include "fuzz/frames_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmp565::fuzz::checkFrames(bmp565::openGifFrames, bmp565::decodeGif, data, size, bmp565::kPictureLimit);
    return 0;
}
