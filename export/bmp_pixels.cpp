#include "bitmap/bitmap.h"
#include "export/bmp_decode.h"

namespace bmp565 {
namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

std::uint8_t channel(std::uint32_t pixel, const ChannelMask& mask) {
    return widenChannel((pixel & mask.mask) >> mask.shift, mask.bits);
}

void putMasked(const BitmapFormat& format, std::uint32_t pixel, std::uint8_t* out) {
    out[0] = channel(pixel, format.red);
    out[1] = channel(pixel, format.green);
    out[2] = channel(pixel, format.blue);
    out[3] = format.alpha.bits == 0 ? 255 : channel(pixel, format.alpha);
}

// The palette index of pixel `x` of a row of 1-, 2-, 4- or 8-bit pixels,
// the leftmost in each byte's high bits.
unsigned indexAt(const std::uint8_t* row, std::uint32_t x, unsigned bits) {
    const std::uint64_t bit = std::uint64_t{x} * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

std::string badIndex(std::uint32_t x, std::uint32_t y, unsigned index, std::size_t colours) {
    return "its pixel at column " + number(x) + ", row " + number(y) + " from the top takes colour " + number(index) +
           " of a palette of " + number(colours);
}

std::string indexedRow(const BitmapFormat& format, const std::uint8_t* row, std::uint32_t y, std::uint8_t* out) {
    const std::size_t colours = format.palette.size() / 4;
    for (std::uint32_t x = 0; x < format.width; ++x, out += 4) {
        const unsigned index = indexAt(row, x, format.bitCount);
        if (index >= colours) return badIndex(x, y, index, colours);
        const std::uint8_t* colour = &format.palette[4 * index];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = colour[3];
    }
    return {};
}

void trueColourRow(const BitmapFormat& format, const std::uint8_t* row, std::uint8_t* out) {
    if (format.bitCount == 24) {
        for (std::uint32_t x = 0; x < format.width; ++x, out += 4, row += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            out[3] = 255;
        }
        return;
    }
    const unsigned bytes = format.bitCount / 8;
    for (std::uint32_t x = 0; x < format.width; ++x, out += 4, row += bytes) {
        putMasked(format, bytes == 2 ? readLe16(row) : readLe32(row), out);
    }
}

// --- run-length codes ---

// The place that the next pixel of RLE codes goes to: x from the left, y
// from the bottom row up.
class RunCursor {
public:
    RunCursor(const BitmapFormat& format, Picture& picture) : format_(format), picture_(picture) {}

    // Gives pixel `index` to the next place; false where no place is left
    // in the row, or the index is beyond the palette.
    bool put(unsigned index) {
        if (y_ >= format_.height) return fail("its run-length codes go beyond its last row");
        if (x_ >= format_.width) return fail("its run-length codes go beyond the end of row " + number(y_) + " from the bottom");
        const std::size_t colours = format_.palette.size() / 4;
        if (index >= colours) return fail(badIndex(x_, format_.height - 1 - y_, index, colours));
        std::uint8_t* out = &picture_.rgba[4 * (std::size_t{format_.height - 1 - y_} * format_.width + x_)];
        for (int i = 0; i < 4; ++i) out[i] = format_.palette[4 * index + i];
        ++x_;
        return true;
    }

    void endLine() {
        x_ = 0;
        ++y_;
    }

    bool move(unsigned right, unsigned up) {
        x_ += right;
        y_ += up;
        if (x_ <= format_.width && y_ <= format_.height) return true;
        return fail("its run-length codes move beyond the picture");
    }

    bool finished() const { return y_ >= format_.height; }
    const std::string& reason() const { return reason_; }

private:
    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    const BitmapFormat& format_;
    Picture& picture_;
    std::uint64_t x_ = 0;
    std::uint64_t y_ = 0;
    std::string reason_;
};

// The pixels of one run: `count` of them from the byte `value`, which holds
// one index at 8 bits, two alternating ones at 4.
bool putRun(RunCursor& cursor, unsigned count, std::uint8_t value, unsigned bits) {
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15u);
        if (!cursor.put(index)) return false;
    }
    return true;
}

