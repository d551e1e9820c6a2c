#include "platform/options.h"

namespace bmp565 {
namespace {

// The option that `given` names in full, or else the only one it starts.
const OptionSpec* findLongOption(const std::vector<OptionSpec>& specs, const std::string& given) {
    const OptionSpec* found = nullptr;
    int starts = 0;
    for (const OptionSpec& spec : specs) {
        const std::string name = spec.name;
        if (name == given) return &spec;
        if (name.compare(0, given.size(), given) == 0) {
            found = &spec;
            ++starts;
        }
    }
    return starts == 1 ? found : nullptr;
}

const OptionSpec* findShortOption(const std::vector<OptionSpec>& specs, char letter) {
    for (const OptionSpec& spec : specs) {
        if (spec.shortName != 0 && spec.shortName == letter) return &spec;
    }
    return nullptr;
}

struct Parser {
    int argc;
    const char* const* argv;
    const std::vector<OptionSpec>& specs;
    const OptionTaker& take;
    ParsedCommandLine parsed;

    bool fail(std::string error) {
        parsed.error = std::move(error);
        return false;
    }

    // Takes a found option and its value; false where parsing stops.
    bool takeOption(const OptionSpec& spec, const std::string& value) {
        if (spec.endsParsing) {
            parsed.request = spec.id;
            return false;
        }
        const std::string error = take(spec.id, value);
        return error.empty() || fail(error);
    }

    // Takes the long option at argv[i], and its value where it is the next argument.
    bool takeLong(int& i) {
        const std::string arg = argv[i] + 2;
        const std::size_t equals = arg.find('=');
        const OptionSpec* spec = findLongOption(specs, arg.substr(0, equals));
        const std::string shown = "'--" + arg.substr(0, equals) + "'";
        if (!spec) return fail("unknown option " + shown);
        const bool inline_ = equals != std::string::npos;
        if (!spec->takesValue && inline_) return fail("option " + shown + " takes no value");
        if (spec->takesValue && !inline_ && i + 1 >= argc) return fail("option " + shown + " needs a value");
        if (!spec->takesValue) return takeOption(*spec, std::string());
        return takeOption(*spec, inline_ ? arg.substr(equals + 1) : std::string(argv[++i]));
    }

    bool takeShort(const std::string& arg) {
        const OptionSpec* spec = arg.size() == 2 ? findShortOption(specs, arg[1]) : nullptr;
        if (!spec) return fail("unknown option '" + arg + "'");
        return takeOption(*spec, std::string());
    }

    void takeAll() {
        bool options = true;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            bool goOn = true;
            if (!options || arg == "-" || arg.empty() || arg[0] != '-') parsed.operands.push_back(i);
            else if (arg == "--") options = false;
            else if (arg[1] != '-') goOn = takeShort(arg);
            else goOn = takeLong(i);
            if (!goOn) return;
        }
    }
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<OptionSpec>& specs,
                                   const OptionTaker& take) {
    Parser parser{argc, argv, specs, take, {}};
    parser.takeAll();
    return parser.parsed;
}

}  // namespace bmp565
