// A PNG decoded row by row as its rows are asked for, without the whole
// picture in memory: for an export that takes each row once, top-down, and
// needs no step over the whole picture. Only a PNG whose pixels are all
// opaque (no alpha channel, no tRNS chunk) and that is not interlaced is
// decoded so; the others are decoded whole by decodePng. The rows are
// libspng's SPNG_FMT_RGB8 (rgb8), whose channels are those of decodePng, and
// so are the reasons of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"

struct spng_ctx;

namespace bmp565 {

class PngRows : public DecodedRows {
public:
    // The rows of the PNG in `bytes`, which must outlive them. Null where
    // the PNG is to be decoded whole instead (`failure` left empty) or is
    // refused (`failure` says why).
    static std::unique_ptr<PngRows> open(const std::uint8_t* bytes, std::size_t size, std::string& failure);

    ~PngRows() override;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Its description: rgb8 rows, no resolution.
    const PictureInfo& info() const override { return info_; }

    // Row `y`; each row is asked for once, in order. Null, with the reason
    // in failure(), where the PNG proves damaged.
    const std::uint8_t* row(std::uint64_t y) override;
    const std::string& failure() const override { return failure_; }

private:
    PngRows(spng_ctx* context, std::uint32_t width, std::uint32_t height);

    spng_ctx* context_;
    PictureInfo info_;
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> row_;
    std::string failure_;
};

}  // namespace bmp565
