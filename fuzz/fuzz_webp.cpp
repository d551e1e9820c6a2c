// Any bytes as a WebP for bmp565-export's decoder through libwebp: every
// frame composed, and the still picture or first frame (fuzz/frames_check.h).
#include "decode/webp.h"
#include "fuzz/frames_check.h"

// libwebp's animation decoder clears its two canvases, up to 1 GiB each, as it
// composes: canvases above 2^24 pixels (64 MiB) are opened, not composed, to
// stay within the fuzzer's 2 GiB of memory.
constexpr std::uint64_t kComposedPixels = std::uint64_t{1} << 24;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bmp565::fuzz::checkFrames(bmp565::openWebpFrames, bmp565::decodeWebp, data, size, kComposedPixels);
    return 0;
}
