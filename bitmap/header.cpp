#include "bitmap/bitmap.h"

namespace bmp565 {

_bitmapFileHeader bitmapFileHeader;
_bitmapInfoHeader bitmapInfoHeader;

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t le32s(const std::uint8_t* p) { return static_cast<std::int32_t>(le32(p)); }

}  // namespace

_bitmapFileHeader decodeFileHeader(const std::uint8_t* bytes) {
    _bitmapFileHeader h{};
    h.type[0] = bytes[0];
    h.type[1] = bytes[1];
    h.size = le32(bytes + 2);
    h.reserved1 = le16(bytes + 6);
    h.reserved2 = le16(bytes + 8);
    h.offBits = le32(bytes + 10);
    return h;
}

_bitmapInfoHeader decodeInfoHeader(const std::uint8_t* bytes) {
    _bitmapInfoHeader h{};
    h.size = le32(bytes);
    h.width = le32s(bytes + 4);
    h.height = le32s(bytes + 8);
    h.planes = le16(bytes + 12);
    h.bitCount = static_cast<std::int16_t>(le16(bytes + 14));
    h.compression = le32(bytes + 16);
    h.sizeImage = le32(bytes + 20);
    h.xPelsPerMeter = le32s(bytes + 24);
    h.yPelsPerMeter = le32s(bytes + 28);
    h.clrUsed = le32(bytes + 32);
    h.clrImportant = le32(bytes + 36);
    return h;
}

SourceKind classifySource(const std::uint8_t* bytes, std::size_t count) {
    if (count < kHeaderSize) return SourceKind::notBitmap;
    const _bitmapFileHeader file = decodeFileHeader(bytes);
    if (file.type[0] != 'B' || file.type[1] != 'M') return SourceKind::notBitmap;
    if (decodeInfoHeader(bytes + kFileHeaderSize).bitCount != 24) return SourceKind::notTwentyFourBit;
    return SourceKind::bitmap24;
}

std::uint64_t sourceRowBytes(std::int32_t width) {
    const std::int64_t pixels = width < 0 ? -static_cast<std::int64_t>(width) : width;
    return (3 * static_cast<std::uint64_t>(pixels) + 3) / 4 * 4;
}

bool rowsStartOnPixels(std::int32_t width) {
    return width >= 0 && sourceRowBytes(width) == 3 * static_cast<std::uint64_t>(width);
}

bool isWholePicture(const std::uint8_t* bytes, std::size_t count, std::uint64_t size) {
    if (classifySource(bytes, count) != SourceKind::bitmap24) return false;
    const _bitmapFileHeader file = decodeFileHeader(bytes);
    const _bitmapInfoHeader info = decodeInfoHeader(bytes + kFileHeaderSize);
    if (info.width <= 0 || info.height == 0) return false;
    const std::int64_t height = info.height;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return size >= file.offBits + sourceRowBytes(info.width) * rows;
}

void keepHeaders(const std::uint8_t* bytes) {
    bitmapFileHeader = decodeFileHeader(bytes);
    bitmapInfoHeader = decodeInfoHeader(bytes + kFileHeaderSize);
}

}  // namespace bmp565
