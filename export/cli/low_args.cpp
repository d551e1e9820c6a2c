/*
 * Reads argv into a LowArgs by way of parseCommandLine. Each option is registered under its index
 * in the table, and that index comes back to the callback, which finds the option, checks its
 * value and records it under its OptionId.
 */
#include "export/cli/low_args.h"

#include "platform/options.h"

namespace bmp565 {
namespace {

// The table as the parser takes it, each option under its place in the table.
std::vector<CommandOption> commandOptions() {
    std::vector<CommandOption> options;
    const std::vector<OptionDef>& table = optionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionDef& def = table[i];
        options.push_back({def.name.c_str(), def.shortName, static_cast<int>(i), def.value.takesValue,
                           def.request.has_value()});
    }
    return options;
}

}  // namespace

const std::string& LowArgs::valueOrDefault(OptionId option) const {
    return given(option) ? value(option) : optionDef(option).defaultValue;
}

void LowArgs::take(OptionId option, const std::string& value) {
    Given& given = options_[static_cast<std::size_t>(option)];
    // Only the first use sets the place, while each use replaces the value: in "--rows=a --flip=b
    // --rows=c" rows keeps place 1 but ends with c. Counting starts at 1 because 0 means not
    // given.
    if (!given.given) given.firstPlace = ++taken_;
    given.given = true;
    given.value = value;
}

LowArgs parseLowArgs(int argc, const char* const* argv) {
    static const std::vector<CommandOption> known = commandOptions();
    const std::vector<OptionDef>& table = optionTable();
    LowArgs low;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, known, [&](int place, const std::string& value) {
        const OptionDef& def = table.at(static_cast<std::size_t>(place));
        if (!def.value.accepts(value)) return badValue(def, value);
        low.take(def.id, value);
        // An empty string accepts the value; the text returned above refuses it.
        return std::string();
    });
    low.operands = parsed.operands;
    low.error = parsed.error;
    // A negative index means that neither help nor the version was asked for.
    if (parsed.request >= 0) low.request = table.at(static_cast<std::size_t>(parsed.request)).request;
    return low;
}

}  // namespace bmp565
