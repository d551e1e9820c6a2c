// A JPEG decoded row by row as its rows are asked for, as djpeg decodes one:
// libjpeg-turbo holds a band of rows of a baseline JPEG, and the
// coefficients of the whole picture for a progressive or multi-scan one,
// never the picture's pixels. The rows are 8-bit RGB (rgb8) with the values
// of decodeJpeg, and so are the reasons of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"

namespace bmp565 {

class JpegRows : public DecodedRows {
public:
    // The rows of the JPEG in `bytes`, which must outlive them, with its
    // header read (its size, colour space and Exif orientation known). Null,
    // with `failure` saying why, where the JPEG is refused.
    static std::unique_ptr<JpegRows> open(const std::uint8_t* bytes, std::size_t size, std::string& failure);

    ~JpegRows() override;
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Its description: rgb8 rows as stored, no resolution, and its Exif orientation.
    const PictureInfo& info() const override { return info_; }

    // Row `y`; each row is asked for once, in order. The first starts the
    // decoding (a progressive JPEG's every scan is read then), the last
    // reads what follows the rows to the end of the picture. Null, with the
    // reason in failure(), where the JPEG proves damaged.
    const std::uint8_t* row(std::uint64_t y) override;
    const std::string& failure() const override { return failure_; }

    struct Decoder;

private:
    explicit JpegRows(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<Decoder> decoder_;
    PictureInfo info_;
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> row_;
    std::string failure_;
};

}  // namespace bmp565
