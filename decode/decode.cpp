#include "decode/decode.h"

namespace bmp565 {

std::string paletteIndexReason(std::uint64_t x, std::uint64_t y, unsigned index, std::size_t colours) {
    return "its pixel at column " + std::to_string(x) + ", row " + std::to_string(y) + " from the top takes colour " +
           std::to_string(index) + " of a palette of " + std::to_string(colours);
}

bool headerSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width, std::uint32_t& height) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::png: return pngHeaderSize(bytes, size, width, height);
    case PictureKind::bitmap: {
        const BitmapFormatJudgement judgement = readBitmapFormat(bytes, size);
        width = judgement.format.width;
        height = judgement.format.height;
        return judgement.reason.empty();
    }
    case PictureKind::jpeg:
    case PictureKind::gif:
    case PictureKind::none: break;
    }
    return false;
}

// By its first bytes, whatever its name. What starts as no picture goes to
// the bitmap reader where it is too short to tell (the reader says that it
// is too short).
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::png: return decodePng(bytes, size);
    case PictureKind::jpeg: return decodeJpeg(bytes, size);
    case PictureKind::bitmap: return decodeBitmap(bytes, size);
    case PictureKind::gif: break;
    case PictureKind::none:
        if (size < 2) return decodeBitmap(bytes, size);
        break;
    }
    return Decoded::refused("it is no PNG, JPEG or bitmap: it starts with none of their signatures");
}

}  // namespace bmp565
