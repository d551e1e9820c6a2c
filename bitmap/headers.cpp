/*
 * Reads a bitmap's headers into one BitmapHeaders and judges from it whether and how the picture
 * can be read. The judging helpers return a sentence that says why a bitmap is refused, or an
 * empty string, and the first reason found ends the judgement. judgePlainRows needs only the head
 * of a file and its full size, and describes rows that can be streamed; readBitmapFormat needs the
 * whole file and also collects masks and palette. The order of checks matters: shape and picture
 * size are settled before values are narrowed, divided by or used to place a palette.
 */
#include "bitmap/headers.h"

#include <algorithm>
#include <cstdio>

namespace bmp565 {
namespace {

// Beyond 25 400 dots an inch no display or printer goes.
constexpr std::int64_t kResolutionLimit = 1000000;

// Every size of info header that is taken, and which system writes it.
constexpr InfoHeaderKind kInfoHeaders[] = {
    {12, false, false},   // OS/2 1.x, BITMAPCOREHEADER
    {16, false, true},    // OS/2 2.x, cut after its bit count
    {40, true, false},    // Windows, BITMAPINFOHEADER
    {52, true, false},    // Windows, with red, green and blue masks
    {56, true, false},    // Windows, with an alpha mask too
    {64, false, true},    // OS/2 2.x, BITMAPINFOHEADER2
    {108, true, false},   // Windows, BITMAPV4HEADER
    {124, true, false},   // Windows, BITMAPV5HEADER
};

// Where the masks of a 32-bit BI_BITFIELDS bitmap are, after a 40-byte
// header or inside a longer one; the alpha mask follows them.
constexpr std::size_t kMasksAt = kFileHeaderSize + kInfoHeaderSize;

// For unsigned values only: a negative width or resolution passed here would print as a huge
// number, so those go to std::to_string directly.
std::string number(std::uint64_t n) { return std::to_string(n); }

std::string hex8(std::uint32_t mask) {
    // Eight digits and the terminating zero; a 32-bit mask never needs more. 0x7C00 prints as
    // 00007C00.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(mask));
    return text;
}

// "12, 16, 40, ... and 124": every size taken.
std::string sizesTaken() {
    std::string text;
    const std::size_t count = sizeof kInfoHeaders / sizeof *kInfoHeaders;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " and " : ", ";
        text += number(kInfoHeaders[i].size);
    }
    return text;
}

std::string tooShortReason(std::uint64_t size) {
    return "it is " + number(size) + (size == 1 ? " byte" : " bytes") + " long, too short for its headers";
}

// Takes a size from kInfoHeaders only. The bytes come from the zero-filled copy in
// readBitmapHeaders, so a header cut short by the end of the file still reads within bounds.
InfoFields readInfo(const std::uint8_t* info, std::uint32_t size) {
    InfoFields fields;
    fields.size = size;
    if (size == 12) {
        // These are unsigned 16-bit values, so such a bitmap is never top-down. The fields this
        // header lacks keep their defaults, BI_RGB and 0 colours used among them.
        fields.width = readLe16(info + 4);
        fields.height = readLe16(info + 6);
        fields.planes = readLe16(info + 8);
        fields.bitCount = readLe16(info + 10);
        return fields;
    }
    // Every longer header starts as the 40-byte one does; OS/2's 16-byte one
    // stops after the bit count, its other fields as good as zero.
    std::uint8_t full[kInfoHeaderSize] = {};
    // Copies no more than the header has: for the 16-byte one, the palette that follows must not
    // be taken for compression and sizes.
    std::copy(info, info + std::min<std::size_t>(size, kInfoHeaderSize), full);
    const _bitmapInfoHeader h = decodeInfoHeader(full);
    fields.width = h.width;
    fields.height = h.height;
    fields.planes = h.planes;
    // The decoded field is signed; going through 16 unsigned bits keeps 0x8000 at 32768 instead of
    // extending its sign to 32 bits.
    fields.bitCount = static_cast<std::uint16_t>(h.bitCount);
    fields.compression = h.compression;
    fields.sizeImage = h.sizeImage;
    fields.xPelsPerMeter = h.xPelsPerMeter;
    fields.yPelsPerMeter = h.yPelsPerMeter;
    fields.colorsUsed = h.clrUsed;
    return fields;
}

// --- what every kind of bitmap is judged by ---

std::string shapeReason(const InfoFields& info) {
    if (info.width == 0) return "its width is 0";
    if (info.width < 0) return "its width is " + std::to_string(info.width) + "; only a positive width is taken";
    if (info.height == 0) return "its height is 0";
    return {};
}

// The masks of a 40-byte header come after it.
std::size_t masksAfterHeader(const InfoFields& info) {
    // Headers of 52 bytes and more hold the masks inside, so nothing is added for them.
    if (info.size != kInfoHeaderSize) return 0;
    if (info.compression == kBiBitfields) return 12;
    return info.compression == kBiAlphaBitfields ? 16 : 0;
}

// The first byte where a palette or pixel data may lie: 14 + 40 = 54 for a plain Windows header,
// 66 with three masks after it.
std::uint64_t headersEnd(const InfoFields& info) { return kFileHeaderSize + info.size + masksAfterHeader(info); }

std::string withinHeadersReason(std::uint64_t dataOffset) {
    return "its pixel data is said to start at byte " + number(dataOffset) + ", within its headers";
}

// Every row that the header promises is there.
std::string rowsMissingReason(std::uint64_t held, std::uint64_t height, std::uint64_t rowBytes) {
    // Divides, because height times rowBytes could overflow. rowBytes must not be 0, which callers
    // ensure by refusing a zero width first. With 100 bytes held and rows of 16, 6 rows are there
    // and 7 are refused. The last row needs its padding too.
    if (held / rowBytes >= height) return {};
    return "its pixel data holds " + number(held) + " bytes, fewer than " + number(height) + " rows of " +
           number(rowBytes) + " bytes";
}

// Gives 0 for an offset at or past the end, where the unsigned subtraction would wrap to a huge
// length.
std::uint64_t heldAfter(std::uint64_t offset, std::uint64_t size) { return size > offset ? size - offset : 0; }

// --- plain rows ---

PlainRows plainRowsOf(const BitmapHeaders& h) {
    // Runs before the shape is judged, so a negative width may be converted here; the result is
    // meaningful only once plainRowsReason has returned an empty string.
    const InfoFields& info = h.fields;
    PlainRows rows;
    rows.width = static_cast<std::uint32_t>(info.width);
    rows.height = static_cast<std::uint64_t>(info.height < 0 ? -info.height : info.height);
    rows.topDown = info.height < 0;
    rows.bytesPerPixel = info.bitCount / 8;
    rows.dataOffset = h.file.offBits;
    // At 24 bits, 5 pixels take 15 bytes and are stored in 16; at 32 bits the rounding changes
    // nothing.
    rows.rowBytes = (static_cast<std::uint64_t>(rows.width) * rows.bytesPerPixel + 3) / 4 * 4;
    rows.xPelsPerMeter = info.xPelsPerMeter;
    rows.yPelsPerMeter = info.yPelsPerMeter;
    return rows;
}

// The shape comes first, since a width of 0 would make rowBytes 0 and rowsMissingReason divides by
// it.
std::string plainRowsReason(const BitmapHeaders& h, const PlainRows& rows, std::uint64_t size) {
    std::string reason = shapeReason(h.fields);
    if (!reason.empty()) return reason;
    if (rows.dataOffset < headersEnd(h.fields)) return withinHeadersReason(rows.dataOffset);
    return rowsMissingReason(heldAfter(rows.dataOffset, size), rows.height, rows.rowBytes);
}

// --- every kind ---

std::string bitsText(std::uint32_t bits) { return number(bits) + (bits == 1 ? " bit" : " bits") + " per pixel"; }

// Types 3 and 4 mean different things in the two families: OS/2 2.x has Huffman 1D and RLE24
// there, Windows has masked rows and JPEG. Hence the flag must come from the header's kind. Types
// not named here count as rows, so kindReason has to refuse unknown ones first.
PixelCoding codingOf(const InfoFields& info, bool os2) {
    if (info.compression == kBiRle8 || info.compression == kBiRle4) return PixelCoding::runs;
    if (info.compression == kBiBitfields && os2) return PixelCoding::huffman;
    if (info.compression == kBiJpeg) return os2 ? PixelCoding::runs : PixelCoding::jpeg;
    return info.compression == kBiPng ? PixelCoding::png : PixelCoding::rows;
}

std::string runsReason(const char* name, std::uint32_t bits, std::uint32_t taken) {
    if (bits == taken) return {};
    return std::string("it is run-length encoded (") + name + ") at " + bitsText(bits) + "; " + name + " is " +
           number(taken);
}

// The compression, and the bit count that goes with it.
std::string kindReason(const InfoFields& info, bool os2) {
    const std::uint32_t bits = info.bitCount, compression = info.compression;
    // Has to come before the mask check below, which would read OS/2's type 3 as BI_BITFIELDS and
    // refuse its single bit.
    if (os2 && compression == 3) {
        return bits == 1 ? std::string() : "it is Huffman 1D coded at " + bitsText(bits) + "; Huffman 1D is 1 bit";
    }
    // BI_ALPHABITFIELDS, 6, is the highest type taken; an OS/2 2.x header stops at 4, so its 5 and
    // 6 are refused.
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

// Called once the compression is known to be taken, as codingOf relies on that. After shapeReason
// the width is positive, and the height is made positive here, so both convert to unsigned
// unchanged.
std::string geometryReason(const InfoFields& info, bool os2) {
    std::string reason = shapeReason(info);
    if (!reason.empty()) return reason;
    const PixelCoding coding = codingOf(info, os2);
    if (coding == PixelCoding::runs && info.height < 0) {
        return "it is run-length encoded and stored top-down, which run-length coding does not allow";
    }
    if (coding == PixelCoding::huffman && info.height < 0) {
        return "it is Huffman 1D coded and stored top-down, which Huffman 1D coding does not allow";
    }
    const std::int64_t height = info.height < 0 ? -info.height : info.height;
    return pictureSizeRefusal(static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(height));
}

std::string fieldsReason(const InfoFields& info, bool os2, const _bitmapFileHeader& file, std::size_t size) {
    if (info.planes != 1) return "its planes field is " + number(info.planes) + "; only 1 is taken";
    // Only a stated size beyond the real one is refused. A smaller one, 0 included, passes, and so
    // do extra bytes after the picture.
    if (file.size > size) {
        return "its file header gives it " + number(file.size) + " bytes, but it is " + number(size) + " bytes long";
    }
    // Reasons are tried from the compression to the geometry to the resolution, each only while
    // none was found. A resolution of 0 passes.
    std::string reason = kindReason(info, os2);
    if (reason.empty()) reason = geometryReason(info, os2);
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
    // An empty mask has no set bit for the search below to stop at; its shift and bits stay 0.
    if (mask == 0) return channel;
    while ((mask >> channel.shift & 1u) == 0) ++channel.shift;
    while (channel.shift + channel.bits < 32 && (mask >> (channel.shift + channel.bits) & 1u) != 0) ++channel.bits;
    return channel;
}

bool contiguous(const ChannelMask& channel) {
    // Rebuilds the mask from shift and bits and compares: for 0xF0F0 the run is 0xF0, so it fails.
    // It works in 64 bits because a mask of 32 set bits shifts 1 by 32.
    const std::uint64_t run = ((std::uint64_t{1} << channel.bits) - 1) << channel.shift;
    return run == channel.mask;
}

std::string oneMaskReason(const char* name, const ChannelMask& channel, unsigned bitCount, bool mayBeEmpty) {
    const std::string what = std::string("its ") + name + " mask";
    if (channel.mask == 0) return mayBeEmpty ? std::string() : what + " is empty";
    if (!contiguous(channel)) return what + " " + hex8(channel.mask) + " is not one run of bits";
    // The test for fewer than 32 bits also guards the shift, since shifting a 32-bit value by 32
    // is undefined.
    if (bitCount < 32 && channel.mask >> bitCount != 0) {
        return what + " " + hex8(channel.mask) + " has bits beyond a " + number(bitCount) + "-bit pixel";
    }
    return {};
}

std::string masksReason(const BitmapFormat& format) {
    const ChannelMask* channels[] = {&format.red, &format.green, &format.blue, &format.alpha};
    const char* names[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
        // Only alpha, the last of the four, may be empty; without red, green or blue the bitmap is
        // refused.
        const std::string reason = oneMaskReason(names[i], *channels[i], format.bitCount, i == 3);
        if (!reason.empty()) return reason;
    }
    // Compares each pair once. An absent alpha has mask 0 and so overlaps nothing.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if ((channels[i]->mask & channels[j]->mask) == 0) continue;
            return std::string("its ") + names[i] + " and " + names[j] + " masks share bits (" + hex8(channels[i]->mask) +
                   ", " + hex8(channels[j]->mask) + ")";
        }
    }
    return {};
}

