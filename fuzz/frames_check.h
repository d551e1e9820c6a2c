// What the fuzzers of the GIF and WebP decoders check of any bytes: nothing
// crashes; the picture decoded alone holds what its size says
// (fuzz/decoded.h); every frame composes into the whole screen, within the
// limits; after a false from next(), nothing more comes; and the picture
// decoded alone is the first frame of the frames, where both are had.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "decode/decode.h"
#include "decode/frames.h"
#include "fuzz/decoded.h"

namespace bmp565::fuzz {

// Screens up to this many pixels are compared pixel by pixel; larger ones
// (up to the limit) by their first and last pixels, so that an input stays
// quick to run.
constexpr std::uint64_t kComparedPixels = std::uint64_t{1} << 20;

using OpenFrames = std::unique_ptr<Frames> (*)(const std::uint8_t*, std::size_t, std::string&);
using DecodeFirst = Decoded (*)(const std::uint8_t*, std::size_t);

inline bool samePixels(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t pixels) {
    if (pixels <= kComparedPixels) return std::memcmp(a, b, 4 * pixels) == 0;
    return std::memcmp(a, b, 4) == 0 && std::memcmp(a + 4 * (pixels - 1), b + 4 * (pixels - 1), 4) == 0;
}

// Frames are composed where the screen holds up to `composedPixels` pixels.
inline void checkFrames(OpenFrames open, DecodeFirst decodeFirst, const std::uint8_t* data, std::size_t size,
                        std::uint64_t composedPixels) {
    const Decoded first = decodeFirst(data, size);
    checkDecoded(first);
    std::string reason;
    const std::unique_ptr<Frames> frames = open(data, size, reason);
    if (!frames) {
        if (reason.empty()) std::abort();
        return;
    }
    const std::uint64_t pixels = std::uint64_t{frames->width()} * frames->height();
    if (pixels == 0 || pixels > kPictureLimit) std::abort();
    if (pixels > composedPixels) return;
    std::uint64_t count = 0;
    for (; frames->next(); ++count) {
        const std::uint8_t* rgba = frames->pixels();
        if (!rgba || (count + 1) * pixels > kAnimationLimit || !frames->failure().empty()) std::abort();
        // The first and the last byte, for the sanitizers to see the frame's size.
        volatile std::uint8_t ends = static_cast<std::uint8_t>(rgba[0] ^ rgba[4 * pixels - 1]);
        (void)ends;
        if (count > 0 || first.reason == "memory exhausted") continue;
        const Picture& picture = first.picture;
        if (!first.ok() || picture.width != frames->width() || picture.height != frames->height() ||
            !samePixels(picture.rgba.data(), rgba, pixels)) {
            std::abort();
        }
    }
    // Where the picture alone was had, so is the first frame (memory allowing).
    if (count == 0 && first.ok() && frames->failure().find("memory exhausted") == std::string::npos) std::abort();
    if (frames->next()) std::abort();
}

}  // namespace bmp565::fuzz
