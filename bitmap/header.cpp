#include "bitmap/bitmap.h"
#include "bitmap/headers.h"

namespace bmp565 {

_bitmapFileHeader bitmapFileHeader;
_bitmapInfoHeader bitmapInfoHeader;

namespace {

constexpr std::uint32_t kBitfields = 3;

std::int32_t le32s(const std::uint8_t* p) { return static_cast<std::int32_t>(readLe32(p)); }

}  // namespace

std::uint16_t readLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void putLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

_bitmapFileHeader decodeFileHeader(const std::uint8_t* bytes) {
    _bitmapFileHeader h{};
    h.type[0] = bytes[0];
    h.type[1] = bytes[1];
    h.size = readLe32(bytes + 2);
    h.reserved1 = readLe16(bytes + 6);
    h.reserved2 = readLe16(bytes + 8);
    h.offBits = readLe32(bytes + 10);
    return h;
}

_bitmapInfoHeader decodeInfoHeader(const std::uint8_t* bytes) {
    _bitmapInfoHeader h{};
    h.size = readLe32(bytes);
    h.width = le32s(bytes + 4);
    h.height = le32s(bytes + 8);
    h.planes = readLe16(bytes + 12);
    h.bitCount = static_cast<std::int16_t>(readLe16(bytes + 14));
    h.compression = readLe32(bytes + 16);
    h.sizeImage = readLe32(bytes + 20);
    h.xPelsPerMeter = le32s(bytes + 24);
    h.yPelsPerMeter = le32s(bytes + 28);
    h.clrUsed = readLe32(bytes + 32);
    h.clrImportant = readLe32(bytes + 36);
    return h;
}

namespace {

SourceKind kindOf(const BitmapHeaders& h) {
    if (h.count < kHeaderSize || !h.signature) return SourceKind::notBitmap;
    return h.info.bitCount == 24 ? SourceKind::bitmap24 : SourceKind::notTwentyFourBit;
}

}  // namespace

SourceKind classifySource(const std::uint8_t* bytes, std::size_t count) {
    return kindOf(readBitmapHeaders(bytes, count));
}

std::uint64_t sourceRowBytes(std::int32_t width) {
    const std::int64_t pixels = width < 0 ? -static_cast<std::int64_t>(width) : width;
    return (3 * static_cast<std::uint64_t>(pixels) + 3) / 4 * 4;
}

bool rowsStartOnPixels(std::int32_t width) {
    return width >= 0 && sourceRowBytes(width) == 3 * static_cast<std::uint64_t>(width);
}

bool isWholePicture(const std::uint8_t* bytes, std::size_t count, std::uint64_t size) {
    const BitmapHeaders h = readBitmapHeaders(bytes, count);
    if (kindOf(h) != SourceKind::bitmap24 || h.info.width <= 0 || h.info.height == 0) return false;
    const std::int64_t height = h.info.height;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return size >= h.file.offBits + sourceRowBytes(h.info.width) * rows;
}

std::uint64_t rgb565RowBytes(std::uint32_t width) { return (2 * static_cast<std::uint64_t>(width) + 3) / 4 * 4; }

std::array<std::uint8_t, kRgb565HeaderSize> rgb565BitmapHeader(const Rgb565Bitmap& bitmap) {
    const std::uint64_t rows = static_cast<std::uint64_t>(bitmap.height < 0 ? -bitmap.height : bitmap.height);
    const auto image = static_cast<std::uint32_t>(rgb565RowBytes(bitmap.width) * rows);
    std::array<std::uint8_t, kRgb565HeaderSize> h{};
    h[0] = 'B';
    h[1] = 'M';
    putLe32(&h[2], static_cast<std::uint32_t>(kRgb565HeaderSize) + image);
    putLe32(&h[10], static_cast<std::uint32_t>(kRgb565HeaderSize));
    putLe32(&h[14], static_cast<std::uint32_t>(kInfoHeaderSize));
    putLe32(&h[18], bitmap.width);
    putLe32(&h[22], static_cast<std::uint32_t>(bitmap.height));
    putLe16(&h[26], 1);
    putLe16(&h[28], 16);
    putLe32(&h[30], kBitfields);
    putLe32(&h[34], image);
    putLe32(&h[38], static_cast<std::uint32_t>(bitmap.xPelsPerMeter));
    putLe32(&h[42], static_cast<std::uint32_t>(bitmap.yPelsPerMeter));
    putLe32(&h[54], 0xF800);
    putLe32(&h[58], 0x07E0);
    putLe32(&h[62], 0x001F);
    return h;
}

void keepHeaders(const std::uint8_t* bytes) {
    bitmapFileHeader = decodeFileHeader(bytes);
    bitmapInfoHeader = decodeInfoHeader(bytes + kFileHeaderSize);
}

}  // namespace bmp565
