#include "formats/c_text.h"

#include <array>
#include <cstring>

namespace bmp565 {

const char kC11[] = "defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L";
// MSVC gives __cplusplus as 199711L unless told otherwise; _MSVC_LANG tells the truth.
const char kCxx11[] =
    "(defined(__cplusplus) && __cplusplus >= 201103L) || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)";
const char kGnuAttributes[] = "defined(__GNUC__) || defined(__clang__) || defined(__ARMCC_VERSION)";
const char kNoGnuAttributes[] = "!defined(__GNUC__) && !defined(__clang__) && !defined(__ARMCC_VERSION)";
const char kAvr[] = "defined(__AVR__)";

std::string chosen(const std::vector<Branch>& branches) {
    if (branches.size() == 1 && branches[0].condition.empty()) return branches[0].lines;
    std::string text;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::string& condition = branches[i].condition;
        if (i == 0) text += "#if " + condition + "\n";
        else text += condition.empty() ? "#else\n" : "#elif " + condition + "\n";
        text += branches[i].lines;
    }
    return text + "#endif\n";
}

std::string errorLine(const std::string& sentence) { return "#error \"" + sentence + "\"\n"; }

std::string commentLines(const std::string& text) {
    std::string lines = " * ";
    for (const char c : text) lines += c == '\n' ? std::string("\n * ") : std::string(1, c);
    return lines;
}

namespace {

// Two lower-case hex digits for every byte.
constexpr std::array<char, 512> hexPairs() {
    const char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 15];
    }
    return pairs;
}

constexpr std::array<char, 512> kHexPairs = hexPairs();

// The most items of a line.
constexpr std::size_t kLongestLine = 16;

// A line of items of `Bytes` bytes, their digits left as they come: the
// indent, then "0x", the digits' places, a comma and a space for each.
template <unsigned Bytes>
const char* blankLine() {
    static const std::array<char, 4 + kLongestLine * (2 + 2 * Bytes + 2)> line = [] {
        std::array<char, 4 + kLongestLine * (2 + 2 * Bytes + 2)> text{};
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) text[at++] = ' ';
        for (std::size_t n = 0; n < kLongestLine; ++n) {
            text[at++] = '0';
            text[at++] = 'x';
            at += 2 * Bytes;
            text[at++] = ',';
            text[at++] = ' ';
        }
        return text;
    }();
    return line.data();
}

// The longest text of one byte of an item, and what an item adds: an
// indent, "0x", a comma and a space.
constexpr std::size_t kItemText = 4 + 2 + 2;

std::string sectionAttribute(const ArrayPlacement& p) {
    return p.section.empty() ? std::string() : " __attribute__((section(\"" + p.section + "\")))";
}

std::string alignedAttribute(const ArrayPlacement& p) {
    return p.align <= p.naturalAlign ? std::string() : " __attribute__((aligned(" + std::to_string(p.align) + ")))";
}

// The ways to align the array, the first that the compiler takes chosen.
void addAlignedBranches(const ArrayPlacement& p, const DefinitionLine& line, std::vector<Branch>& branches) {
    const std::string n = std::to_string(p.align), section = sectionAttribute(p);
    if (p.cxx) branches.push_back({kCxx11, line("alignas(" + n + ") ", "", section)});
    branches.push_back({kC11, line("", "_Alignas(" + n + ") ", section)});
    // A section has already required a compiler that takes attributes.
    const std::string attributes = alignedAttribute(p) + section;
    if (!p.section.empty()) {
        branches.push_back({"", line("", "", attributes)});
        return;
    }
    branches.push_back({kGnuAttributes, line("", "", attributes)});
    const char* languages = p.cxx ? "C11, C++11, GCC, Clang or Arm's compiler" : "C11, GCC, Clang or Arm's compiler";
    branches.push_back({"", errorLine(p.name + " is to be aligned to " + n + " bytes, which takes " + languages)});
}