// Without masks, 16-bit pixels hold 5 bits a channel and leave the top bit unused; 32-bit ones
// hold a byte a channel. Alpha is not set, so it stays absent.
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
    // A 52-byte header has three masks whatever its compression, and the four bytes after it are
    // not an alpha mask.
    const bool withAlpha = info.size >= 56 || (info.size == kInfoHeaderSize && info.compression == kBiAlphaBitfields);
    // The masks of a 40-byte header lie beyond what `complete` has checked, so the length is
    // tested again: 66 bytes for three masks, 70 for four.
    if (size < kMasksAt + (withAlpha ? 16 : 12)) return "it ends within its colour masks";
    format.red = channelOf(readLe32(bytes + kMasksAt));
    format.green = channelOf(readLe32(bytes + kMasksAt + 4));
    format.blue = channelOf(readLe32(bytes + kMasksAt + 8));
    if (withAlpha) format.alpha = channelOf(readLe32(bytes + kMasksAt + 12));
    return masksReason(format);
}

// --- palette ---

std::string readPalette(const InfoFields& info, const std::uint8_t* bytes, std::size_t size, std::size_t start,
                        BitmapFormat& format) {
    const std::size_t entry = info.size == 12 ? 3 : 4;
    // The palette must end where the pixel data starts or the file ends, whichever comes first.
    const std::uint64_t end = std::min<std::uint64_t>(format.dataOffset, size);
    const std::uint64_t room = end > start ? (end - start) / entry : 0;
    const std::uint64_t most = std::uint64_t{1} << format.bitCount;
    // A count that the header states must fit, or the bitmap is refused; one merely implied by the
    // bit count is cut to the room below.
    if (info.colorsUsed > room) {
        return "its palette of " + number(info.colorsUsed) + " colours does not fit before its pixel data at byte " +
               number(format.dataOffset);
    }
    const std::uint64_t stated = info.colorsUsed != 0 ? info.colorsUsed : most;
    // An 8-bit bitmap that states no count, with its palette at 54 and its pixels at 118, has room
    // for 64 / 4 = 16 colours, so 16 are read rather than 256. A stated 300 that fits is cut to
    // 256, as no index goes higher.
    const std::uint64_t count = std::min(std::min(stated, room), most);
    if (count == 0) return "its pixels are " + number(format.bitCount) + "-bit palette indices, but it has no palette";
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* colour = bytes + start + i * entry;
        // Stored as blue, green, red; kept as red, green, blue. The fourth byte of a 4-byte entry
        // is ignored and 255 put in its place.
        format.palette.insert(format.palette.end(), {colour[2], colour[1], colour[0], 255});
    }
    return {};
}

