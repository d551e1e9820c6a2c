// Pictures that bmp565-export decodes whole before packing them: PNG, JPEG,
// GIF and WebP (decode/), and every bitmap that is not plain 24- or 32-bit
// rows.
//
// A decoded picture holds its rows top-down, four bytes a pixel: red, green,
// blue and alpha, 8 bits each. A channel of n bits widens (or, above 8 bits,
// narrows) to 8 as (c * 255 + (2^n - 1) / 2) / (2^n - 1), so that a 5-6-5
// source packs back into exactly the values stored in it.
//
// Everything here takes bytes and gives a picture: it opens no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bitmap/pictures.h"

namespace bmp565 {

// At most this many pixels are held, 1 GiB at four bytes each; a larger
// picture is refused before anything is allocated.
constexpr std::uint64_t kPictureLimit = std::uint64_t{1} << 28;

// Zeroed bytes from calloc, which hands out fresh pages of the system as
// they are: memory that a decoder never writes (a PNG that ends after its
// header, the pixels that run-length codes skip) is never touched.
class PixelBuffer {
public:
    // False where the memory cannot be had.
    bool allocate(std::size_t size) {
        bytes_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        size_ = bytes_ ? size : 0;
        return bytes_ != nullptr;
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t xPelsPerMeter = 0;  // a bitmap's resolution; 0 where the source has none
    std::int32_t yPelsPerMeter = 0;
    PixelBuffer rgba;  // 4 * width * height bytes
};

// A picture, or why there is none in plain words.
struct Decoded {
    Picture picture;
    std::string reason;
    bool ok() const { return reason.empty(); }
};

// Decodes a whole source of any kind.
Decoded decodePicture(const std::uint8_t* bytes, std::size_t size);

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size);
Decoded decodePng(const std::uint8_t* bytes, std::size_t size);
Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size);

// A channel of `bits` bits (1 to 32) at 8 bits.
std::uint8_t widenChannel(std::uint32_t value, unsigned bits);

// Why a picture of `width` x `height` pixels is not held; empty when it is.
std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height);

// Gives `picture` its size and zeroed pixels (black, alpha 0). False, with
// "memory exhausted" in `reason`, where the memory cannot be had; the size
// must have passed pictureSizeRefusal.
bool allocatePicture(Picture& picture, std::uint32_t width, std::uint32_t height, std::string& reason);

// Pixels whose alpha is below 255.
std::uint64_t countNotOpaque(const Picture& picture);

}  // namespace bmp565
