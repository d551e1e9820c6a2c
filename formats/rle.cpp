#include "formats/rle.h"

#include <cstring>

namespace bmp565 {
namespace {

// A value of `Size` bytes as a number, so that two compare in one step.
template <std::size_t Size>
std::uint32_t valueAt(const std::uint8_t* values, std::size_t at) {
    const std::uint8_t* p = values + at * Size;
    if (Size == 1) return p[0];
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    return Size == 2 ? low : low | std::uint32_t{p[2]} << 16;
}

// The shortest run that codes in fewer bytes than its values plus the
// control byte of the literals that it may split: 1 + size + 1 <= n * size.
template <std::size_t Size>
constexpr std::size_t worthwhileRun() {
    return Size >= 2 ? kShortestRun : 3;
}

// Whether a run worth its packet starts at `at`; `at` + worthwhileRun() <= count.
template <std::size_t Size>
bool runStarts(const std::uint8_t* values, std::size_t at) {
    const std::uint32_t first = valueAt<Size>(values, at);
    if (valueAt<Size>(values, at + 1) != first) return false;
    return worthwhileRun<Size>() == 2 || valueAt<Size>(values, at + 2) == first;
}

std::uint64_t word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The highest bit of each lane of `Size` bytes of `x` that is 0: where
// subtracting 1 borrows from a lane. A lane above a 0 may show as well,
// from that lane's borrow; the lanes below the first 0 never do, so that the
// lowest bit set is the first 0.
template <std::size_t Size>
std::uint64_t zeroLanes(std::uint64_t x) {
    constexpr std::uint64_t ones = Size == 1 ? 0x0101010101010101u : 0x0001000100010001u;
    constexpr std::uint64_t highs = ones << (8 * Size - 1);
    return (x - ones) & ~x & highs;
}

// Where a run worth its packet may start among the values from `at` that a
// word holds (4 of 2 bytes, 8 of 1 byte): a lane's highest bit for each value
// that equals its neighbour (and, of 1 byte, the next one too).
template <std::size_t Size>
std::uint64_t runLanes(const std::uint8_t* values, std::size_t at) {
    const std::uint8_t* p = values + at * Size;
    const std::uint64_t next = word(p) ^ word(p + Size);
    return zeroLanes<Size>(Size == 2 ? next : next | (word(p + 1) ^ word(p + 2)));
}

// Words hold their first byte lowest: GCC and Clang say so, and every
// Windows processor does. Elsewhere the values are read one by one.
#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_WIN32)
constexpr bool kLittleEndianWords = true;
#else
constexpr bool kLittleEndianWords = false;
#endif

// The first lane of a word's lanes that is set.
template <std::size_t Size>
std::size_t firstLane(std::uint64_t lanes) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<std::size_t>(__builtin_ctzll(lanes)) / (8 * Size);
#else
    std::size_t lane = 0;
    while ((lanes >> (8 * Size * lane + 8 * Size - 1) & 1) == 0) ++lane;
    return lane;
#endif
}

// The first place from `at` on where a run worth its packet starts, or
// `count` where none does: a word of values at a time while the values and
// their neighbours fill one (values of 1 or 2 bytes, where words hold their
// first byte lowest), then value by value.
template <std::size_t Size>
std::size_t nextRun(const std::uint8_t* values, std::size_t at, std::size_t count) {
    constexpr std::size_t need = worthwhileRun<Size>(), perWord = 8 / Size;
    if (count < need) return count;
    if constexpr (Size != 3 && kLittleEndianWords) {
        for (; at + perWord + need - 1 <= count; at += perWord) {
            const std::uint64_t lanes = runLanes<Size>(values, at);
            if (lanes != 0) return at + firstLane<Size>(lanes);
        }
    }
    for (const std::size_t last = count - need; at <= last; ++at) {
        if (runStarts<Size>(values, at)) return at;
    }
    return count;
}

// The highest bit of each lane of `Size` bytes of `x` that is not 0.
template <std::size_t Size>
std::uint64_t nonZeroLanes(std::uint64_t x) {
    constexpr std::uint64_t ones = Size == 1 ? 0x0101010101010101u : 0x0001000100010001u;
    constexpr std::uint64_t highs = ones << (8 * Size - 1);
    return (((x & ~highs) + (highs - ones)) | x) & highs;
}

// The values from `at` on that equal the one at `at`, at most kLongestRun: a
// word of them at a time, as nextRun reads them, then value by value.
template <std::size_t Size>
std::size_t runLength(const std::uint8_t* values, std::size_t at, std::size_t count) {
    const std::uint32_t first = valueAt<Size>(values, at);
    const std::size_t end = count - at < kLongestRun ? count : at + kLongestRun;
    std::size_t n = at + 1;
    if constexpr (Size != 3 && kLittleEndianWords) {
        constexpr std::size_t perWord = 8 / Size;
        const std::uint64_t same = first * (Size == 1 ? 0x0101010101010101u : 0x0001000100010001u);
        for (; n + perWord <= end; n += perWord) {
            const std::uint64_t differ = nonZeroLanes<Size>(word(values + n * Size) ^ same);
            if (differ != 0) return n + firstLane<Size>(differ) - at;
        }
    }
    while (n < end && valueAt<Size>(values, n) == first) ++n;
    return n - at;
}

// The values from `first` to `end` as literal packets of at most 128 values,
// the first ones full; none where `first` is `end`, without a branch on it
// for the commonest case, a packet or none.
template <std::size_t Size>
std::uint8_t* putLiterals(const std::uint8_t* values, std::size_t first, std::size_t end, std::uint8_t* out) {
    for (; end - first > kLongestLiteral; first += kLongestLiteral) {
        *out++ = static_cast<std::uint8_t>(kLongestLiteral - 1);
        std::memcpy(out, values + first * Size, kLongestLiteral * Size);
        out += kLongestLiteral * Size;
    }
    const std::size_t n = end - first;
    *out = static_cast<std::uint8_t>(n - 1);
    std::memcpy(out + 1, values + first * Size, n * Size);
    return out + (n == 0 ? 0 : 1 + n * Size);
}

// A run of `length` values equal to the one at `at`.
template <std::size_t Size>
std::uint8_t* putRun(const std::uint8_t* values, std::size_t at, std::size_t length, std::uint8_t* out) {
    *out++ = static_cast<std::uint8_t>(kFirstRunControl + length - kShortestRun);
    std::memcpy(out, values + at * Size, Size);
    return out + Size;
}

// Literals up to the next run worth its packet, then that run, until the row ends.
template <std::size_t Size>
std::size_t codeRow(const std::uint8_t* values, std::size_t count, std::uint8_t* coded) {
    std::uint8_t* out = coded;
    std::size_t at = 0;
    while (at < count) {
        const std::size_t run = nextRun<Size>(values, at, count);
        out = putLiterals<Size>(values, at, run, out);
        if (run == count) break;
        const std::size_t length = runLength<Size>(values, run, count);
        out = putRun<Size>(values, run, length, out);
        at = run + length;
    }
    return static_cast<std::size_t>(out - coded);
}

}  // namespace

std::size_t rleCodeRow(const std::uint8_t* values, std::size_t count, std::size_t size, std::uint8_t* coded) {
    if (size == 2) return codeRow<2>(values, count, coded);
    if (size == 3) return codeRow<3>(values, count, coded);
    return codeRow<1>(values, count, coded);
}

std::size_t rleRowBound(std::size_t count, std::size_t size) {
    return count * size + (count + kLongestLiteral - 1) / kLongestLiteral;
}

}  // namespace bmp565
