#include "platform/options.h"

namespace bmp565 {
namespace {

// The option that `given` names in full, or else the only one it starts;
// `starting` gets the names of every option it starts.
const CommandOption* findLongOption(const std::vector<CommandOption>& known, const std::string& given,
                                    std::string& starting) {
    const CommandOption* found = nullptr;
    int starts = 0;
    for (const CommandOption& option : known) {
        const std::string name = option.name;
        if (name == given) return &option;
        if (name.compare(0, given.size(), given) == 0) {
            found = &option;
            starting += (starts++ ? " '--" : "'--") + name + "'";
        }
    }
    return starts == 1 ? found : nullptr;
}

const CommandOption* findShortOption(const std::vector<CommandOption>& known, char letter) {
    for (const CommandOption& option : known) {
        if (option.shortName != 0 && option.shortName == letter) return &option;
    }
    return nullptr;
}

struct Parser {
    int argc;
    const char* const* argv;
    const std::vector<CommandOption>& known;
    const OptionTaker& take;
    ParsedCommandLine parsed;

    bool fail(std::string error) {
        parsed.error = std::move(error);
        return false;
    }

    // Takes a found option and its value; false where parsing stops.
    bool takeOption(const CommandOption& option, const std::string& value) {
        if (option.endsParsing) {
            parsed.request = option.id;
            return false;
        }
        const std::string error = take(option.id, value);
        return error.empty() || fail(error);
    }

    // Takes the long option at argv[i], and its value where it is the next argument.
    bool takeLong(int& i) {
        const std::string arg = argv[i] + 2;
        const std::size_t equals = arg.find('=');
        std::string starting;
        const CommandOption* option = findLongOption(known, arg.substr(0, equals), starting);
        const std::string shown = "'--" + arg.substr(0, equals) + "'";
        if (!option && !starting.empty()) return fail("option " + shown + " is ambiguous; possibilities: " + starting);
        if (!option) return fail("unknown option " + shown);
        const bool inline_ = equals != std::string::npos;
        if (!option->takesValue && inline_) return fail("option " + shown + " takes no value");
        if (option->takesValue && !inline_ && i + 1 >= argc) return fail("option " + shown + " needs a value");
        if (!option->takesValue) return takeOption(*option, std::string());
        return takeOption(*option, inline_ ? arg.substr(equals + 1) : std::string(argv[++i]));
    }

    bool takeShort(const std::string& arg) {
        const CommandOption* option = arg.size() == 2 ? findShortOption(known, arg[1]) : nullptr;
        if (!option) return fail("unknown option '" + arg + "'");
        return takeOption(*option, std::string());
    }

    void takeAll() {
        bool takingOptions = true;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            bool goOn = true;
            if (!takingOptions || arg == "-" || arg.empty() || arg[0] != '-') parsed.operands.push_back(i);
            else if (arg == "--") takingOptions = false;
            else if (arg[1] != '-') goOn = takeShort(arg);
            else goOn = takeLong(i);
            if (!goOn) return;
        }
    }
};

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<CommandOption>& known,
                                   const OptionTaker& take) {
    Parser parser{argc, argv, known, take, {}};
    parser.takeAll();
    return parser.parsed;
}

}  // namespace bmp565
