// Rows packed by their layout into the planes of the pixel data
// (formats/format.h): the values of the colour format asked for, made by its
// packer (colours/colour.h) from each pixel wherever the row's layout keeps
// its channels, and with --alpha the alpha taken from where the layout keeps
// it (255 where it keeps none). No row is converted into another layout first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "colours/pack.h"
#include "formats/format.h"
#include "picture/layout.h"

namespace bmp565 {

// Makes rows of a picture into the rows of one plane of its pixel data.
class PlanePacker {
public:
    PlanePacker(Plane plane, const PictureInfo& info, const ExportOptions& options);

    // The plane's row made of `row`, the next one of the rows in the order
    // they come: bytes() long, valid until the next call. Null where it is
    // not whole yet: a row of pages is whole after its eighth row, or the
    // picture's last.
    const std::uint8_t* pack(const std::uint8_t* row);
    std::size_t bytes() const { return out_.size(); }

private:
    Plane plane_;
    PixelLayout layout_;
    std::uint32_t width_;
    std::uint64_t height_;
    bool pages_;
    std::uint64_t taken_ = 0;  // the rows packed so far
    unsigned valueBytes_;      // with alpha interleaved: the bytes of a value before its alpha
    std::unique_ptr<RowPacker> values_;
    std::vector<std::uint8_t> valueRow_, alpha_;  // with alpha interleaved: each apart first
    std::vector<std::uint8_t> out_;
};

}  // namespace bmp565
