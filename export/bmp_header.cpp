#include <algorithm>
#include <cstdio>

#include "bitmap/bitmap.h"
#include "export/bmp_decode.h"

namespace bmp565 {
namespace {

// Beyond 25 400 dots an inch no display or printer goes.
constexpr std::int64_t kResolutionLimit = 1000000;

// The fields of every kind of info header, in Windows' terms.
struct InfoFields {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
};

std::string number(std::uint64_t n) { return std::to_string(n); }

std::string hex8(std::uint32_t mask) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(mask));
    return text;
}

bool takenInfoSize(std::uint32_t size) {
    for (std::uint32_t taken : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (size == taken) return true;
    }
    return false;
}

bool isOs2Version2(std::uint32_t infoSize) { return infoSize == 16 || infoSize == 64; }

InfoFields readInfo(const std::uint8_t* info, std::uint32_t size) {
    InfoFields fields;
    fields.size = size;
    if (size == 12) {
        fields.width = readLe16(info + 4);
        fields.height = readLe16(info + 6);
        fields.planes = readLe16(info + 8);
        fields.bitCount = readLe16(info + 10);
        return fields;
    }
    // Every longer header starts as the 40-byte one does; OS/2's 16-byte one
    // stops after the bit count, its other fields as good as zero.
    std::uint8_t full[kInfoHeaderSize] = {};
    std::copy(info, info + std::min<std::size_t>(size, kInfoHeaderSize), full);
    const _bitmapInfoHeader h = decodeInfoHeader(full);
    fields.width = h.width;
    fields.height = h.height;
    fields.planes = h.planes;
    fields.bitCount = static_cast<std::uint16_t>(h.bitCount);
    fields.compression = h.compression;
    fields.sizeImage = h.sizeImage;
    fields.xPelsPerMeter = h.xPelsPerMeter;
    fields.yPelsPerMeter = h.yPelsPerMeter;
    fields.colorsUsed = h.clrUsed;
    return fields;
}

std::string bitsText(std::uint32_t bits) { return number(bits) + (bits == 1 ? " bit" : " bits") + " per pixel"; }

PixelCoding codingOf(const InfoFields& info) {
    if (info.compression == kBiRle8 || info.compression == kBiRle4) return PixelCoding::runs;
    if (info.compression == kBiBitfields && isOs2Version2(info.size)) return PixelCoding::huffman;
    if (info.compression == kBiJpeg) return isOs2Version2(info.size) ? PixelCoding::runs : PixelCoding::jpeg;
    return info.compression == kBiPng ? PixelCoding::png : PixelCoding::rows;
}

std::string runsReason(const char* name, std::uint32_t bits, std::uint32_t taken) {
    if (bits == taken) return {};
    return std::string("it is run-length encoded (") + name + ") at " + bitsText(bits) + "; " + name + " is " +
           number(taken);
}

// The compression, and the bit count that goes with it.
std::string kindReason(const InfoFields& info) {
    const std::uint32_t bits = info.bitCount, compression = info.compression;
    const bool os2 = isOs2Version2(info.size);
    if (os2 && compression == 3) {
        return bits == 1 ? std::string() : "it is Huffman 1D coded at " + bitsText(bits) + "; Huffman 1D is 1 bit";
    }
    if (compression > kBiAlphaBitfields || (os2 && compression > 4)) {
        return "its compression type " + number(compression) + " is not taken";
    }
    if (compression == kBiRle8) return runsReason("BI_RLE8", bits, 8);
    if (compression == kBiRle4) return runsReason("BI_RLE4", bits, 4);
    if (compression == kBiJpeg && os2) return runsReason("RLE24", bits, 24);
    // A PNG or JPEG picture has a bit count of 0 or of its own.
    if (compression == kBiJpeg || compression == kBiPng) return {};
    const bool masks = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (masks && bits != 16 && bits != 32) {
        return "it has colour masks (BI_BITFIELDS) at " + bitsText(bits) + "; masks are taken at 16 and 32 bits";
    }
    for (std::uint32_t taken : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
        if (bits == taken) return {};
    }
    return bitsText(bits) + "; only 1, 2, 4, 8, 16, 24 and 32 are taken";
}

std::string geometryReason(const InfoFields& info) {
    if (info.width == 0) return "its width is 0";
    if (info.width < 0) return "its width is " + std::to_string(info.width) + "; only a positive width is taken";
    if (info.height == 0) return "its height is 0";
    const PixelCoding coding = codingOf(info);
    if (coding == PixelCoding::runs && info.height < 0) {
        return "it is run-length encoded and stored top-down, which run-length coding does not allow";
    }
    if (coding == PixelCoding::huffman && info.height < 0) {
        return "it is Huffman 1D coded and stored top-down, which Huffman 1D coding does not allow";
    }
    const std::int64_t height = info.height < 0 ? -info.height : info.height;
    return pictureSizeRefusal(static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(height));
}

