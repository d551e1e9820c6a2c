// What the user said: the options given, each with its value as given (the
// last one where an option is repeated) and its place among the options, the
// operands, and whether help or the version was asked for. Values are
// checked against their option's kind as they are read; nothing here follows
// from anything else.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "export/cli/flags.h"

namespace bmp565 {

class LowArgs {
public:
    bool given(OptionId option) const { return at(option).given; }
    // The value given ("" for an option that takes none).
    const std::string& value(OptionId option) const { return at(option).value; }
    // The value given, else the option's default (empty where it has none).
    const std::string& valueOrDefault(OptionId option) const;
    // Where the option was first given, counted among the options; 0 where it was not.
    unsigned firstPlace(OptionId option) const { return at(option).firstPlace; }

    void take(OptionId option, const std::string& value);

    std::vector<int> operands;  // their places in argv
    std::string error;          // the usage error that stopped the parsing, if any
    std::optional<Request> request;  // help or the version, where asked for

private:
    struct Given {
        bool given = false;
        std::string value;
        unsigned firstPlace = 0;
    };
    const Given& at(OptionId option) const { return options_[static_cast<std::size_t>(option)]; }

    std::array<Given, kOptionCount> options_;
    unsigned taken_ = 0;
};

// Options as getopt_long takes them (platform/options.h), from the table.
LowArgs parseLowArgs(int argc, const char* const* argv);

}  // namespace bmp565
