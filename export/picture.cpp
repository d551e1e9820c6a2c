/*
 * Picks a decoder by the kind that pictureKindOf finds in the bytes, and holds helpers for channel
 * depth, the size limit, allocation and alpha. Failures come back as a reason in words.
 */
#include "export/picture.h"

#include "decode/gif.h"
#include "decode/webp.h"

namespace bmp565 {
// By its first bytes, whatever its name. What starts as no picture goes to
// the bitmap reader where it is too short to tell (the reader says that it
// is too short).
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::png: return decodePng(bytes, size);
    case PictureKind::jpeg: return decodeJpeg(bytes, size);
    case PictureKind::bitmap: return decodeBitmap(bytes, size);
    case PictureKind::gif: return decodeGif(bytes, size);
    case PictureKind::webp: return decodeWebp(bytes, size);
    case PictureKind::none:
        if (size < 2) return decodeBitmap(bytes, size);
        break;
    }
    Decoded refused;
    refused.reason = "it is no PNG, JPEG, GIF, WebP or bitmap: it starts with none of their signatures";
    return refused;
}

std::uint8_t widenChannel(std::uint32_t value, unsigned bits) {
    // In 64 bits, since 32-bit values times 255 would overflow. Adding top / 2 rounds to nearest:
    // 16 of 5 bits gives (4080 + 15) / 31 = 132.
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((value * std::uint64_t{255} + top / 2) / top);
}

std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height) {
    // Dividing the limit avoids a product that could overflow; height 0 is let through first, as
    // it cannot divide.
    if (height == 0 || width <= kPictureLimit / height) return {};
    return "its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are more than the 268435456 (2^28) that are held in memory";
}

bool allocatePicture(Picture& picture, std::uint32_t width, std::uint32_t height, std::string& reason) {
    // Within the limit this is at most 4 * 2^28 = 2^30 bytes, which fits even a 32-bit size_t.
    if (!picture.rgba.allocate(std::size_t{4} * width * height)) {
        reason = "memory exhausted";
        return false;
    }
    picture.width = width;
    picture.height = height;
    return true;
}

std::uint64_t countNotOpaque(const Picture& picture) {
    std::uint64_t count = 0;
    // Starts at 3, the alpha byte of the first pixel.
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) count += picture.rgba[i] != 255;
    return count;
}

}  // namespace bmp565
