// OS/2's Huffman 1D codes, the modified Huffman codes of fax (ITU-T T.4),
// for 1-bit bitmaps. Each row, bottom-up, is runs of palette colours 0 and 1
// in turn, starting with colour 0 (a run of 0 pixels where a row starts with
// colour 1). A run is make-up codes (multiples of 64) and then one
// terminating code (0 to 63). An end-of-line code, eleven zero bits or more
// and a one, may come before any row. Bits are read from each byte's high
// bit down.
#include "decode/bitmap.h"

namespace bmp565 {
namespace {

// One entry of the code tables: a run in pixels and the code that stands for it, its `bits`
// right-aligned in the number. The length has to be kept beside the bits because leading zeros
// count: for colour 0 the value 7 is a run of 2 as four bits, of 10 as five bits and of 1 as six
// bits.
struct RunCode {
    std::uint16_t run;
    std::uint8_t length;
    std::uint16_t bits;
};

// The terminating, make-up and extended make-up codes of each colour, shortest first.
constexpr RunCode kColour0Codes[] = {
    {2, 4, 0b0111}, {3, 4, 0b1000}, {4, 4, 0b1011}, {5, 4, 0b1100}, {6, 4, 0b1110}, {7, 4, 0b1111}, {8, 5, 0b10011},
    {9, 5, 0b10100}, {10, 5, 0b00111}, {11, 5, 0b01000}, {64, 5, 0b11011}, {128, 5, 0b10010}, {1, 6, 0b000111},
    {12, 6, 0b001000}, {13, 6, 0b000011}, {14, 6, 0b110100}, {15, 6, 0b110101}, {16, 6, 0b101010}, {17, 6, 0b101011},
    {192, 6, 0b010111}, {1664, 6, 0b011000}, {18, 7, 0b0100111}, {19, 7, 0b0001100}, {20, 7, 0b0001000},
    {21, 7, 0b0010111}, {22, 7, 0b0000011}, {23, 7, 0b0000100}, {24, 7, 0b0101000}, {25, 7, 0b0101011},
    {26, 7, 0b0010011}, {27, 7, 0b0100100}, {28, 7, 0b0011000}, {256, 7, 0b0110111}, {0, 8, 0b00110101},
    {29, 8, 0b00000010}, {30, 8, 0b00000011}, {31, 8, 0b00011010}, {32, 8, 0b00011011}, {33, 8, 0b00010010},
    {34, 8, 0b00010011}, {35, 8, 0b00010100}, {36, 8, 0b00010101}, {37, 8, 0b00010110}, {38, 8, 0b00010111},
    {39, 8, 0b00101000}, {40, 8, 0b00101001}, {41, 8, 0b00101010}, {42, 8, 0b00101011}, {43, 8, 0b00101100},
    {44, 8, 0b00101101}, {45, 8, 0b00000100}, {46, 8, 0b00000101}, {47, 8, 0b00001010}, {48, 8, 0b00001011},
    {49, 8, 0b01010010}, {50, 8, 0b01010011}, {51, 8, 0b01010100}, {52, 8, 0b01010101}, {53, 8, 0b00100100},
    {54, 8, 0b00100101}, {55, 8, 0b01011000}, {56, 8, 0b01011001}, {57, 8, 0b01011010}, {58, 8, 0b01011011},
    {59, 8, 0b01001010}, {60, 8, 0b01001011}, {61, 8, 0b00110010}, {62, 8, 0b00110011}, {63, 8, 0b00110100},
    {320, 8, 0b00110110}, {384, 8, 0b00110111}, {448, 8, 0b01100100}, {512, 8, 0b01100101}, {576, 8, 0b01101000},
    {640, 8, 0b01100111}, {704, 9, 0b011001100}, {768, 9, 0b011001101}, {832, 9, 0b011010010}, {896, 9, 0b011010011},
    {960, 9, 0b011010100}, {1024, 9, 0b011010101}, {1088, 9, 0b011010110}, {1152, 9, 0b011010111},
    {1216, 9, 0b011011000}, {1280, 9, 0b011011001}, {1344, 9, 0b011011010}, {1408, 9, 0b011011011},
    {1472, 9, 0b010011000}, {1536, 9, 0b010011001}, {1600, 9, 0b010011010}, {1728, 9, 0b010011011},
    {1792, 11, 0b00000001000}, {1856, 11, 0b00000001100}, {1920, 11, 0b00000001101}, {1984, 12, 0b000000010010},
    {2048, 12, 0b000000010011}, {2112, 12, 0b000000010100}, {2176, 12, 0b000000010101}, {2240, 12, 0b000000010110},
    {2304, 12, 0b000000010111}, {2368, 12, 0b000000011100}, {2432, 12, 0b000000011101}, {2496, 12, 0b000000011110},
    {2560, 12, 0b000000011111}
};
// The order by length matters in both tables: nextCode gives up at the first entry longer than the
// bits that are left, so a shorter code placed after a longer one could be missed near the end of
// the data. The entries from 1792 up are the same for both colours.
constexpr RunCode kColour1Codes[] = {
    {2, 2, 0b11}, {3, 2, 0b10}, {1, 3, 0b010}, {4, 3, 0b011}, {5, 4, 0b0011}, {6, 4, 0b0010}, {7, 5, 0b00011},
    {8, 6, 0b000101}, {9, 6, 0b000100}, {10, 7, 0b0000100}, {11, 7, 0b0000101}, {12, 7, 0b0000111},
    {13, 8, 0b00000100}, {14, 8, 0b00000111}, {15, 9, 0b000011000}, {0, 10, 0b0000110111}, {16, 10, 0b0000010111},
    {17, 10, 0b0000011000}, {18, 10, 0b0000001000}, {64, 10, 0b0000001111}, {19, 11, 0b00001100111},
    {20, 11, 0b00001101000}, {21, 11, 0b00001101100}, {22, 11, 0b00000110111}, {23, 11, 0b00000101000},
    {24, 11, 0b00000010111}, {25, 11, 0b00000011000}, {1792, 11, 0b00000001000}, {1856, 11, 0b00000001100},
    {1920, 11, 0b00000001101}, {26, 12, 0b000011001010}, {27, 12, 0b000011001011}, {28, 12, 0b000011001100},
    {29, 12, 0b000011001101}, {30, 12, 0b000001101000}, {31, 12, 0b000001101001}, {32, 12, 0b000001101010},
    {33, 12, 0b000001101011}, {34, 12, 0b000011010010}, {35, 12, 0b000011010011}, {36, 12, 0b000011010100},
    {37, 12, 0b000011010101}, {38, 12, 0b000011010110}, {39, 12, 0b000011010111}, {40, 12, 0b000001101100},
    {41, 12, 0b000001101101}, {42, 12, 0b000011011010}, {43, 12, 0b000011011011}, {44, 12, 0b000001010100},
    {45, 12, 0b000001010101}, {46, 12, 0b000001010110}, {47, 12, 0b000001010111}, {48, 12, 0b000001100100},
    {49, 12, 0b000001100101}, {50, 12, 0b000001010010}, {51, 12, 0b000001010011}, {52, 12, 0b000000100100},
    {53, 12, 0b000000110111}, {54, 12, 0b000000111000}, {55, 12, 0b000000100111}, {56, 12, 0b000000101000},
    {57, 12, 0b000001011000}, {58, 12, 0b000001011001}, {59, 12, 0b000000101011}, {60, 12, 0b000000101100},
    {61, 12, 0b000001011010}, {62, 12, 0b000001100110}, {63, 12, 0b000001100111}, {128, 12, 0b000011001000},
    {192, 12, 0b000011001001}, {256, 12, 0b000001011011}, {320, 12, 0b000000110011}, {384, 12, 0b000000110100},
    {448, 12, 0b000000110101}, {1984, 12, 0b000000010010}, {2048, 12, 0b000000010011}, {2112, 12, 0b000000010100},
    {2176, 12, 0b000000010101}, {2240, 12, 0b000000010110}, {2304, 12, 0b000000010111}, {2368, 12, 0b000000011100},
    {2432, 12, 0b000000011101}, {2496, 12, 0b000000011110}, {2560, 12, 0b000000011111}, {512, 13, 0b0000001101100},
    {576, 13, 0b0000001101101}, {640, 13, 0b0000001001010}, {704, 13, 0b0000001001011}, {768, 13, 0b0000001001100},
    {832, 13, 0b0000001001101}, {896, 13, 0b0000001110010}, {960, 13, 0b0000001110011}, {1024, 13, 0b0000001110100},
    {1088, 13, 0b0000001110101}, {1152, 13, 0b0000001110110}, {1216, 13, 0b0000001110111},
    {1280, 13, 0b0000001010010}, {1344, 13, 0b0000001010011}, {1408, 13, 0b0000001010100},
    {1472, 13, 0b0000001010101}, {1536, 13, 0b0000001011010}, {1600, 13, 0b0000001011011},
    {1664, 13, 0b0000001100100}, {1728, 13, 0b0000001100101}
};

// This and kEndOfLine are negative so that they can't be taken for a run, which is 0 or more;
// readRun refuses both with one test.
constexpr int kNoCode = -1;
const char kCodesCut[] = "its Huffman codes end before its last row";
constexpr int kEndOfLine = -2;

// A position in bits over bytes it does not own, which must outlive it. Looking and moving are
// apart: peek leaves the position where it is, so a code can be tried at several lengths, and skip
// moves it without checking the end.
class BitReader {
public:
    // The size is widened before it is multiplied: 2^29 bytes are already 2^32 bits, too many for
    // a 32-bit size_t.
    BitReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), bits_(8 * std::uint64_t{size}) {}

