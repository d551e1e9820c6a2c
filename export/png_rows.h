// A PNG decoded row by row as its rows are asked for, without the whole
// picture in memory: for an export that takes each row once, top-down, and
// needs no step over the whole picture. Only a PNG whose pixels are all
// opaque (no alpha channel, no tRNS chunk) and that is not interlaced is
// decoded so; the others are decoded whole by decodePng. The colours are
// those of decodePng, and so are the reasons of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/export.h"

struct spng_ctx;

namespace bmp565 {

class PngRows : public RowSupply {
public:
    // The rows of the PNG in `bytes`, which must outlive them. Null where
    // the PNG is to be decoded whole instead (`failure` left empty) or is
    // refused (`failure` says why). `failure` must outlive the rows too: a
    // row that cannot be decoded puts its reason there.
    static std::unique_ptr<PngRows> open(const std::uint8_t* bytes, std::size_t size, std::string& failure);

    ~PngRows() override;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Row `index` as blue, green, red; each row is asked for once, in order.
    // Null, with the reason in `failure`, where the PNG proves damaged.
    const std::uint8_t* row(std::uint64_t index) override;

private:
    PngRows(spng_ctx* context, std::uint32_t width, std::uint32_t height, std::string& failure);

    spng_ctx* context_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> decoded_;  // red, green, blue
    std::vector<std::uint8_t> row_;      // blue, green, red
    std::string& failure_;
};

}  // namespace bmp565
