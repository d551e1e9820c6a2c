// The decoders of bmp565-export: PNG, JPEG and every kind of bitmap, each a
// picture held whole (picture/picture.h), and PNG also row by row
// (decode/png_rows.h). Everything here takes bytes and gives a picture: it
// opens no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "picture/picture.h"

namespace bmp565 {

// A picture, or why there is none in plain words.
struct Decoded {
    Picture picture;
    std::string reason;
    bool ok() const { return reason.empty(); }
    static Decoded refused(std::string why) {
        Decoded decoded;
        decoded.reason = std::move(why);
        return decoded;
    }
};

// Why a pixel that takes colour `index` of a palette of `colours` is
// refused: its place, x from the left and y from the top.
std::string paletteIndexReason(std::uint64_t x, std::uint64_t y, unsigned index, std::size_t colours);

// The size that a source's header gives, read before anything is decoded:
// a PNG's IHDR, every kind of bitmap's headers once they pass. False where
// it gives none that is taken (the decoder then says why), or where the
// size is known only once the picture is decoded.
bool headerSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width, std::uint32_t& height);
bool pngHeaderSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width, std::uint32_t& height);

// Decodes a whole source of any kind, by its first bytes.
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size);

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size);
Decoded decodePng(const std::uint8_t* bytes, std::size_t size);
Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