// --- the pixel data ---

std::string dataReason(const InfoFields& info, const BitmapFormat& format, std::size_t size) {
    const std::uint64_t held = heldAfter(format.dataOffset, size);
    // A stated size of 0, or one below what is held, passes.
    if (info.sizeImage > held) {
        return "its header gives " + number(info.sizeImage) + " bytes of pixel data, but it holds " + number(held);
    }
    // The length of coded data doesn't follow from width and height, so only plain rows can be
    // counted.
    if (format.coding != PixelCoding::rows) return {};
    // Counts in bits, since pixels may be smaller than a byte: 10 pixels at 1 bit give (10 + 31) /
    // 32 = 1 word, 4 bytes.
    const std::uint64_t rowBytes = (std::uint64_t{format.width} * format.bitCount + 31) / 32 * 4;
    return rowsMissingReason(held, format.height, rowBytes);
}

// Call it after fieldsReason has passed: width and height are then positive in size and at most
// 2^28, so narrowing them to 32 bits loses nothing. Masks and palette are left for contentReason
// to fill in.
BitmapFormat formatOf(const InfoFields& info, bool os2, const _bitmapFileHeader& file) {
    BitmapFormat format;
    format.width = static_cast<std::uint32_t>(info.width);
    format.height = static_cast<std::uint32_t>(info.height < 0 ? -info.height : info.height);
    format.topDown = info.height < 0;
    format.bitCount = info.bitCount;
    format.compression = info.compression;
    format.coding = codingOf(info, os2);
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
    std::string reason;
    // The bit count of an embedded PNG or JPEG says nothing about masks or a palette, so neither
    // is looked for.
    const bool payload = format.coding == PixelCoding::png || format.coding == PixelCoding::jpeg;
    if (!payload && format.bitCount >= 16 && format.bitCount != 24) reason = readMasks(info, bytes, size, format);
    if (!reason.empty()) return reason;
    // Has to precede readPalette, which starts at the end of the headers and measures its room up
    // to the pixel data.
    if (format.dataOffset < headersEnd(info)) return withinHeadersReason(format.dataOffset);
    if (!payload && format.bitCount <= 8) {
        reason = readPalette(info, bytes, size, static_cast<std::size_t>(headersEnd(info)), format);
    }
    return reason.empty() ? dataReason(info, format, size) : reason;
}

}  // namespace

