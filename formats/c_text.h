// The one writer of C text, for every format that writes C (c, lvgl, tables
// and coded rows): the items of an array, and where and how an array is
// defined (its linker section, its alignment, PROGMEM, C++'s alignas), each
// placed in a way that every compiler either takes or refuses in words,
// through a choice of the preprocessor among lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/write_buffer.h"

namespace bmp565 {

// The conditions that the lines choose by.
extern const char kC11[];
extern const char kCxx11[];
extern const char kGnuAttributes[];
extern const char kNoGnuAttributes[];
extern const char kAvr[];

// One choice of the preprocessor: its condition (empty for #else) and the
// lines it keeps.
struct Branch {
    std::string condition;
    std::string lines;
};

// The branches as #if, #elif and #else; the lines alone where there is no choice.
std::string chosen(const std::vector<Branch>& branches);

// An #error line that stops the build with `sentence`.
std::string errorLine(const std::string& sentence);

// Lines of a block comment: " * " before each line of `text`, which ends open.
std::string commentLines(const std::string& text);

// The items of a C array: each `itemBytes` bytes (1, 2 or 4) as one number,
// "0x" and two lower-case hex digits a byte, the last byte first (the bytes
// of a little-endian value), then a comma; `perLine` (at most 16) to a
// line, each line indented by four spaces, the last of `total` items ending
// its line.
class HexItems {
public:
    // The items from item `first` on: a text that goes on where another part
    // of the items has been written, or is still to be.
    HexItems(unsigned itemBytes, unsigned perLine, std::uint64_t total, std::uint64_t first = 0)
        : itemBytes_(itemBytes), perLine_(perLine), total_(total), written_(first),
          column_(static_cast<unsigned>(first % perLine)) {}

    // The items of `count` bytes, a whole number of items.
    bool put(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count);

    std::uint64_t total() const { return total_; }

    // The bytes of the text of the first `count` items: where item `count`'s
    // text starts, and for the last one the whole text's size.
    static std::uint64_t textBytes(unsigned itemBytes, unsigned perLine, std::uint64_t count);

private:
    template <unsigned Bytes>
    bool putEach(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count);

    unsigned itemBytes_;
    unsigned perLine_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
    unsigned column_ = 0;
};

// Where and how an array is defined.
struct ArrayPlacement {
    std::string name;          // the array's, for the sentences of #error lines
    std::string section;       // the linker section, or empty
    unsigned align = 1;        // a power of two
    unsigned naturalAlign = 1; // at or below it, the alignment writes nothing
    bool progmem = false;      // PROGMEM on AVR
    bool cxx = false;          // C++ may compile it: its alignas is offered too
};

// The definition's first line, made of what goes before the declaration
// (C++'s alignas), among its specifiers (C11's _Alignas) and after its
// declarator (attributes).
using DefinitionLine =
    std::function<std::string(const std::string& before, const std::string& among, const std::string& after)>;

// The definition's first line as `placement` asks, the first way that the
// compiler takes chosen: a section takes GCC's attributes; an alignment
// C++11's alignas, C11's _Alignas or GCC's aligned attribute; PROGMEM the
// compiler of AVR. Where none is taken, an #error says what it takes.
std::string placedDefinition(const ArrayPlacement& placement, const DefinitionLine& line);

}  // namespace bmp565
