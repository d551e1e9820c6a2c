#include "formats/format.h"
#include "formats/pack.h"

namespace bmp565 {

unsigned planeBytes(Plane plane) {
    switch (plane) {
    case Plane::values: return 2;
    case Plane::valuesWithAlpha: return 3;
    case Plane::alpha: break;
    }
    return 1;
}

std::vector<Plane> planesOf(AlphaLayout alpha) {
    if (alpha == AlphaLayout::plane) return {Plane::values, Plane::alpha};
    if (alpha == AlphaLayout::interleaved) return {Plane::valuesWithAlpha};
    return {Plane::values};
}

std::string formatRefusal(const PictureInfo& info, const ExportOptions& options) {
    const FormatRefusal refusal = formatEntry(options.format).refusal;
    return refusal ? refusal(info, options) : std::string();
}

// Each plane takes every row once, in the row order asked for: an alpha
// plane asks for the rows again. A format's row of pages is handed on once
// its eight rows are packed.
WriteResult writePicture(const PictureInfo& info, const ExportOptions& options, RowSource& rows, ByteSink& sink) {
    WriteBuffer out(sink);
    const std::unique_ptr<Format> format = makeFormat(info, options);
    if (!format->begin(out)) return WriteResult::writeFailed;
    const std::vector<Plane> planes = planesOf(options.alpha);
    for (std::size_t i = 0; i < planes.size(); ++i) {
        if (!format->beginPlane(out, planes[i], i)) return WriteResult::writeFailed;
        PlanePacker packer(planes[i], info, options);
        for (std::uint64_t n = 0; n < info.height; ++n) {
            const std::uint8_t* row = rows.row(options.rows == RowOrder::topDown ? n : info.height - 1 - n);
            if (!row) return WriteResult::readFailed;
            const std::uint8_t* packed = packer.pack(row);
            if (packed && !format->row(out, packed, packer.bytes())) return WriteResult::writeFailed;
        }
    }
    return format->end(out) && out.flush() ? WriteResult::written : WriteResult::writeFailed;
}

}  // namespace bmp565
