#include "bitmap/bitmap.h"
#include "decode/bitmap.h"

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

std::string indexedRow(const BitmapFormat& format, const std::uint8_t* row, std::uint32_t y, std::uint8_t* out) {
    const std::size_t colours = format.palette.size() / 4;
    for (std::uint32_t x = 0; x < format.width; ++x, out += 4) {
        const unsigned index = indexAt(row, x, format.bitCount);
        if (index >= colours) return paletteIndexReason(x, y, index, colours);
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
// from the bottom row up. A run may end within the padding of its row, the
// pixels that the row's bytes would hold uncoded, as ImageMagick's RLE8
// rows of a width that is no multiple of four do; what lies past the width
// is dropped.
class RunCursor {
public:
    RunCursor(const BitmapFormat& format, Picture& picture)
        : format_(format), picture_(picture),
          paddedWidth_((std::uint64_t{format.width} * format.bitCount + 31) / 32 * 32 / format.bitCount) {}

    // Gives pixel `index` of the palette to the next place; false where no
    // place is left in the row, or the index is beyond the palette where it
    // is not dropped.
    bool put(unsigned index) {
        const std::size_t colours = format_.palette.size() / 4;
        if (index < colours) return putColour(&format_.palette[4 * std::size_t{index}]);
        if (!withinRow()) return false;
        return x_ >= format_.width ? advance() : fail(paletteIndexReason(x_, format_.height - 1 - y_, index, colours));
    }

    // Gives the colour of four bytes (red, green, blue, alpha) to the next place.
    bool putColour(const std::uint8_t* colour) {
        if (!withinRow()) return false;
        if (x_ < format_.width) {
            std::uint8_t* out = &picture_.rgba[4 * (std::size_t{format_.height - 1 - y_} * format_.width + x_)];
            for (int i = 0; i < 4; ++i) out[i] = colour[i];
        }
        return advance();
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
    bool withinRow() {
        if (y_ >= format_.height) return fail("its run-length codes go beyond its last row");
        if (x_ >= paddedWidth_) return fail("its run-length codes go beyond the end of row " + number(y_) + " from the bottom");
        return true;
    }

    bool advance() {
        ++x_;
        return true;
    }

    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    const BitmapFormat& format_;
    Picture& picture_;
    std::uint64_t paddedWidth_;
    std::uint64_t x_ = 0;
    std::uint64_t y_ = 0;
    std::string reason_;
};

// Pixel `i` of the pixels that start at `codes`: an index at 8 bits, one of
// the two in each byte at 4 (the high one first), blue, green, red at 24.
bool putCoded(RunCursor& cursor, const std::uint8_t* codes, unsigned i, unsigned bits) {
    if (bits == 24) {
        const std::uint8_t* pixel = codes + 3 * std::size_t{i};
        const std::uint8_t colour[4] = {pixel[2], pixel[1], pixel[0], 255};
        return cursor.putColour(colour);
    }
    if (bits == 8) return cursor.put(codes[i]);
    const std::uint8_t byte = codes[i / 2];
    return cursor.put(i % 2 == 0 ? byte >> 4 : byte & 15u);
}

// A run of `count` pixels of the one value at `value`: at 4 bits its two
// indices alternate.
bool putRun(RunCursor& cursor, unsigned count, const std::uint8_t* value, unsigned bits) {
    for (unsigned i = 0; i < count; ++i) {
        if (!putCoded(cursor, value, bits == 4 ? i % 2 : 0, bits)) return false;
    }
    return true;
}

bool putAbsolute(RunCursor& cursor, const std::uint8_t* codes, unsigned count, unsigned bits) {
    for (unsigned i = 0; i < count; ++i) {
        if (!putCoded(cursor, codes, i, bits)) return false;
    }
    return true;
}

// The bytes of an absolute run of `count` pixels, padded to two.
std::size_t absoluteBytes(unsigned count, unsigned bits) {
    const std::size_t bytes = (std::size_t{count} * bits + 7) / 8;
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

// Each code starts with two bytes. A count and a value are a run: the value
// is one byte (an index, or two at 4 bits) or, at 24 bits, three (blue,
// green, red). 0 and 0 end a row, 0 and 1 the picture, 0 and 2 move right
// and up by the two bytes after them; 0 and n (3 or more) are n pixels as
// they are, padded to two bytes.
std::string decodeBitmapRuns(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size, Picture& picture) {
    RunCursor cursor(format, picture);
    const unsigned bits = format.bitCount;
    const std::size_t runBytes = bits == 24 ? 4 : 2;
    for (std::size_t at = format.dataOffset;;) {
        if (at + 2 > size) return cursor.finished() ? std::string() : kRunsCut;
        const std::uint8_t first = bytes[at], second = bytes[at + 1];
        const std::size_t length = first != 0 ? runBytes : second == 2 ? 4 : second > 2 ? 2 + absoluteBytes(second, bits) : 2;
        if (at + length > size) return kRunsCut;
        bool ok = true;
        if (first != 0) {
            ok = putRun(cursor, first, bytes + at + 1, bits);
        } else if (second == 0) {
            cursor.endLine();
        } else if (second == 1) {
            return {};
        } else {
            ok = second == 2 ? cursor.move(bytes[at + 2], bytes[at + 3]) : putAbsolute(cursor, bytes + at + 2, second, bits);
        }
        if (!ok) return cursor.reason();
        at += length;
    }
}

namespace {

// A whole PNG or JPEG picture as the pixel data, of the header's size.
Decoded decodePayload(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size) {
    const bool png = format.coding == PixelCoding::png;
    const char* kind = png ? "PNG" : "JPEG";
    Decoded decoded;
    if (format.dataOffset >= size) {
        decoded.reason = std::string("it holds no ") + kind + " picture after its headers";
        return decoded;
    }
    const std::size_t held = size - static_cast<std::size_t>(format.dataOffset);
    const std::size_t length = format.dataSize != 0 ? static_cast<std::size_t>(format.dataSize) : held;
    const std::uint8_t* payload = bytes + format.dataOffset;
    decoded = png ? decodePng(payload, length) : decodeJpeg(payload, length);
    const Picture& picture = decoded.picture;
    if (decoded.ok() && (picture.width != format.width || picture.height != format.height)) {
        decoded.reason = std::string("its ") + kind + " picture is " + number(picture.width) + " x " +
                         number(picture.height) + " pixels, but its header gives " + number(format.width) + " x " +
                         number(format.height);
    }
    decoded.picture.xPelsPerMeter = format.xPelsPerMeter;
    decoded.picture.yPelsPerMeter = format.yPelsPerMeter;
    // The bitmap's header gives the picture as stored: a bitmap has no Exif
    // orientation, whatever its payload says.
    decoded.picture.exifOrientation = 1;
    return decoded;
}

}  // namespace

Decoded decodeBitmap(const std::uint8_t* bytes, std::size_t size) {
    const BitmapFormatJudgement judgement = readBitmapFormat(bytes, size);
    Decoded decoded;
    decoded.reason = judgement.reason;
    if (!decoded.ok()) return decoded;
    const BitmapFormat& format = judgement.format;
    if (format.coding == PixelCoding::png || format.coding == PixelCoding::jpeg) return decodePayload(format, bytes, size);
    if (!allocatePicture(decoded.picture, format.width, format.height, decoded.reason)) return decoded;
    decoded.picture.xPelsPerMeter = format.xPelsPerMeter;
    decoded.picture.yPelsPerMeter = format.yPelsPerMeter;
    decoded.picture.palette = format.palette;
    // Every pixel is written, and only masks hold an alpha; run-length codes
    // may skip pixels, which stay transparent.
    decoded.picture.opaque = format.coding != PixelCoding::runs && format.alpha.bits == 0;
    if (format.coding == PixelCoding::runs) {
        decoded.reason = decodeBitmapRuns(format, bytes, size, decoded.picture);
    } else if (format.coding == PixelCoding::huffman) {
        decoded.reason = decodeBitmapHuffman(format, bytes, size, decoded.picture);
    } else {
        decoded.reason = decodeBitmapRows(format, bytes, size, decoded.picture);
    }
    return decoded;
}

}  // namespace bmp565
