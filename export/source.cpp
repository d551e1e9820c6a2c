#include <cstdio>
#include <limits>

#include "bitmap/bitmap.h"
#include "export/export.h"

namespace bmp565 {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kJpeg = 4, kPng = 5;
constexpr std::size_t kMasksAt = 54;

std::string number(std::uint64_t n) { return std::to_string(n); }

bool standardInfoSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::string hex8(std::uint32_t mask) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(mask));
    return text;
}

std::string compressionReason(std::uint32_t compression, std::uint16_t bits) {
    const std::string only = "; only uncompressed pixels are taken";
    switch (compression) {
    case kRle8: return "its pixels are run-length encoded (BI_RLE8)" + only;
    case kRle4: return "its pixels are run-length encoded (BI_RLE4)" + only;
    case kJpeg: return "its pixels are a compressed JPEG payload (BI_JPEG)" + only;
    case kPng: return "its pixels are a compressed PNG payload (BI_PNG)" + only;
    case kBitfields:
        if (bits == 24) return "it has colour masks (BI_BITFIELDS) at 24 bits per pixel, which are not taken";
        break;
    default: break;
    }
    return "its compression type " + number(compression) + " is not taken" + only;
}

// At 32 bits, BI_BITFIELDS is taken with the masks that BI_RGB implies.
std::string masksReason(const std::uint8_t* head, std::size_t count) {
    if (count < kMasksAt + 12) return "it ends within its colour masks";
    const std::uint32_t red = readLe32(head + kMasksAt), green = readLe32(head + kMasksAt + 4),
                        blue = readLe32(head + kMasksAt + 8);
    if (red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu) return {};
    return "its colour masks are " + hex8(red) + " " + hex8(green) + " " + hex8(blue) +
           " (red, green, blue); only 00FF0000 0000FF00 000000FF are taken";
}

// The kind of picture: header size, bit count, compression and masks.
std::string kindReason(const std::uint8_t* head, std::size_t count, const _bitmapInfoHeader& info) {
    const auto bits = static_cast<std::uint16_t>(info.bitCount);
    // A JPEG or PNG payload has a bit count of 0 or of its own; the payload says more.
    if (info.compression == kJpeg || info.compression == kPng) return compressionReason(info.compression, bits);
    if (bits != 24 && bits != 32) {
        return number(bits) + (bits == 1 ? " bit" : " bits") + " per pixel; only 24 and 32 are taken";
    }
    if (info.compression == kBitfields && bits == 32) return masksReason(head, count);
    if (info.compression != kRgb) return compressionReason(info.compression, bits);
    return {};
}

std::string geometryReason(const _bitmapInfoHeader& info) {
    if (info.width == 0) return "its width is 0";
    if (info.width < 0) return "its width is " + std::to_string(info.width) + "; only a positive width is taken";
    if (info.height == 0) return "its height is 0";
    return {};
}

std::uint64_t headersEnd(const _bitmapInfoHeader& info) {
    const bool masksAfter = info.size == kInfoHeaderSize && info.compression == kBitfields;
    return kFileHeaderSize + info.size + (masksAfter ? 12 : 0);
}

SourceLayout layoutOf(const _bitmapFileHeader& file, const _bitmapInfoHeader& info) {
    SourceLayout layout;
    layout.width = static_cast<std::uint32_t>(info.width);
    const std::int64_t height = info.height;
    layout.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
    layout.topDown = height < 0;
    layout.bytesPerPixel = static_cast<std::uint16_t>(info.bitCount) / 8;
    layout.dataOffset = file.offBits;
    layout.rowBytes = (static_cast<std::uint64_t>(layout.width) * layout.bytesPerPixel + 3) / 4 * 4;
    layout.xPelsPerMeter = info.xPelsPerMeter;
    layout.yPelsPerMeter = info.yPelsPerMeter;
    return layout;
}

// Every row that the header promises is there.
std::string dataReason(const SourceLayout& layout, const _bitmapInfoHeader& info, std::uint64_t size) {
    if (layout.dataOffset < headersEnd(info)) {
        return "its pixel data is said to start at byte " + number(layout.dataOffset) + ", within its headers";
    }
    const std::uint64_t held = size > layout.dataOffset ? size - layout.dataOffset : 0;
    if (held / layout.rowBytes >= layout.height) return {};
    return "its pixel data holds " + number(held) + " bytes, fewer than " + number(layout.height) + " rows of " +
           number(layout.rowBytes) + " bytes";
}

SourceJudgement refused(std::string reason) {
    SourceJudgement judgement;
    judgement.reason = std::move(reason);
    return judgement;
}

}  // namespace

SourceJudgement judgeSource(const std::uint8_t* head, std::size_t count, std::uint64_t size) {
    if (size == 0) return refused("it is empty");
    if (count >= 2 && (head[0] != 'B' || head[1] != 'M')) return refused("it does not start with BM, so it is no bitmap");
    const std::string tooShort = "it is " + number(size) + (size == 1 ? " byte" : " bytes") + " long, too short for its headers";
    if (count < kFileHeaderSize + 4) return refused(tooShort);
    const std::uint32_t infoSize = readLe32(head + kFileHeaderSize);
    if (!standardInfoSize(infoSize)) {
        return refused("its info header is " + number(infoSize) + " bytes long; only 40, 52, 56, 108 and 124 are taken");
    }
    if (count < kFileHeaderSize + infoSize) return refused(tooShort);
    const _bitmapFileHeader file = decodeFileHeader(head);
    const _bitmapInfoHeader info = decodeInfoHeader(head + kFileHeaderSize);
    std::string reason = kindReason(head, count, info);
    if (reason.empty()) reason = geometryReason(info);
    if (!reason.empty()) return refused(reason);
    SourceJudgement judgement{true, {}, layoutOf(file, info)};
    judgement.reason = dataReason(judgement.layout, info, size);
    judgement.accepted = judgement.reason.empty();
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