// The digits of `count` items at `bytes` into their places in `line`.
template <unsigned Bytes>
void putDigits(char* line, const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t item = 2 + 2 * Bytes + 2;
    char* p = line + 4 + 2;
    for (std::size_t n = 0; n < count; ++n, bytes += Bytes, p += item) {
        for (unsigned i = 0; i < Bytes; ++i) std::memcpy(p + 2 * i, &kHexPairs[2 * bytes[Bytes - 1 - i]], 2);
    }
}

// The same for the lines of a known length, which the compiler unrolls.
template <unsigned Bytes, std::size_t Count>
void putDigits(char* line, const std::uint8_t* bytes) {
    putDigits<Bytes>(line, bytes, Count);
}

}  // namespace

// The items of `count` bytes, `Bytes` bytes each: the size known to the
// compiler, so that the digits of an item are copied without a loop. Where
// a line starts and a whole line of items follows, the line is written at
// once: its indent, "0x", commas and spaces laid down by a copy of a line of
// them, and the digits put in their places.
template <unsigned Bytes>
bool HexItems::putEach(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t item = 2 + 2 * Bytes + 2;
    const std::size_t lineBytes = 4 + perLine_ * item, lineItems = std::size_t{perLine_} * Bytes;
    for (std::size_t at = 0; at < count;) {
        if (column_ == 0 && count - at >= lineItems) {
            if (!out.makeRoom(lineBytes)) return false;
            char* const line = reinterpret_cast<char*>(out.end());
            std::memcpy(line, blankLine<Bytes>(), lineBytes - 1);
            line[lineBytes - 1] = '\n';
            if (perLine_ == 16) putDigits<Bytes, 16>(line, bytes + at);
            else if (perLine_ == 12) putDigits<Bytes, 12>(line, bytes + at);
            else putDigits<Bytes>(line, bytes + at, perLine_);
            at += lineItems;
            written_ += perLine_;
            out.advance(lineBytes);
            continue;
        }
        if (!out.makeRoom(kItemText + 2 * Bytes)) return false;
        char* const start = reinterpret_cast<char*>(out.end());
        char* p = start;
        if (column_ == 0) {
            std::memcpy(p, "    ", 4);
            p += 4;
        }
        *p++ = '0';
        *p++ = 'x';
        for (unsigned i = Bytes; i-- > 0; p += 2) std::memcpy(p, &kHexPairs[2 * bytes[at + i]], 2);
        *p++ = ',';
        ++written_;
        column_ = column_ + 1 == perLine_ ? 0 : column_ + 1;
        *p++ = column_ == 0 || written_ == total_ ? '\n' : ' ';
        out.advance(static_cast<std::size_t>(p - start));
        at += Bytes;
    }
    return true;
}

bool HexItems::put(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) {
    switch (itemBytes_) {
    case 4: return putEach<4>(out, bytes, count);
    case 2: return putEach<2>(out, bytes, count);
    default: return putEach<1>(out, bytes, count);
    }
}

// Each item "0x", its digits, a comma and a space or the line's end; each
// line indented by four spaces.
std::uint64_t HexItems::textBytes(unsigned itemBytes, unsigned perLine, std::uint64_t count) {
    const std::uint64_t item = 2 + 2 * itemBytes + 2, line = 4 + perLine * item, rest = count % perLine;
    return count / perLine * line + (rest == 0 ? 0 : 4 + rest * item);
}

std::string placedDefinition(const ArrayPlacement& p, const DefinitionLine& line) {
    std::vector<Branch> branches;
    if (!p.section.empty()) {
        branches.push_back({kNoGnuAttributes, errorLine(p.name + " is to go into the linker section " + p.section +
                                                        ", which takes GCC, Clang or Arm's compiler")});
    }
    // Every compiler for AVR takes GCC's attributes, PROGMEM among them.
    if (p.progmem) branches.push_back({kAvr, line("", "", alignedAttribute(p) + " PROGMEM")});
    if (p.align > p.naturalAlign) addAlignedBranches(p, line, branches);
    else branches.push_back({"", line("", "", sectionAttribute(p))});
    return chosen(branches);
}

}  // namespace bmp565
