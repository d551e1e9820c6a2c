// The decoders of bmp565-export: PNG, JPEG, GIF, WebP and every kind of
// bitmap, each a picture held whole (picture/picture.h), PNG also row by row
// (decode/png_rows.h), and GIF and WebP also a frame at a time
// (decode/frames.h; a still GIF or WebP is its first frame). Everything here
// takes bytes and gives a picture: it opens no file.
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

// Decodes a whole source of any kind, by its first bytes.
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size);

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size);
Decoded decodePng(const std::uint8_t* bytes, std::size_t size);
Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
