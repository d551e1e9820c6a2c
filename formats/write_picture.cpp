/*
 * Writes one picture through a chosen format: rows are drawn from the source, packed for each
 * plane and handed to the format, whose text gathers in a WriteBuffer. The overload that takes a
 * sink owns that buffer and flushes it; the one that takes a buffer leaves its last bytes there,
 * so that pictures can follow one another. Compressed output other than raw is first run as raw
 * into a counter where the sink cannot go back, and both runs share one PixelData.
 */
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

// Rows are rounded up to whole intervals: a height of 100 at interval 16 gives 99 / 16 + 1 = 7
// entries, 28 bytes for one plane and 56 with a separate alpha plane. Zero height and zero
// interval are answered first, since neither the subtraction nor the division holds for them.
std::uint64_t rowIndexBytes(const PictureInfo& info, const ExportOptions& options) {
    if (options.compression == Compression::none || options.rowInterval == 0 || info.height == 0) return 0;
    const std::uint64_t rows = (info.height - 1) / options.rowInterval + 1;
    return 4 * rows * planesOf(options.alpha).size();
}

std::string formatRefusal(const PictureInfo& info, const ExportOptions& options) {
    const FormatRefusal refusal = formatEntry(options.format).refusal;
    return refusal ? refusal(info, options) : std::string();
}

// Each plane takes every row once, in the row order asked for: an alpha
// plane asks for the rows again. A format's row of pages is handed on once
// its eight rows are packed.
WriteResult writePicture(const PictureInfo& info, const ExportOptions& options, RowSource& rows, WriteBuffer& out,
                         PixelData& data) {
    const std::uint64_t start = out.position();
    const std::unique_ptr<Format> format = makeFormat(info, options, data);
    if (!format->begin(out)) return WriteResult::writeFailed;
    const std::vector<Plane> planes = planesOf(options.alpha);
    for (std::size_t i = 0; i < planes.size(); ++i) {
        if (!format->beginPlane(out, planes[i], i)) return WriteResult::writeFailed;
        // A new packer for each plane, so that no rows gathered for one plane reach the next.
        PlanePacker packer(planes[i], info, options);
        for (std::uint64_t n = 0; n < info.height; ++n) {
            const std::uint8_t* row = rows.row(options.rows == RowOrder::topDown ? n : info.height - 1 - n);
            if (!row) return WriteResult::readFailed;
            const std::uint8_t* packed = packer.pack(row);
            if (packed && !format->row(out, packed, packer.bytes())) return WriteResult::writeFailed;
        }
    }
    if (!format->end(out)) return WriteResult::writeFailed;
    if (options.format == ExportFormat::raw && options.compression == Compression::none) {
        // The start is taken off because the buffer may already hold earlier pictures.
        data.bytes = out.position() - start;
    }
    return WriteResult::written;
}

bool countedFirst(const ExportOptions& options) {
    return options.compression != Compression::none && options.format != ExportFormat::raw;
}

// The buffer is dropped unflushed: its bytes are not wanted, only what the run leaves in `data`.
// The rows are asked for again by the real run.
WriteResult countCodedRows(const PictureInfo& info, const ExportOptions& options, RowSource& rows, PixelData& data) {
    ExportOptions raw = options;
    raw.format = ExportFormat::raw;
    CountingSink counter;
    WriteBuffer out(counter);
    return writePicture(info, raw, rows, out, data);
}

WriteResult writePicture(const PictureInfo& info, const ExportOptions& options, RowSource& rows, ByteSink& sink) {
    WriteBuffer out(sink);
    PixelData data;
    if (countedFirst(options) && !sink.revisits()) {
        const WriteResult counted = countCodedRows(info, options, rows, data);
        if (counted != WriteResult::written) return counted;
    }
    const WriteResult result = writePicture(info, options, rows, out, data);
    if (result != WriteResult::written) return result;
    // The buffer does not flush itself when destroyed, so without this the tail of the output
    // would be lost.
    return out.flush() ? WriteResult::written : WriteResult::writeFailed;
}

}  // namespace bmp565