std::string fieldsReason(const InfoFields& info, const _bitmapFileHeader& file, std::size_t size) {
    if (info.planes != 1) return "its planes field is " + number(info.planes) + "; only 1 is taken";
    if (file.size > size) {
        return "its file header gives it " + number(file.size) + " bytes, but it is " + number(size) + " bytes long";
    }
    std::string reason = kindReason(info);
    if (reason.empty()) reason = geometryReason(info);
    const std::int64_t x = info.xPelsPerMeter, y = info.yPelsPerMeter;
    if (reason.empty() && (x > kResolutionLimit || y > kResolutionLimit || x < 0 || y < 0)) {
        reason = "its resolution of " + std::to_string(x) + " x " + std::to_string(y) +
                 " pixels a metre is beyond any display's";
    }
    return reason;
}

// --- masks ---

ChannelMask channelOf(std::uint32_t mask) {
    ChannelMask channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    while ((mask >> channel.shift & 1u) == 0) ++channel.shift;
    while (channel.shift + channel.bits < 32 && (mask >> (channel.shift + channel.bits) & 1u) != 0) ++channel.bits;
    return channel;
}

bool contiguous(const ChannelMask& channel) {
    const std::uint64_t run = ((std::uint64_t{1} << channel.bits) - 1) << channel.shift;
    return run == channel.mask;
}

std::string oneMaskReason(const char* name, const ChannelMask& channel, unsigned bitCount, bool mayBeEmpty) {
    const std::string what = std::string("its ") + name + " mask";
    if (channel.mask == 0) return mayBeEmpty ? std::string() : what + " is empty";
    if (!contiguous(channel)) return what + " " + hex8(channel.mask) + " is not one run of bits";
    if (bitCount < 32 && channel.mask >> bitCount != 0) {
        return what + " " + hex8(channel.mask) + " has bits beyond a " + number(bitCount) + "-bit pixel";
    }
    return {};
}

std::string masksReason(const BitmapFormat& format) {
    const ChannelMask* channels[] = {&format.red, &format.green, &format.blue, &format.alpha};
    const char* names[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
        const std::string reason = oneMaskReason(names[i], *channels[i], format.bitCount, i == 3);
        if (!reason.empty()) return reason;
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if ((channels[i]->mask & channels[j]->mask) == 0) continue;
            return std::string("its ") + names[i] + " and " + names[j] + " masks share bits (" + hex8(channels[i]->mask) +
                   ", " + hex8(channels[j]->mask) + ")";
        }
    }
    return {};
}

// Where the masks are: after a 40-byte header, or inside a longer one.
std::size_t masksAt(const InfoFields& info) { return kFileHeaderSize + (info.size == 40 ? info.size : 40); }

std::size_t masksAfterHeader(const InfoFields& info) {
    if (info.size != 40) return 0;
    if (info.compression == kBiBitfields) return 12;
    return info.compression == kBiAlphaBitfields ? 16 : 0;
}

void setDefaultMasks(BitmapFormat& format) {
    if (format.bitCount == 16) {
        format.red = channelOf(0x7C00);
        format.green = channelOf(0x03E0);
        format.blue = channelOf(0x001F);
    } else {
        format.red = channelOf(0x00FF0000);
        format.green = channelOf(0x0000FF00);
        format.blue = channelOf(0x000000FF);
    }
}

std::string readMasks(const InfoFields& info, const std::uint8_t* bytes, std::size_t size, BitmapFormat& format) {
    const bool masks = info.compression == kBiBitfields || info.compression == kBiAlphaBitfields;
    if (!masks) {
        setDefaultMasks(format);
        return {};
    }
    const std::size_t at = masksAt(info);
    const bool withAlpha = info.size >= 56 || (info.size == 40 && info.compression == kBiAlphaBitfields);
    if (size < at + (withAlpha ? 16 : 12)) return "it ends within its colour masks";
    format.red = channelOf(readLe32(bytes + at));
    format.green = channelOf(readLe32(bytes + at + 4));
    format.blue = channelOf(readLe32(bytes + at + 8));
    if (withAlpha) format.alpha = channelOf(readLe32(bytes + at + 12));
    return masksReason(format);
}

// --- palette ---