std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height) {
    // Dividing the limit avoids overflow in width times height, and a height of 0 is let through
    // before it could be a divisor. 16384 x 16384 is exactly 2^28 and passes; 16385 x 16384 is
    // refused.
    if (height == 0 || width <= kPictureLimit / height) return {};
    return "its " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are more than the 268435456 (2^28) that are held in memory";
}

const InfoHeaderKind* infoHeaderKind(std::uint32_t size) {
    for (const InfoHeaderKind& kind : kInfoHeaders) {
        if (kind.size == size) return &kind;
    }
    return nullptr;
}

BitmapHeaders readBitmapHeaders(const std::uint8_t* bytes, std::size_t count) {
    // Decoding works on this zero-filled copy, so a file of a few bytes can be decoded at full
    // length without reading past its end.
    std::uint8_t head[kBitmapHeadBytes] = {};
    std::copy(bytes, bytes + std::min(count, kBitmapHeadBytes), head);
    BitmapHeaders h;
    h.count = count;
    h.signature = count >= 2 && head[0] == 'B' && head[1] == 'M';
    h.file = decodeFileHeader(head);
    h.info = decodeInfoHeader(head + kFileHeaderSize);
    h.kind = infoHeaderKind(h.info.size);
    // With a size not taken, `fields` keeps its defaults and `complete` stays false, so callers
    // test `kind` before using either.
    if (!h.kind) return h;
    // Covers the info header only, not masks that come after it.
    h.complete = count >= kFileHeaderSize + h.info.size;
    h.fields = readInfo(head + kFileHeaderSize, h.info.size);
    return h;
}

