// The decoders of bmp565-export: PNG, JPEG, GIF, WebP and every kind of
// bitmap, each a picture held whole (picture/picture.h), PNG and JPEG also
// row by row (decode/png_rows.h, decode/jpeg_rows.h), and GIF and WebP also a
// frame at a time (decode/frames.h; a still GIF or WebP is its first frame).
// Everything here takes bytes and gives a picture or rows: it opens no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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


// Decodes a whole source of any kind, by its first bytes.
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size);

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size);
Decoded decodePng(const std::uint8_t* bytes, std::size_t size);
Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size);

// The rows of a PNG or a JPEG decoded as they are asked for, each once,
// top-down, with their description (rgb8 rows, and the source's Exif
// orientation) and why a row that could not be had was not.
class DecodedRows : public RowSource {
public:
    virtual const PictureInfo& info() const = 0;
    virtual const std::string& failure() const = 0;
    // The pixels whose alpha is below 255 in the rows handed out.
    virtual std::uint64_t notOpaque() const { return 0; }
};

// The rows of the PNG or JPEG in `bytes`, which must outlive them, by its
// first bytes. Null where the source is to be decoded whole instead
// (`failure` left empty: another kind, or a PNG that PngRows does not take)
// or is refused (`failure` says why).
std::unique_ptr<DecodedRows> decodeRows(const std::uint8_t* bytes, std::size_t size, std::string& failure);

}  // namespace bmp565
