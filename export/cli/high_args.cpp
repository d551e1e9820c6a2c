#include "export/cli/high_args.h"

#include <algorithm>

#include "formats/table.h"
#include "platform/files.h"

namespace bmp565 {
namespace {

Arguments usageError(std::string error) {
    Arguments args;
    args.error = std::move(error);
    return args;
}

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
    args.table = sources > 1;
}

// What is wrong with the operands themselves: an empty name, which names no
// file, and standard input named as more than one SOURCE, which can be read
// once only. Empty where nothing is.
std::string operandError(const Arguments& args) {
    for (const std::string& source : args.sources) {
        if (source.empty()) return "SOURCE is an empty name, which names no file";
    }
    if (args.output.empty()) return "OUTPUT is an empty name, which names no file";
    if (std::count(args.sources.begin(), args.sources.end(), std::string("-")) > 1) {
        return "standard input (-) is named as more than one SOURCE; it can be read only once";
    }
    return {};
}

// Each option's value, or its default, set in the table's order, once the
// format is known: the name that the system stores gives it where --format
// is not given ("o.bmp." is stored as o.bmp on Windows).
void resolve(const LowArgs& low, Arguments& args) {
    if (!low.given(OptionId::format)) args.options.format = formatForOutput(storedBaseName(args.output));
    for (const OptionDef& def : optionTable()) {
        const std::string& value = low.valueOrDefault(def.id);
        if (def.set && (low.given(def.id) || !value.empty())) def.set(args, value);
    }
    if (!low.given(OptionId::align) && args.options.format == ExportFormat::raw && args.table) {
        args.options.align = kBlobAlignment;
    }
}

bool holds(const Condition& condition, const LowArgs& low) {
    if (condition.values.empty()) return low.given(condition.option);
    const std::string& value = low.valueOrDefault(condition.option);
    return std::find(condition.values.begin(), condition.values.end(), value) != condition.values.end();
}

// The error of a rule that `low` breaks for `output`; empty where it keeps it.
std::string broken(const Rule& rule, const LowArgs& low, const Arguments& args, Outputs output) {
    if ((rule.outputs & output) == 0) return {};
    for (const Condition& condition : rule.when) {
        if (!holds(condition, low)) return {};
    }
    return rule.judge ? rule.judge(args) : rule.message;
}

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

std::string refusedCombination(const LowArgs& low, const Arguments& args) {
    const Outputs output = outputOf(args.options.format, args.table);
    for (const Stage& stage : refusedCombinations()) {
        std::string error;
        unsigned firstPlace = 0;
        for (const Rule& rule : stage) {
            const std::string message = broken(rule, low, args, output);
            const unsigned place = rule.when.empty() ? 0 : low.firstPlace(rule.when.front().option);
            if (!message.empty() && (error.empty() || place < firstPlace)) {
                error = message;
                firstPlace = place;
            }
        }
        if (!error.empty()) return error;
    }
    return {};
}

Arguments parseArguments(int argc, const char* const* argv) {
    const LowArgs low = parseLowArgs(argc, argv);
    if (low.request) {
        Arguments args;
        args.request = *low.request;
        return args;
    }
    if (!low.error.empty()) return usageError(low.error);
    if (low.operands.empty()) return usageError("missing SOURCE");
    Arguments args;
    takeOperands(args, low.operands, argv);
    args.error = operandError(args);
    if (!args.error.empty()) return usageError(args.error);
    resolve(low, args);
    args.error = refusedCombination(low, args);
    args.request = args.error.empty() ? Request::exportPicture : Request::usageError;
    return args;
}

}  // namespace bmp565
