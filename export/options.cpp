#include <vector>

#include "export/export.h"
#include "export/step_options.h"
#include "platform/files.h"
#include "platform/options.h"

namespace bmp565 {

const char kExportUsage[] =
    "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
    "  or:  bmp565-export [OPTION]... SOURCE... OUTPUT\n";

const char kExportHelp[] =
    "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
    "  or:  bmp565-export [OPTION]... SOURCE... OUTPUT\n"
    "Writes the pixels of SOURCE, a PNG, JPEG, GIF, WebP or BMP file (- for standard\n"
    "input; an animation's first frame), as RGB565 values for a display:\n"
    "((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3).\n"
    "OUTPUT is a file, or - or nothing for standard output. With more than one\n"
    "SOURCE, OUTPUT (the last operand) holds them all with a table of them.\n"
    "\n"
    "  --format=c|raw|bmp|lvgl     a C header, the bare values, a 16-bit bitmap, or\n"
    "                              a C file defining an LVGL image descriptor IDENT;\n"
    "                              by default .bmp gives bmp, .bin and .raw give raw,\n"
    "                              anything else and standard output give c\n"
    "  --lvgl=9|8                  lvgl: the LVGL version, 9 (default) or 8\n"
    "  --byte-order=little|big     little (default), or each value's bytes swapped\n"
    "                              (high byte first in memory, as SPI displays take it)\n"
    "  --rows=top-down|bottom-up   the order of the rows (default top-down)\n"
    "  --rotate=90|180|270         the picture turned clockwise\n"
    "  --flip=horizontal|vertical  the picture mirrored, after --rotate\n"
    "  --background=RRGGBB         every pixel blended onto this colour by its alpha\n"
    "  --alpha=plane|interleaved   c, raw, lvgl: the alpha too, one byte a pixel after\n"
    "                              all the values, or after each value\n"
    "  --quantize=truncate|round|ordered|diffusion\n"
    "                              how 8-bit channels become 5 and 6 bits: bmp565's\n"
    "                              truncation (default), the nearest level, a Bayer\n"
    "                              matrix, or Floyd-Steinberg error diffusion\n"
    "  --name=IDENT                c, lvgl: the array's or the descriptor's name\n"
    "                              (default from OUTPUT's name, or SOURCE's when\n"
    "                              writing to standard output)\n"
    "  --align=N                   c, lvgl: the array aligned to N bytes, a power of\n"
    "                              two from 1 to 4096 (for c, 2 and less change\n"
    "                              nothing); raw tables: each picture aligned to N\n"
    "                              bytes of the blob (default 4)\n"
    "  --section=NAME              c, lvgl: the array in the linker section NAME\n"
    "  --progmem                   c: the array PROGMEM on AVR, in flash\n"
    "  --linkage=static|extern     c: static (default) defines the array in every\n"
    "                              file that includes the header; extern declares it\n"
    "                              there and defines it in the one file that defines\n"
    "                              IDENT_IMPLEMENTATION (upper case) before including it\n"
    "  --table                     c, raw, lvgl: the form of many pictures, with a\n"
    "                              table of them, for one SOURCE too\n"
    "  --compress=rle              c, raw: each row's values run-length coded\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "Exit status: 0 when OUTPUT is written; 1 when SOURCE is refused or cannot be\n"
    "read, or OUTPUT cannot be written; 2 on wrong arguments.\n";

namespace {

enum Option {
    kFormat, kByteOrder, kRows, kName, kAlign, kSection, kProgmem, kLinkage, kLvgl, kTable, kCompress, kHelp, kVersion,
    kRotate, kFlip, kBackground, kAlpha, kQuantize
};

const std::vector<CommandOption> kOptions = {
    {"format", 0, kFormat, true, false},     {"byte-order", 0, kByteOrder, true, false},
    {"rows", 0, kRows, true, false},         {"name", 0, kName, true, false},
    {"align", 0, kAlign, true, false},       {"section", 0, kSection, true, false},
    {"progmem", 0, kProgmem, false, false},  {"linkage", 0, kLinkage, true, false},
    {"lvgl", 0, kLvgl, true, false},         {"table", 0, kTable, false, false},
    {"compress", 0, kCompress, true, false},
    {"help", 'h', kHelp, false, true},       {"version", 0, kVersion, false, true},
    {"rotate", 0, kRotate, true, false},     {"flip", 0, kFlip, true, false},
    {"background", 0, kBackground, true, false}, {"alpha", 0, kAlpha, true, false},
    {"quantize", 0, kQuantize, true, false},
};

Arguments usageError(std::string error) {
    Arguments args;
    args.error = std::move(error);
    return args;
}

std::string badValue(const char* option, const char* taken, const std::string& value) {
    return std::string("--") + option + " takes " + taken + ", not '" + value + "'";
}

// A power of two from 1 to kLargestAlignment, in decimal digits; 0 for anything else.
unsigned alignmentValue(const std::string& value) {
    unsigned n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || n > kLargestAlignment) return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    const bool powerOfTwo = n != 0 && (n & (n - 1)) == 0;
    return powerOfTwo && n <= kLargestAlignment ? n : 0;
}

const char* optionName(int option) {
    for (const CommandOption& known : kOptions) {
        if (known.id == option) return known.name;
    }
    return "";
}

// Sets an option of the c format alone; the error in words, or nothing.
std::string setCOption(ExportOptions& o, int option, const std::string& value) {
    switch (option) {
    case kName: o.name = value; return {};
    case kAlign:
        o.align = alignmentValue(value);
        return o.align ? std::string() : badValue("align", "a power of two from 1 to 4096", value);
    case kSection:
        o.section = value;
        if (isSectionName(value)) return {};
        return badValue("section", "a name of letters, digits, dots, underscores, dollar signs, dashes and commas",
                        value);
    case kProgmem: o.progmem = true; return {};
    default:
        if (value != "static" && value != "extern") return badValue("linkage", "static or extern", value);
        o.linkage = value == "static" ? Linkage::internal : Linkage::external;
        return {};
    }
}

// Sets one option's value; the error in words, or nothing.
std::string setOption(Arguments& args, int option, const std::string& value, bool& formatGiven) {
    ExportOptions& o = args.options;
    switch (option) {
    case kFormat:
        formatGiven = true;
        if (value == "c") o.format = ExportFormat::c;
        else if (value == "raw") o.format = ExportFormat::raw;
        else if (value == "bmp") o.format = ExportFormat::bmp;
        else if (value == "lvgl") o.format = ExportFormat::lvgl9;
        else return badValue("format", "c, raw, bmp or lvgl", value);
        return {};
    case kLvgl:
        if (value != "9" && value != "8") return badValue("lvgl", "9 or 8", value);
        args.lvglVersion = value == "9" ? 9 : 8;
        return {};
    case kByteOrder:
        if (value != "little" && value != "big") return badValue("byte-order", "little or big", value);
        o.byteOrder = value == "little" ? ByteOrder::little : ByteOrder::big;
        return {};
    case kTable: args.table = true; return {};
    case kCompress:
        if (value != "rle") return badValue("compress", "rle", value);
        o.compression = Compression::rle;
        return {};
    case kRows:
        if (value != "top-down" && value != "bottom-up") return badValue("rows", "top-down or bottom-up", value);
        o.rows = value == "top-down" ? RowOrder::topDown : RowOrder::bottomUp;
        return {};
    case kRotate:
    case kFlip:
    case kBackground:
    case kAlpha:
    case kQuantize: return setStepOption(o, optionName(option), value);
    default:
        args.nameGiven = args.nameGiven || option == kName;
        args.linkageGiven = args.linkageGiven || option == kLinkage;
        args.alignGiven = args.alignGiven || option == kAlign;
        if (args.cOnlyOption.empty()) args.cOnlyOption = optionName(option);
        // A raw table takes --align too.
        if (args.notForTables.empty() && option != kAlign) args.notForTables = optionName(option);
        return setCOption(o, option, value);
    }
}

std::string nameError(const std::string& name) {
    const std::string quoted = "--name: '" + name + "' ";
    switch (identifierProblem(name)) {
    case NameProblem::notIdentifier: return quoted + "is no C identifier";
    case NameProblem::keyword: return quoted + "is a C or C++ keyword";
    case NameProblem::reserved: {
        const std::string upper = upperCase(name);
        return quoted + "is reserved: it, " + upper + "_WIDTH, " + upper + "_HEIGHT, " + upper + "_H or " +
               upper +
               "_IMPLEMENTATION starts with an underscore and a capital or another underscore, or holds two"
               " underscores in a row, which C and C++ keep for the compiler";
    }
    case NameProblem::taken: {
        const std::string upper = upperCase(name);
        return quoted + "is taken: it, " + upper + "_WIDTH, " + upper + "_HEIGHT, " + upper + "_H or " +
               upper + "_IMPLEMENTATION is a name that <stdio.h>, <stdint.h>, <limits.h>, C++'s std or the"
               " compiler defines";
    }
    case NameProblem::none: break;
    }
    return {};
}

// What the lvgl format does not take, and --lvgl without it.
std::string lvglCombinationError(const Arguments& args) {
    const ExportOptions& o = args.options;
    if (!isLvgl(o.format)) return args.lvglVersion ? "--lvgl is only for the lvgl format" : std::string();
    if (o.progmem) {
        return "--progmem does not go with the lvgl format: LVGL reads an image's pixels as ordinary memory, "
               "never through pgm_read_word()";
    }
    if (args.linkageGiven) {
        return "--linkage does not go with the lvgl format: the descriptor is always an external definition in "
               "its own C file";
    }
    if (o.rows == RowOrder::bottomUp) return "--rows=bottom-up does not go with the lvgl format: LVGL draws rows top-down";
    return {};
}

// What tables and coded rows do not go with.
std::string collectionCombinationError(const Arguments& args) {
    const ExportOptions& o = args.options;
    if (args.table && o.format == ExportFormat::bmp) {
        return "a bmp output holds one picture: write many to a c, raw or lvgl output";
    }
    if (o.compression == Compression::none) return {};
    if (isLvgl(o.format)) {
        return "--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows";
    }
    return o.format == ExportFormat::bmp ? "--compress is only for the c and raw formats" : std::string();
}

// The combinations of options that make no sense, once the format is known.
std::string combinationError(const Arguments& args) {
    const ExportOptions& o = args.options;
    const std::string& cOnly = o.format == ExportFormat::raw && args.table ? args.notForTables : args.cOnlyOption;
    if (!cOnly.empty() && o.format != ExportFormat::c && !isLvgl(o.format)) {
        const bool lvglTakesIt = cOnly != "progmem" && cOnly != "linkage";
        return "--" + cOnly + " is only for the c" + (lvglTakesIt ? " and lvgl formats" : " format");
    }
    const std::string lvglError = lvglCombinationError(args);
    if (!lvglError.empty()) return lvglError;
    const std::string collectionError = collectionCombinationError(args);
    if (!collectionError.empty()) return collectionError;
    if (o.progmem && !o.section.empty()) {
        return "--progmem does not go with --section: on AVR, PROGMEM data goes to .progmem.data whatever "
               "section is named";
    }
    if (args.nameGiven) return nameError(o.name);
    if (o.byteOrder == ByteOrder::big && o.format == ExportFormat::bmp) {
        return "--byte-order=big does not go with the bmp format: a bitmap is always little-endian";
    }
    return stepCombinationError(o);
}

// SOURCE, SOURCE OUTPUT, or as cp takes them: every operand a SOURCE but
// the last, which is OUTPUT.
void takeOperands(Arguments& args, const std::vector<int>& operands, const char* const* argv) {
    const std::size_t sources = operands.size() == 1 ? 1 : operands.size() - 1;
    for (std::size_t i = 0; i < sources; ++i) {
        args.sourceIndexes.push_back(operands[i]);
        args.sources.push_back(argv[operands[i]]);
    }
    args.sourceIndex = operands[0];
    args.source = args.sources[0];
    if (operands.size() > 1) args.outputIndex = operands.back();
    args.output = operands.size() > 1 ? argv[args.outputIndex] : "-";
    args.table = args.table || sources > 1;
}

}  // namespace