// An absolute run of `count` indices at `codes`, padded to two bytes.
bool putAbsolute(RunCursor& cursor, const std::uint8_t* codes, unsigned count, unsigned bits) {
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t byte = codes[bits == 8 ? i : i / 2];
        const unsigned index = bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15u);
        if (!cursor.put(index)) return false;
    }
    return true;
}

std::size_t absoluteBytes(unsigned count, unsigned bits) {
    const std::size_t bytes = bits == 8 ? count : (count + 1) / 2;
    return (bytes + 1) / 2 * 2;
}

const char kRunsCut[] = "its run-length codes end before its last row";

}  // namespace

std::string decodeBitmapRows(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t, Picture& picture) {
    const std::uint64_t rowBytes = (std::uint64_t{format.width} * format.bitCount + 31) / 32 * 4;
    for (std::uint32_t fileRow = 0; fileRow < format.height; ++fileRow) {
        const std::uint8_t* row = bytes + format.dataOffset + fileRow * rowBytes;
        const std::uint32_t y = format.topDown ? fileRow : format.height - 1 - fileRow;
        std::uint8_t* out = &picture.rgba[4 * std::size_t{y} * format.width];
        if (format.bitCount > 8) {
            trueColourRow(format, row, out);
            continue;
        }
        const std::string reason = indexedRow(format, row, y, out);
        if (!reason.empty()) return reason;
    }
    return {};
}

// Codes of two bytes: a count and an index for a run; 0 and 0 ends a row,
// 0 and 1 the picture, 0 and 2 moves right and up by the two bytes after
// it; 0 and n (3 or more) are n indices as they are.
std::string decodeBitmapRuns(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture) {
    RunCursor cursor(format, picture);
    const unsigned bits = format.bitCount;
    for (std::size_t at = format.dataOffset; ; at += 2) {
        if (at + 2 > size) return cursor.finished() ? std::string() : kRunsCut;
        const std::uint8_t first = bytes[at], second = bytes[at + 1];
        bool ok = true;
        if (first != 0) {
            ok = putRun(cursor, first, second, bits);
        } else if (second == 0) {
            cursor.endLine();
        } else if (second == 1) {
            return {};
        } else if (second == 2) {
            if (at + 4 > size) return kRunsCut;
            ok = cursor.move(bytes[at + 2], bytes[at + 3]);
            at += 2;
        } else {
            if (at + 2 + absoluteBytes(second, bits) > size) return kRunsCut;
            ok = putAbsolute(cursor, bytes + at + 2, second, bits);
            at += absoluteBytes(second, bits);
        }
        if (!ok) return cursor.reason();
    }
}

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size) {
    const BitmapFormatJudgement judgement = readBitmapFormat(bytes, size);
    Decoded decoded;
    decoded.reason = judgement.reason;
    if (!decoded.ok()) return decoded;
    const BitmapFormat& format = judgement.format;
    if (!allocatePicture(decoded.picture, format.width, format.height, decoded.reason)) return decoded;
    decoded.picture.xPelsPerMeter = format.xPelsPerMeter;
    decoded.picture.yPelsPerMeter = format.yPelsPerMeter;
    const bool runs = format.compression == kBiRle8 || format.compression == kBiRle4;
    decoded.reason = runs ? decodeBitmapRuns(format, bytes, size, decoded.picture)
                          : decodeBitmapRows(format, bytes, size, decoded.picture);
    return decoded;
}

bool streamsAsRows(const std::uint8_t* head, std::size_t count, const SourceJudgement& judgement) {
    if (count < kFileHeaderSize + 20 || head[0] != 'B' || head[1] != 'M') return false;
    const _bitmapInfoHeader info = decodeInfoHeader(head + kFileHeaderSize);
    const bool windowsHeader = info.size == 40 || info.size == 52 || info.size == 56 || info.size == 108 || info.size == 124;
    if (!windowsHeader || count < kFileHeaderSize + info.size) return false;
    if (!judgement.accepted) return (info.bitCount == 24 || info.bitCount == 32) && info.compression == kBiRgb;
    const bool alphaMask = info.compression == kBiBitfields && info.size >= 56 && readLe32(head + 66) != 0;
    return !alphaMask;
}

}  // namespace bmp565
