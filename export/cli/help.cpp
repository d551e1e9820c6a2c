#include "export/cli/help.h"

#include "export/cli/flags.h"

namespace bmp565 {
namespace {

const char kAbout[] =
    "Writes the pixels of SOURCE, a PNG, JPEG, GIF, WebP or BMP file (- for standard\n"
    "input; an animation's first frame), as RGB565 values for a display:\n"
    "((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3), or in the colour format that\n"
    "--color-format names.\n"
    "OUTPUT is a file, or - or nothing for standard output. With more than one\n"
    "SOURCE, OUTPUT (the last operand) holds them all with a table of them.\n";

const char kExitStatus[] =
    "Exit status: 0 when OUTPUT is written; 1 when SOURCE is refused or cannot be\n"
    "read, or OUTPUT cannot be written; 2 on wrong arguments.\n";

// The column where each option's text starts.
constexpr std::size_t kTextColumn = 30;

const Category kCategories[] = {Category::format, Category::values,      Category::steps,
                                Category::arrays, Category::collections, Category::program};

// "--rows=top-down|bottom-up", and "-h, --help"; the long names of the
// program's requests line up after the short ones.
std::string optionColumn(const OptionDef& def) {
    std::string column = "  ";
    if (def.shortName != 0) column += std::string("-") + def.shortName + ", ";
    else if (def.request) column += "    ";
    column += "--" + def.name;
    if (def.value.takesValue) column += "=" + def.value.shown;
    return column;
}

// The option's column, then its text from kTextColumn on, on the next line
// where the column is too wide for it.
std::string optionLines(const OptionDef& def) {
    std::string column = optionColumn(def);
    column += column.size() + 2 <= kTextColumn ? std::string(kTextColumn - column.size(), ' ')
                                               : "\n" + std::string(kTextColumn, ' ');
    std::string lines = column;
    for (const char c : def.help) {
        lines += c;
        if (c == '\n') lines += std::string(kTextColumn, ' ');
    }
    return lines + "\n";
}

}  // namespace

const char kExportUsage[] =
    "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
    "  or:  bmp565-export [OPTION]... SOURCE... OUTPUT\n";

std::string exportHelp() {
    std::string help = std::string(kExportUsage) + kAbout + "\n";
    for (const Category category : kCategories) {
        for (const OptionDef& def : optionTable()) {
            if (def.category == category) help += optionLines(def);
        }
    }
    return help + "\n" + kExitStatus;
}

}  // namespace bmp565