bool isCollection(const Arguments& args) { return args.table || args.options.compression != Compression::none; }

ExportFormat formatForOutput(const std::string& output) {
    const std::size_t dot = output.rfind('.');
    if (output == "-" || dot == std::string::npos || output.find_first_of("/\\", dot) != std::string::npos) {
        return ExportFormat::c;
    }
    std::string extension = upperCase(output.substr(dot + 1));
    if (extension == "BMP") return ExportFormat::bmp;
    return extension == "BIN" || extension == "RAW" ? ExportFormat::raw : ExportFormat::c;
}

Arguments parseArguments(int argc, const char* const* argv) {
    Arguments args;
    bool formatGiven = false;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, kOptions, [&](int id, const std::string& value) {
        return setOption(args, id, value, formatGiven);
    });
    if (parsed.request == kHelp || parsed.request == kVersion) {
        args.request = parsed.request == kHelp ? Request::help : Request::version;
        return args;
    }
    if (!parsed.error.empty()) return usageError(parsed.error);
    if (parsed.operands.empty()) return usageError("missing SOURCE");
    takeOperands(args, parsed.operands, argv);
    // The name that the system stores: "o.bmp." is stored as o.bmp on Windows.
    if (!formatGiven) args.options.format = formatForOutput(storedBaseName(args.output));
    if (args.options.format == ExportFormat::lvgl9 && args.lvglVersion == 8) args.options.format = ExportFormat::lvgl8;
    args.error = combinationError(args);
    args.request = args.error.empty() ? Request::exportPicture : Request::usageError;
    return args;
}

}  // namespace bmp565
