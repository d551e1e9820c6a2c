#include "formats/rle.h"

namespace bmp565 {
namespace {

// A loop the compiler unrolls for the few bytes of a value, where memcmp
// would be a call for every one.
bool sameValue(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// How many values from `at` on equal the one at `at`, at most kLongestRun.
std::size_t runLength(const std::uint8_t* values, std::size_t at, std::size_t count, std::size_t size) {
    const std::uint8_t* first = values + at * size;
    std::size_t length = 1;
    while (at + length < count && length < kLongestRun && sameValue(first, values + (at + length) * size, size)) {
        ++length;
    }
    return length;
}

// The shortest run that codes in fewer bytes than its values plus the
// control byte of the literals that it may split: 1 + size + 1 <= n * size.
std::size_t shortestWorthwhileRun(std::size_t size) { return size >= 2 ? kShortestRun : 3; }

void putLiterals(const std::uint8_t* first, std::size_t count, std::size_t size, std::vector<std::uint8_t>& coded) {
    if (count == 0) return;
    coded.push_back(static_cast<std::uint8_t>(count - 1));
    coded.insert(coded.end(), first, first + count * size);
}

void putRun(const std::uint8_t* value, std::size_t length, std::size_t size, std::vector<std::uint8_t>& coded) {
    coded.push_back(static_cast<std::uint8_t>(kFirstRunControl + length - kShortestRun));
    coded.insert(coded.end(), value, value + size);
}

}  // namespace

void rleCodeRow(const std::uint8_t* values, std::size_t count, std::size_t size, std::vector<std::uint8_t>& coded) {
    const std::size_t worthwhile = shortestWorthwhileRun(size);
    std::size_t literalStart = 0, at = 0;
    while (at < count) {
        const std::size_t run = runLength(values, at, count, size);
        if (run >= worthwhile) {
            putLiterals(values + literalStart * size, at - literalStart, size, coded);
            putRun(values + at * size, run, size, coded);
            at += run;
            literalStart = at;
            continue;
        }
        ++at;
        if (at - literalStart == kLongestLiteral) {
            putLiterals(values + literalStart * size, kLongestLiteral, size, coded);
            literalStart = at;
        }
    }
    putLiterals(values + literalStart * size, at - literalStart, size, coded);
}

std::size_t rleRowBound(std::size_t count, std::size_t size) {
    return count * size + (count + kLongestLiteral - 1) / kLongestLiteral;
}

}  // namespace bmp565
