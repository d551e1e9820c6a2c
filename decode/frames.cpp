/*
 * Picks the GIF or WebP opener by the first bytes and passes the caller's reason on to it.
 */
#include "decode/frames.h"

#include "bitmap/pictures.h"
#include "decode/gif.h"
#include "decode/webp.h"

namespace bmp565 {

std::unique_ptr<Frames> openFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::gif: return openGifFrames(bytes, size, reason);
    case PictureKind::webp: return openWebpFrames(bytes, size, reason);
    // Still kinds such as PNG and unknown bytes both end in the refusal below.
    default: break;
    }
    reason = "it is no GIF or WebP: it starts with neither of their signatures";
    return nullptr;
}

}  // namespace bmp565