    // The next `count` bits (up to 16), the first the highest; false where
    // fewer are left.
    bool peek(unsigned count, unsigned& value) const {
        // Written as a sum because skipEndOfLine can leave at_ one past bits_, where bits_ - at_
        // would wrap round to a huge count.
        if (at_ + count > bits_) return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::uint64_t bit = at_ + i;
            // Bit 10, for example, is in byte 1, shifted down by 5.
            value = value << 1 | ((bytes_[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        return true;
    }

    void skip(unsigned count) { at_ += count; }

    // True where no bit is left but zeros, the padding of a last byte.
    bool restIsZero() const {
        for (std::uint64_t bit = at_; bit < bits_; ++bit) {
            if ((bytes_[bit / 8] >> (7 - bit % 8)) & 1u) return false;
        }
        return true;
    }

    // Counted from where the bitmap's codes start, not from the start of the file; it serves the
    // messages.
    std::uint64_t byte() const { return at_ / 8; }

private:
    const std::uint8_t* bytes_;
    std::uint64_t bits_;
    std::uint64_t at_ = 0;
};

// Eleven zeros or more and a one.
bool skipEndOfLine(BitReader& reader) {
    unsigned value = 0;
    // Nothing is consumed unless all eleven bits are zero, so this can be tried before any code.
    // No code in the tables starts with that many zeros, so none is mistaken for an end of line.
    if (!reader.peek(11, value) || value != 0) return false;
    reader.skip(11);
    while (reader.peek(1, value) && value == 0) reader.skip(1);
    // Takes the one that ended the loop. Where the data ended first, the position goes one past
    // the end, and every later peek fails.
    reader.skip(1);
    return true;
}

// The run of the next code of `colour`, kEndOfLine, or kNoCode.
int nextCode(BitReader& reader, unsigned colour) {
    if (skipEndOfLine(reader)) return kEndOfLine;
    const RunCode* codes = colour == 0 ? kColour0Codes : kColour1Codes;
    const std::size_t count = colour == 0 ? sizeof kColour0Codes / sizeof *codes : sizeof kColour1Codes / sizeof *codes;
    // No code is the start of another, so the first match is the only one. With 11011 next for
    // colour 0, its first four bits match no entry of four, and all five give 64.
    for (std::size_t i = 0; i < count; ++i) {
        unsigned value = 0;
        // Later entries are at least as long, so none of them would fit either.
        if (!reader.peek(codes[i].length, value)) return kNoCode;
        if (value != codes[i].bits) continue;
        reader.skip(codes[i].length);
        return codes[i].run;
    }
    return kNoCode;
}

// The pixels of one run of `colour`: make-up codes, then a terminating one.
bool readRun(BitReader& reader, unsigned colour, std::uint64_t& run, std::string& reason) {
    // A run of 100 of colour 0 is 11011 (64) and then 00010101 (36); one of exactly 64 still needs
    // the terminating code for 0. The sum is not held to the row's width here: putRun does that.
    run = 0;
    for (;;) {
        const int code = nextCode(reader, colour);
        // restIsZero is also true where no bit is left at all, so data that stops at a code's
        // start is reported as cut, not as an unknown code.
        if (code == kNoCode && reader.restIsZero()) {
            reason = kCodesCut;
            return false;
        }
        // decodeRow has already taken the end-of-line codes before the row, so one met here lies
        // between two runs or inside one.
        if (code < 0) {
            reason = "its Huffman codes hold no " + std::string(code == kEndOfLine ? "end of line within a row"
                                                                                  : "code that is known") +
                     " at byte " + std::to_string(reader.byte());
            return false;
        }
        run += static_cast<unsigned>(code);
        if (code < 64) return true;
    }
}

std::string putRun(const BitmapFormat& format, Picture& picture, std::uint32_t y, std::uint64_t x, std::uint64_t run,
                   unsigned colour) {
    // Checked before a pixel is written; a run that ends exactly at the width fits.
    if (x + run > format.width) {
        return "its Huffman codes run beyond the end of row " + std::to_string(y) + " from the bottom";
    }
    // A run of 0 reads no palette entry, so it passes even for a colour the palette lacks. Entries
    // are 4 bytes each.
    if (run != 0 && colour >= format.palette.size() / 4) {
        return "its Huffman codes take colour 1 of a palette of 1";
    }
    // `y` counts from the bottom and the picture's rows from the top: of 10 rows, y 0 is row 9.
    // decodeRow calls only with x below the width, so the index stays within the row even for a
    // run of 0. The picture must already be allocated at the format's size.
    std::uint8_t* out = &picture.rgba[4 * (std::size_t{format.height - 1 - y} * format.width + x)];
    for (std::uint64_t i = 0; i < run; ++i, out += 4) {
        for (int c = 0; c < 4; ++c) out[c] = format.palette[4 * colour + c];
    }
    return {};
}

// Rows are not aligned to bytes: each goes on at the bit where the one before it ended.
std::string decodeRow(const BitmapFormat& format, BitReader& reader, std::uint32_t y, Picture& picture) {
    while (skipEndOfLine(reader)) continue;
    std::string reason;
    unsigned colour = 0;
    // The colour changes after every run, one of 0 too. In a row of 8 pixels all of colour 1,
    // 00110101 (0) leaves x at 0 and flips the colour, then 000101 (8) fills the row. As putRun
    // refuses to go past the width, x ends exactly on it.
    for (std::uint64_t x = 0; x < format.width; colour ^= 1u) {
        unsigned probe = 0;
        if (!reader.peek(1, probe)) return kCodesCut;
        std::uint64_t run = 0;
        if (!readRun(reader, colour, run, reason)) return reason;
        reason = putRun(format, picture, y, x, run, colour);
        if (!reason.empty()) return reason;
        x += run;
    }
    return {};
}

}  // namespace

// Returns an empty string when every row is decoded, else the reason. After a failure the rows
// already decoded stay in the picture; after the last row, whatever bytes remain are not looked
// at.
std::string decodeBitmapHuffman(const BitmapFormat& format, const std::uint8_t* bytes, std::size_t size,
                                Picture& picture) {
    // This must come before the subtraction below, which would wrap for an offset beyond the size;
    // it also means the cast of the offset loses nothing.
    if (format.dataOffset >= size) return kCodesCut;
    BitReader reader(bytes + format.dataOffset, size - static_cast<std::size_t>(format.dataOffset));
    for (std::uint32_t y = 0; y < format.height; ++y) {
        const std::string reason = decodeRow(format, reader, y, picture);
        if (!reason.empty()) return reason;
    }
    return {};
}

}  // namespace bmp565