unsigned bitmapBitCount(const std::uint8_t* head, std::size_t count) {
    constexpr std::size_t kBitCountAt = 28;
    // The field takes bytes 28 and 29, so 30 bytes are needed; with fewer, the zero-filled copy
    // would supply missing bytes.
    if (count < kBitCountAt + 2) return 0;
    return static_cast<std::uint16_t>(readBitmapHeaders(head, count).info.bitCount);
}

PlainRowsJudgement judgePlainRows(const std::uint8_t* head, std::size_t count, std::uint64_t size) {
    const BitmapHeaders h = readBitmapHeaders(head, count);
    PlainRowsJudgement judgement;
    // From here on, returning the untouched judgement means "not plain rows", with no reason
    // given; a refusal has `plain` set and a reason.
    if (!h.signature || !h.kind || !h.kind->windows || !h.complete) return judgement;
    const InfoFields& info = h.fields;
    if (info.bitCount != 24 && info.bitCount != 32) return judgement;
    const PlainRows rows = plainRowsOf(h);
    // Measured against the size of the whole file, as `head` may hold only its first bytes.
    const std::string reason = plainRowsReason(h, rows, size);
    if (info.compression == kBiBitfields) {
        // Only the masks that BI_RGB implies, and no alpha.
        if (info.bitCount != 32 || count < kMasksAt + 12 || !reason.empty()) return judgement;
        const bool standard = readLe32(head + kMasksAt) == 0x00FF0000u &&
                              readLe32(head + kMasksAt + 4) == 0x0000FF00u &&
                              readLe32(head + kMasksAt + 8) == 0x000000FFu;
        // The size test comes first: in a shorter header those four bytes are no mask. From 56
        // bytes on, `complete` has shown that they are within `count`.
        const bool alpha = info.size >= 56 && readLe32(head + kMasksAt + 12) != 0;
        if (!standard || alpha) return judgement;
    } else if (info.compression != kBiRgb) {
        return judgement;
    }
    judgement.plain = true;
    judgement.reason = reason;
    judgement.rows = rows;
    return judgement;
}

BitmapFormatJudgement readBitmapFormat(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return refused("it is empty");
    // The 14-byte file header and the 4-byte size field are the least that tells which kind of
    // info header follows.
    if (size < kFileHeaderSize + 4) return refused(tooShortReason(size));
    const BitmapHeaders h = readBitmapHeaders(bytes, size);
    if (!h.kind) {
        return refused("its info header is " + number(h.info.size) + " bytes long; only " +
                       sizesTaken() + " are taken");
    }
    if (!h.complete) return refused(tooShortReason(size));
    const bool os2 = h.kind->os2Version2;
    std::string reason = fieldsReason(h.fields, os2, h.file, size);
    if (!reason.empty()) return refused(reason);
    // Built only now, as formatOf depends on the checks in fieldsReason.
    BitmapFormatJudgement judgement{formatOf(h.fields, os2, h.file), {}};
    // Fills masks and palette into the format while checking them, so after a refusal here the
    // format may be half filled; only an empty reason makes it usable.
    judgement.reason = contentReason(h.fields, bytes, size, judgement.format);
    return judgement;
}

}  // namespace bmp565
