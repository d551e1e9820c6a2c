#include <limits>

#include "bitmap/bitmap.h"
#include "export/export.h"

namespace bmp565 {
namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

}  // namespace

SourceJudgement judgedRows(const PlainRowsJudgement& plain) {
    SourceJudgement judgement;
    judgement.accepted = plain.reason.empty();
    judgement.reason = plain.reason;
    SourceLayout& layout = judgement.layout;
    layout.width = plain.rows.width;
    layout.height = plain.rows.height;
    layout.topDown = plain.rows.topDown;
    layout.bytesPerPixel = plain.rows.bytesPerPixel;
    layout.dataOffset = plain.rows.dataOffset;
    layout.rowBytes = plain.rows.rowBytes;
    layout.xPelsPerMeter = plain.rows.xPelsPerMeter;
    layout.yPelsPerMeter = plain.rows.yPelsPerMeter;
    return judgement;
}

std::string formatRefusal(const SourceLayout& layout, ExportFormat format) {
    const std::string pixels = number(layout.width) + " x " + number(layout.height) + " pixels";
    const std::uint64_t values = static_cast<std::uint64_t>(layout.width) * layout.height;
    const std::uint64_t bitmapRow = (2 * static_cast<std::uint64_t>(layout.width) + 3) / 4 * 4;
    const std::uint64_t bitmapRows = (std::numeric_limits<std::uint32_t>::max() - 66) / bitmapRow;
    if (format == ExportFormat::c && values > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return "its " + pixels + " are more than a C array in a header may hold";
    }
    if (format == ExportFormat::bmp && layout.height > bitmapRows) return "its " + pixels + " are more than a bitmap holds";
    return lvglRefusal(layout, format);
}

std::uint64_t sourceRowFor(const SourceLayout& layout, RowOrder rows, std::uint64_t outputRow) {
    const bool sameOrder = layout.topDown == (rows == RowOrder::topDown);
    return sameOrder ? outputRow : layout.height - 1 - outputRow;
}

void packRow(const SourceLayout& layout, const std::uint8_t* row, std::uint8_t* scratch, std::uint8_t* values) {
    if (layout.bytesPerPixel == 3) {
        packPixels(row, layout.width, values);
        return;
    }
    // The fourth byte of each pixel (alpha, or nothing) is left behind.
    for (std::uint32_t x = 0; x < layout.width; ++x) {
        scratch[3 * x] = row[4 * x];
        scratch[3 * x + 1] = row[4 * x + 1];
        scratch[3 * x + 2] = row[4 * x + 2];
    }
    packPixels(scratch, layout.width, values);
}

}  // namespace bmp565
