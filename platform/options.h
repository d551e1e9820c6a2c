// Command lines of the companion programs, taken as getopt_long takes them:
// "--name=value" or "--name value", options before or after the operands, a
// unique prefix of a long name for the name, "--" ending the options and "-"
// an operand.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bmp565 {

struct CommandOption {
    const char* name;  // the long name, without "--"
    char shortName;    // a one-letter form without a value ("-h"), or 0
    int id;
    bool takesValue;
    // Help and version: parsing stops there and the request is that option.
    bool endsParsing;
};

// Called for each option in the order given, with its value ("" for one that
// takes none); returns the error in words, or an empty string.
using OptionTaker = std::function<std::string(int id, const std::string& value)>;

struct ParsedCommandLine {
    std::vector<int> operands;  // their places in argv
    std::string error;          // a usage error in words, else empty
    int request = -1;           // the id of an option that ended parsing, else -1
};

// Parsing stops at the first error, which the taker's errors are too.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, const std::vector<CommandOption>& known,
                                   const OptionTaker& take);

}  // namespace bmp565
