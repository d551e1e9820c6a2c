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

// The first place from `at` on where a run worth its packet starts, or
// `count` where none does.
template <std::size_t Size>
std::size_t nextRun(const std::uint8_t* values, std::size_t at, std::size_t count) {
    constexpr std::size_t need = worthwhileRun<Size>();
    if (count < need) return count;
    for (const std::size_t last = count - need; at <= last; ++at) {
        if (runStarts<Size>(values, at)) return at;
    }
    return count;
}

// The values from `at` on that equal the one at `at`, at most kLongestRun.
template <std::size_t Size>
std::size_t runLength(const std::uint8_t* values, std::size_t at, std::size_t count) {
    const std::uint32_t first = valueAt<Size>(values, at);
    const std::size_t end = count - at < kLongestRun ? count : at + kLongestRun;
    std::size_t n = at + 1;
    while (n < end && valueAt<Size>(values, n) == first) ++n;
    return n - at;
}

// The values from `first` to `end` as literal packets of at most 128 values,
// the first ones full.
template <std::size_t Size>
std::uint8_t* putLiterals(const std::uint8_t* values, std::size_t first, std::size_t end, std::uint8_t* out) {
    while (first < end) {
        const std::size_t n = end - first < kLongestLiteral ? end - first : kLongestLiteral;
        *out++ = static_cast<std::uint8_t>(n - 1);
        std::memcpy(out, values + first * Size, n * Size);
        out += n * Size;
        first += n;
    }
    return out;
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