std::string readPalette(const InfoFields& info, const std::uint8_t* bytes, std::size_t size, std::size_t start,
                        BitmapFormat& format) {
    const std::size_t entry = info.size == 12 ? 3 : 4;
    const std::uint64_t end = std::min<std::uint64_t>(format.dataOffset, size);
    const std::uint64_t room = end > start ? (end - start) / entry : 0;
    const std::uint64_t most = std::uint64_t{1} << format.bitCount;
    if (info.colorsUsed > room) {
        return "its palette of " + number(info.colorsUsed) + " colours does not fit before its pixel data at byte " +
               number(format.dataOffset);
    }
    const std::uint64_t stated = info.colorsUsed != 0 ? info.colorsUsed : most;
    const std::uint64_t count = std::min(std::min(stated, room), most);
    if (count == 0) return "its pixels are " + number(format.bitCount) + "-bit palette indices, but it has no palette";
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* colour = bytes + start + i * entry;
        format.palette.insert(format.palette.end(), {colour[2], colour[1], colour[0], 255});
    }
    return {};
}

// --- the pixel data ---

std::string dataReason(const InfoFields& info, const BitmapFormat& format, std::size_t size) {
    const std::uint64_t held = size > format.dataOffset ? size - format.dataOffset : 0;
    if (info.sizeImage > held) {
        return "its header gives " + number(info.sizeImage) + " bytes of pixel data, but it holds " + number(held);
    }
    if (format.coding != PixelCoding::rows) return {};
    const std::uint64_t rowBytes = (std::uint64_t{format.width} * format.bitCount + 31) / 32 * 4;
    if (held / rowBytes >= format.height) return {};
    return "its pixel data holds " + number(held) + " bytes, fewer than " + number(format.height) + " rows of " +
           number(rowBytes) + " bytes";
}

BitmapFormat formatOf(const InfoFields& info, const _bitmapFileHeader& file) {
    BitmapFormat format;
    format.width = static_cast<std::uint32_t>(info.width);
    format.height = static_cast<std::uint32_t>(info.height < 0 ? -info.height : info.height);
    format.topDown = info.height < 0;
    format.bitCount = info.bitCount;
    format.compression = info.compression;
    format.coding = codingOf(info);
    format.dataSize = info.sizeImage;
    format.dataOffset = file.offBits;
    format.xPelsPerMeter = info.xPelsPerMeter;
    format.yPelsPerMeter = info.yPelsPerMeter;
    return format;
}

BitmapFormatJudgement refused(std::string reason) {
    BitmapFormatJudgement judgement;
    judgement.reason = std::move(reason);
    return judgement;
}

// The masks or the palette, then the pixel data's place.
std::string contentReason(const InfoFields& info, const std::uint8_t* bytes, std::size_t size, BitmapFormat& format) {
    const std::size_t headersEnd = kFileHeaderSize + info.size + masksAfterHeader(info);
    std::string reason;
    const bool payload = format.coding == PixelCoding::png || format.coding == PixelCoding::jpeg;
    if (!payload && format.bitCount >= 16 && format.bitCount != 24) reason = readMasks(info, bytes, size, format);
    if (!reason.empty()) return reason;
    if (format.dataOffset < headersEnd) {
        return "its pixel data is said to start at byte " + number(format.dataOffset) + ", within its headers";
    }
    if (!payload && format.bitCount <= 8) reason = readPalette(info, bytes, size, headersEnd, format);
    return reason.empty() ? dataReason(info, format, size) : reason;
}

}  // namespace

BitmapFormatJudgement readBitmapFormat(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return refused("it is empty");
    const std::string tooShort =
        "it is " + number(size) + (size == 1 ? " byte" : " bytes") + " long, too short for its headers";
    if (size < kFileHeaderSize + 4) return refused(tooShort);
    const std::uint32_t infoSize = readLe32(bytes + kFileHeaderSize);
    if (!takenInfoSize(infoSize)) {
        return refused("its info header is " + number(infoSize) +
                       " bytes long; only 12, 16, 40, 52, 56, 64, 108 and 124 are taken");
    }
    if (size < kFileHeaderSize + infoSize) return refused(tooShort);
    const _bitmapFileHeader file = decodeFileHeader(bytes);
    const InfoFields info = readInfo(bytes + kFileHeaderSize, infoSize);
    std::string reason = fieldsReason(info, file, size);
    if (!reason.empty()) return refused(reason);
    BitmapFormatJudgement judgement{formatOf(info, file), {}};
    judgement.reason = contentReason(info, bytes, size, judgement.format);
    return judgement;
}

}  // namespace bmp565
