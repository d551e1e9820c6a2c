// A PNG decoded row by row as its rows are asked for, without the whole
// picture in memory: for an export that takes each row once, top-down, and
// needs no step over the whole picture. Only a PNG whose pixels are all
// opaque (no alpha channel, no tRNS chunk) and that is not interlaced is
// decoded so; the others are decoded whole by decodePng. The rows are
// libspng's SPNG_FMT_RGB8 (rgb8), or an indexed PNG's indices looked up in
// its palette, whose channels are those of decodePng, and so are the
// reasons of a refusal; the last row is had once the chunks after it are
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"

struct spng_ctx;
struct spng_ihdr;

namespace bmp565 {

class PngRows : public RowSource {
public:
    // The rows of the PNG in `bytes`, which must outlive them. Null where
    // the PNG is to be decoded whole instead (`failure` left empty) or is
    // refused (`failure` says why).
    static std::unique_ptr<PngRows> open(const std::uint8_t* bytes, std::size_t size, std::string& failure);

    ~PngRows() override;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Its description: rgb8 rows, no resolution.
    const PictureInfo& info() const { return info_; }

    // Row `y`; each row is asked for once, in order. Null, with the reason
    // in failure(), where the PNG proves damaged.
    const std::uint8_t* row(std::uint64_t y) override;
    const std::string& failure() const { return failure_; }

private:
    PngRows(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, const spng_ihdr& header,
            std::vector<std::uint8_t> palette);

    spng_ctx* context_;
    const std::uint8_t* bytes_;
    std::size_t size_;
    PictureInfo info_;
    unsigned depth_;
    std::vector<std::uint8_t> palette_;  // an indexed PNG's, four bytes a colour; empty otherwise
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> indices_;  // an indexed PNG's row as decoded
    std::vector<std::uint8_t> row_;
    std::string failure_;
};

}  // namespace bmp565
