// A PNG decoded as its rows are asked for, without the whole picture in
// memory: for an export that takes each row once, top-down, and needs no
// step over the whole picture. The rows are libspng's 8-bit RGB (rgb8) where
// every pixel is opaque (no alpha channel, no tRNS chunk), else its 8-bit
// RGBA (rgba8), an indexed PNG's indices looked up in its palette, with the
// channels and the reasons of a refusal of decodePng; the chunks after the
// last row are read before it is handed out. Of an interlaced PNG the even
// rows, whole once Adam7's passes 1 to 6 are decoded, are held from the
// first row on, half the picture, and the odd rows, which pass 7 gives
// whole, are decoded as they are asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"

struct spng_ctx;
struct spng_ihdr;

namespace bmp565 {

class PngRows : public DecodedRows {
public:
    // The rows of the PNG in `bytes`, which must outlive them; null, with the
    // reason in `failure`, where the PNG is refused.
    static std::unique_ptr<PngRows> open(const std::uint8_t* bytes, std::size_t size, std::string& failure);

    ~PngRows() override;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Its description: rgb8 or rgba8 rows, no resolution; the Exif
    // orientation of an eXIf chunk before the pixels.
    const PictureInfo& info() const override { return info_; }

    // Row `y`; each row is asked for once, in order. Null, with the reason
    // in failure(), where the PNG proves damaged.
    const std::uint8_t* row(std::uint64_t y) override;
    const std::string& failure() const override { return failure_; }

    // The pixels whose alpha is below 255 in the rows handed out.
    std::uint64_t notOpaque() const override { return notOpaque_; }

private:
    PngRows(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, const spng_ihdr& header,
            std::vector<std::uint8_t> palette, bool opaque);
    // Row y as libspng decodes it (pixels, or indices); null where it fails.
    const std::uint8_t* decodeRow(std::uint64_t y);
    bool decodeInto(std::uint8_t* out);
    bool decodeEvenRows();

    spng_ctx* context_;
    const std::uint8_t* bytes_;
    std::size_t size_;
    PictureInfo info_;
    bool interlaced_;
    int format_ = 0;      // libspng's: its pixels in info_.layout, or an indexed PNG's indices
    unsigned depth_;
    std::vector<std::uint8_t> palette_;  // an indexed PNG's, four bytes a colour; empty otherwise
    std::size_t stride_ = 0;             // the bytes of a row as libspng decodes it
    std::vector<std::uint8_t> decoded_;  // that row
    PixelBuffer even_;                   // the even rows, interlaced
    bool ended_ = false;                 // libspng has decoded the last row
    std::size_t pixelRow_ = 0;           // the bytes of a row looked up, indexed; 0 otherwise
    std::vector<std::uint8_t> row_;      // that row
    std::uint64_t next_ = 0;
    std::uint64_t notOpaque_ = 0;
    std::string failure_;
};

}  // namespace bmp565
