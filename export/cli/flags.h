// bmp565-export's command line: one table of its options (export/cli/defs.cpp),
// from which the parser, --help, the usage errors, the refused combinations
// and the CMake function's keywords and checks (cmake/bmp565EmbedOptions.cmake)
// all come. An option is one entry there: its name, what value it takes, its
// default, the outputs it applies to, its --help text, its CMake keyword and
// what it sets; the combinations that make no sense are rules beside it.
//
// What the user said (export/cli/low_args.h: the raw values given, and which
// options were given where) is kept apart from what follows from it
// (export/cli/high_args.h: the format that OUTPUT's extension gives, the LVGL
// version folded into the format, the defaults), which is the Arguments that
// the export takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export.h"

namespace bmp565 {

// Every option, in the order of the table. A new option goes at the end:
// an ambiguous prefix lists the options it starts in this order.
enum class OptionId : std::size_t {
    format, byteOrder, rows, name, align, section, progmem, linkage, lvgl, table, compress, help, version,
    rotate, flip, background, alpha, quantize, orientation, crop, resize, fit, fill, filter, resizeSpace, alphaBleed,
    premultiply, tiles, rowIndex, colorFormat, channelOrder, bitOrder, monoLayout, invert, threshold, chromaKey,
    alphaFrom,
    count
};
constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::count);

// The groups of --help, in its order; within a group the options come in
// the table's order.
enum class Category { format, values, steps, arrays, collections, program };

// The outputs that an option applies to, or that a rule refuses: each format
// as one picture and as a table of them, one bit each.
using Outputs = std::uint16_t;
constexpr Outputs single(ExportFormat format) { return Outputs(1u << (2 * static_cast<unsigned>(format))); }
constexpr Outputs tables(ExportFormat format) { return Outputs(single(format) << 1); }
constexpr Outputs both(ExportFormat format) { return Outputs(single(format) | tables(format)); }
constexpr Outputs kLvglOutputs = both(ExportFormat::lvgl9) | both(ExportFormat::lvgl8);
constexpr Outputs kArrayOutputs = both(ExportFormat::c) | kLvglOutputs;
constexpr Outputs kEveryOutput = kArrayOutputs | both(ExportFormat::raw) | both(ExportFormat::bmp);
constexpr Outputs kTableOutputs = tables(ExportFormat::c) | tables(ExportFormat::raw) | tables(ExportFormat::bmp) |
                                  tables(ExportFormat::lvgl9) | tables(ExportFormat::lvgl8);
constexpr Outputs outputOf(ExportFormat format, bool table) { return table ? tables(format) : single(format); }

// What an option takes after its name. A value is checked as it is parsed:
// "--align takes a power of two from 1 to 4096, not '3'".
struct ValueKind {
    bool takesValue = false;
    std::string shown;                 // after '=' in --help: "N", or the choices "9|8"
    std::vector<std::string> choices;  // where only these words are taken
    std::string takes;                 // what the error says it takes
    std::function<bool(const std::string&)> accepts;
    // The same check as a regular expression that CMake matches a keyword's
    // value with (CMake's expressions have no repetition counts).
    std::string pattern;
};

// A keyword of the CMake functions that gives the option: bmp565_embed_images()
// takes it where the option applies to a c or lvgl output, bmp565_embed_blob()
// where it applies to a raw table (cmake_keywords.cpp).
struct Keyword {
    std::string name;                  // empty: the function has none
    std::vector<std::string> choices;  // of the option's choices, those the function takes; empty: all
    std::string defaultValue;          // where the function's own default differs from the program's
};

struct OptionDef {
    OptionId id;
    std::string name;  // the long name, without "--"
    Category category;
    char shortName = 0;
    ValueKind value;
    // The value taken where the option is not given; empty where none is,
    // or where it follows from the other arguments (high_args.cpp).
    std::string defaultValue;
    Outputs outputs = kEveryOutput;
    std::string help;  // --help's text, its lines as they are shown
    Keyword keyword;
    // Help and version: parsing stops there, and this is asked for instead.
    std::optional<Request> request;
    // What a value (checked) sets; none for the options whose effect
    // follows from the other arguments (the format, the LVGL version).
    std::function<void(Arguments&, const std::string&)> set;
};

// One fact that a rule asks of the command line: the option given, or its
// value (as given, or its default) one of `values`.
struct Condition {
    OptionId option;
    std::vector<std::string> values;  // empty: given at all
};

// A combination refused: every condition holds and the output is one of
// `outputs`. A rule that only code can judge (a value that only a check of
// the whole name can refuse) has `judge` instead, which returns the error.
struct Rule {
    std::vector<Condition> when;
    Outputs outputs = kEveryOutput;
    std::string message;
    std::function<std::string(const Arguments&)> judge;
};

// Rules judged as one: of those broken, the one whose first option comes
// first on the command line is the error. Stages are judged in order.
using Stage = std::vector<Rule>;

const std::vector<OptionDef>& optionTable();
const OptionDef& optionDef(OptionId id);
const std::vector<Stage>& refusedCombinations();

// The words of a list: "a", "a or b", "a, b or c" (`last` "and": "a and b").
std::string listedWords(const std::vector<std::string>& words, const char* last);

// "the c and lvgl formats and raw tables": the formats whose every output is
// among `outputs`, then those whose tables alone are.
std::string formatWords(Outputs outputs);

// Why `value` is not one that `option` takes.
std::string badValue(const OptionDef& option, const std::string& value);

}  // namespace bmp565
