#include <vector>

#include "export/export.h"

namespace bmp565 {

const char kExportUsage[] = "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n";

const char kExportHelp[] =
    "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
    "Writes the pixels of SOURCE, a 24- or 32-bit BMP file (- for standard input),\n"
    "as RGB565 values for a display: ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3).\n"
    "OUTPUT is a file, or - or nothing for standard output.\n"
    "\n"
    "  --format=c|raw|bmp          a C header, the bare values, or a 16-bit bitmap;\n"
    "                              by default .bmp gives bmp, .bin and .raw give raw,\n"
    "                              anything else and standard output give c\n"
    "  --byte-order=little|big     little (default), or each value's bytes swapped\n"
    "                              (high byte first in memory, as SPI displays take it)\n"
    "  --rows=top-down|bottom-up   the order of the rows (default top-down)\n"
    "  --name=IDENT                c: the array's name (default from OUTPUT's name,\n"
    "                              or SOURCE's when writing to standard output)\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "Exit status: 0 when OUTPUT is written; 1 when SOURCE is refused or cannot be\n"
    "read, or OUTPUT cannot be written; 2 on wrong arguments.\n";

namespace {

enum class Option { format, byteOrder, rows, name, help, version };

struct LongOption {
    const char* name;
    Option option;
    bool takesValue;
};

const LongOption kLongOptions[] = {{"format", Option::format, true},   {"byte-order", Option::byteOrder, true},
                                   {"rows", Option::rows, true},       {"name", Option::name, true},
                                   {"help", Option::help, false},      {"version", Option::version, false}};

// The option that `given` names in full, or else the only one it starts.
const LongOption* findLongOption(const std::string& given) {
    const LongOption* found = nullptr;
    int starts = 0;
    for (const LongOption& option : kLongOptions) {
        const std::string name = option.name;
        if (name == given) return &option;
        if (name.compare(0, given.size(), given) == 0) {
            found = &option;
            ++starts;
        }
    }
    return starts == 1 ? found : nullptr;
}

Arguments usageError(std::string error) {
    Arguments args;
    args.error = std::move(error);
    return args;
}

std::string badValue(const char* option, const char* taken, const std::string& value) {
    return std::string("--") + option + " takes " + taken + ", not '" + value + "'";
}

// Sets one option's value; the error in words, or nothing.
std::string setOption(Arguments& args, Option option, const std::string& value, bool& formatGiven) {
    ExportOptions& o = args.options;
    switch (option) {
    case Option::format:
        formatGiven = true;
        if (value == "c") o.format = ExportFormat::c;
        else if (value == "raw") o.format = ExportFormat::raw;
        else if (value == "bmp") o.format = ExportFormat::bmp;
        else return badValue("format", "c, raw or bmp", value);
        return {};
    case Option::byteOrder:
        if (value != "little" && value != "big") return badValue("byte-order", "little or big", value);
        o.byteOrder = value == "little" ? ByteOrder::little : ByteOrder::big;
        return {};
    case Option::rows:
        if (value != "top-down" && value != "bottom-up") return badValue("rows", "top-down or bottom-up", value);
        o.rows = value == "top-down" ? RowOrder::topDown : RowOrder::bottomUp;
        return {};
    default:
        args.nameGiven = true;
        o.name = value;
        return {};
    }
}

std::string nameError(const std::string& name) {
    const std::string quoted = "--name: '" + name + "' ";
    switch (identifierProblem(name)) {
    case NameProblem::notIdentifier: return quoted + "is no C identifier";
    case NameProblem::keyword: return quoted + "is a C or C++ keyword";
    case NameProblem::taken: {
        const std::string upper = upperCase(name);
        return quoted + "is taken: it, " + upper + "_WIDTH, " + upper + "_HEIGHT or " + upper +
               "_H is a name that <stdint.h>, <limits.h> or the compiler defines";
    }
    case NameProblem::none: break;
    }
    return {};
}

// The combinations of options that make no sense, once the format is known.
std::string combinationError(const Arguments& args) {
    const ExportOptions& o = args.options;
    if (args.nameGiven && o.format != ExportFormat::c) return "--name is only for the c format";
    if (args.nameGiven) return nameError(o.name);
    if (o.byteOrder == ByteOrder::big && o.format == ExportFormat::bmp) {
        return "--byte-order=big does not go with the bmp format: a bitmap is always little-endian";
    }
    return {};
}

struct Parser {
    int argc;
    const char* const* argv;
    Arguments args;
    std::vector<int> operands;
    bool formatGiven = false;

    // Takes the long option at argv[i]; false on an error or a request.
    bool takeLong(int& i) {
        const std::string arg = argv[i] + 2;
        const std::size_t equals = arg.find('=');
        const LongOption* option = findLongOption(arg.substr(0, equals));
        const std::string shown = "'--" + arg.substr(0, equals) + "'";
        if (!option) return fail("unknown option " + shown);
        if (!option->takesValue && equals != std::string::npos) return fail("option " + shown + " takes no value");
        if (option->option == Option::help || option->option == Option::version) {
            args.request = option->option == Option::help ? Request::help : Request::version;
            return false;
        }
        if (equals == std::string::npos && i + 1 >= argc) return fail("option " + shown + " needs a value");
        const std::string value = equals == std::string::npos ? argv[++i] : arg.substr(equals + 1);
        const std::string error = setOption(args, option->option, value, formatGiven);
        return error.empty() || fail(error);
    }

    bool fail(std::string error) {
        args.request = Request::usageError;
        args.error = std::move(error);
        return false;
    }

    // Takes every argument; false when parsing stops early.
    bool takeAll() {
        bool options = true;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (!options || arg == "-" || arg[0] != '-') operands.push_back(i);
            else if (arg == "--") options = false;
            else if (arg == "-h") return (args.request = Request::help, false);
            else if (arg[1] != '-') return fail("unknown option '" + arg + "'");
            else if (!takeLong(i)) return false;
        }
        return true;
    }
};

}  // namespace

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
    Parser parser{argc, argv, Arguments{}, {}, false};
    if (!parser.takeAll()) return parser.args;
    Arguments& args = parser.args;
    if (parser.operands.empty()) return usageError("missing SOURCE");
    if (parser.operands.size() > 2) return usageError(std::string("extra operand '") + argv[parser.operands[2]] + "'");
    args.sourceIndex = parser.operands[0];
    args.source = argv[args.sourceIndex];
    args.output = parser.operands.size() == 2 ? argv[parser.operands[1]] : "-";
    if (!parser.formatGiven) args.options.format = formatForOutput(args.output);
    args.error = combinationError(args);
    args.request = args.error.empty() ? Request::exportPicture : Request::usageError;
    return args;
}

}  // namespace bmp565
