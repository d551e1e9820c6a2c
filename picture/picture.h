// The source model: what a picture is before it is packed, whatever file it
// came from. A picture is described (PictureInfo) and its rows are handed
// out top-down in the layout of its description (RowSource), by one of
// three sources: a bitmap's rows as stored (picture/bitmap_rows.h), a PNG's
// rows as they are decoded (decode/png_rows.h), or a picture decoded whole
// (Picture, below). Everything here is free of files and of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "picture/layout.h"

namespace bmp565 {

// A picture as its rows come: size, layout, resolution, the colours of the
// source's palette, where it has one, in their order (four bytes each: red,
// green, blue, alpha), whatever layout its rows come in, and how the rows
// are to be turned to show the picture.
struct PictureInfo {
    std::uint32_t width = 0;
    std::uint64_t height = 0;
    PixelLayout layout = PixelLayout::rgba8;
    std::int32_t xPelsPerMeter = 0;  // 0 where the source gives none
    std::int32_t yPelsPerMeter = 0;
    std::vector<std::uint8_t> palette;
    std::uint8_t exifOrientation = 1;  // as Picture holds it
};

// The rows of a picture, by their place from the top, each `width` pixels in
// the picture's layout. A row stays valid until the next call; null means it
// could not be had, and whoever made the source says why.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::uint8_t* row(std::uint64_t y) = 0;
};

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

// A picture held whole: rows top-down, four bytes a pixel (rgba8). A channel
// of n bits widens (or, above 8 bits, narrows) to 8 as widenChannel does, so
// that a 5-6-5 source packs back into exactly the values stored in it.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t xPelsPerMeter = 0;  // a bitmap's resolution; 0 where the source has none
    std::int32_t yPelsPerMeter = 0;
    PixelBuffer rgba;  // 4 * width * height bytes
    std::vector<std::uint8_t> palette;  // the source's, as PictureInfo holds it
    // The Exif orientation of the rows, 1 to 8 (decode/exif.h): 1 where they
    // are as shown, or the source says nothing.
    std::uint8_t exifOrientation = 1;
    // Every alpha is 255 by what the source is, as its decoder says: a JPEG,
    // a PNG without alpha channel or tRNS chunk, a bitmap without an alpha
    // mask or run-length codes (whose skipped pixels are transparent), a GIF
    // whose first frame covers the screen and names no transparent index, a
    // WebP whose first frame covers its canvas without alpha. The steps
    // leave it as decoded.
    bool opaque = false;
};

// A channel of `bits` bits (1 to 32) at 8 bits: (c * 255 + (2^n - 1) / 2) / (2^n - 1).
std::uint8_t widenChannel(std::uint32_t value, unsigned bits);

// The luma of 8-bit red, green and blue: (77 R + 150 G + 29 B + 128) >> 8.
// The weights add up to 256, so that a grey pixel's luma is its grey.
constexpr std::uint8_t lumaOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((77u * red + 150u * green + 29u * blue + 128u) >> 8);
}

// Gives `picture` its size and zeroed pixels (black, alpha 0). False, with
// "memory exhausted" in `reason`, where the memory cannot be had; the size
// must have passed pictureSizeRefusal (bitmap/headers.h).
bool allocatePicture(Picture& picture, std::uint32_t width, std::uint32_t height, std::string& reason);

// Pixels whose alpha is below 255: none where the picture is opaque by its
// source, else counted; and among `pixels` pixels of rgba8 at `rgba`.
std::uint64_t countNotOpaque(const Picture& picture);
std::uint64_t countNotOpaque(const std::uint8_t* rgba, std::size_t pixels);

// The description of a picture held whole.
PictureInfo pictureInfo(const Picture& picture);

// Pixels held in memory, in a layout of their description: the top row at
// `top`, each row `stride` bytes after the one above it (before it, where
// the rows are stored from the bottom up). A picture held whole, or a
// bitmap's rows held as stored.
struct HeldPixels {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
};

// The pixels of a picture held whole, which must outlive them.
HeldPixels heldPixels(const Picture& picture);

// The rows of a picture held whole, which must outlive them.
class PictureRows : public RowSource {
public:
    explicit PictureRows(const Picture& picture) : picture_(picture) {}
    const std::uint8_t* row(std::uint64_t y) override {
        return picture_.rgba.data() + 4 * static_cast<std::size_t>(y) * picture_.width;
    }

private:
    const Picture& picture_;
};

// The rows of another source, each mirrored left to right: a picture whose
// rows are stored mirrored (Exif orientation 2), shown row by row.
class MirroredRows : public RowSource {
public:
    // `rows` (which must outlive them) in `layout`, `width` pixels a row.
    MirroredRows(RowSource& rows, PixelLayout layout, std::uint32_t width);
    const std::uint8_t* row(std::uint64_t y) override;

private:
    RowSource& rows_;
    unsigned pixelBytes_;
    std::vector<std::uint8_t> row_;
};

}  // namespace bmp565
