#include "decode/decode.h"

#include "decode/gif.h"
#include "decode/jpeg_rows.h"
#include "decode/png_rows.h"
#include "decode/webp.h"

namespace bmp565 {

std::string paletteIndexReason(std::uint64_t x, std::uint64_t y, unsigned index, std::size_t colours) {
    return "its pixel at column " + std::to_string(x) + ", row " + std::to_string(y) + " from the top takes colour " +
           std::to_string(index) + " of a palette of " + std::to_string(colours);
}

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
    return Decoded::refused("it is no PNG, JPEG, GIF, WebP or bitmap: it starts with none of their signatures");
}

std::unique_ptr<DecodedRows> decodeRows(const std::uint8_t* bytes, std::size_t size, std::string& failure) {
    failure.clear();
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::png: return PngRows::open(bytes, size, failure);
    case PictureKind::jpeg: return JpegRows::open(bytes, size, failure);
    case PictureKind::bitmap:
    case PictureKind::gif:
    case PictureKind::webp:
    case PictureKind::none: break;
    }
    return nullptr;
}

}  // namespace bmp565
