#include "export/cli/cmake_keywords.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

#include "export/cli/values.h"

namespace bmp565 {
namespace {

// The outputs that the function makes: one picture a file, a C header or
// an LVGL descriptor of either version.
const std::pair<Outputs, const char*> kFunctionOutputs[] = {
    {single(ExportFormat::c), "c"},
    {single(ExportFormat::lvgl9), "lvgl9"},
    {single(ExportFormat::lvgl8), "lvgl8"},
};

bool hasKeyword(const OptionDef& def) { return !def.keyword.name.empty(); }

// The words an option's keyword takes: all of the option's choices, or those the function takes.
const std::vector<std::string>& keywordChoices(const OptionDef& def) {
    return def.keyword.choices.empty() ? def.value.choices : def.keyword.choices;
}

const std::string& keywordDefault(const OptionDef& def) {
    return def.keyword.defaultValue.empty() ? def.defaultValue : def.keyword.defaultValue;
}

// The option's name as the function would spell a keyword: BYTE_ORDER.
std::string upperName(const std::string& name) {
    std::string upper;
    for (const char c : name) upper += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

// A CMake quoted argument holding `text`.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

const OptionDef* optionNamed(const std::string& name) {
    for (const OptionDef& def : optionTable()) {
        if (def.name == name) return &def;
    }
    return nullptr;
}

// `message` in the function's words: --opt=value written KEYWORD value,
// --opt written KEYWORD, "the lvgl format" written FORMAT lvgl.
std::string keywordWords(const std::string& message) {
    std::string out;
    for (std::size_t at = 0; at < message.size();) {
        if (message.compare(at, 2, "--") != 0) {
            out += message[at++];
            continue;
        }
        std::size_t end = at + 2;
        while (end < message.size() && ((message[end] >= 'a' && message[end] <= 'z') || message[end] == '-')) ++end;
        const OptionDef* def = optionNamed(message.substr(at + 2, end - at - 2));
        if (def == nullptr || !hasKeyword(*def)) {
            throw std::logic_error("the function cannot say \"" + message + "\": it has no keyword for " +
                                   message.substr(at, end - at));
        }
        out += def->keyword.name;
        at = end;
        if (at < message.size() && message[at] == '=') {
            std::string value;
            for (const std::string& choice : def->value.choices) {
                if (message.compare(at + 1, choice.size(), choice) == 0 && choice.size() > value.size()) value = choice;
            }
            out += " " + value;
            at += 1 + value.size();
        }
    }
    const std::regex formats("the ([a-z]+(?:, [a-z]+)*)(?: and ([a-z]+))? formats?");
    std::string words;
    std::smatch match;
    while (std::regex_search(out, match, formats)) {
        words = match[1].str() + (match[2].matched ? " or " + match[2].str() : "");
        out = match.prefix().str() + "FORMAT " + words + match.suffix().str();
    }
    return out;
}

// Whether a condition holds in the function: on the keyword's use, or
// always or never. An option without a keyword is never given there, and
// its value is the program's default; a keyword's value is one of those it
// takes, or its default.
enum class Meets { always, never, onKeyword };

Meets meets(const Condition& condition) {
    const OptionDef& def = optionDef(condition.option);
    const auto among = [&](const std::string& value) {
        return std::find(condition.values.begin(), condition.values.end(), value) != condition.values.end();
    };
    if (!hasKeyword(def)) {
        if (condition.values.empty()) return Meets::never;
        return among(def.defaultValue) ? Meets::always : Meets::never;
    }
    if (condition.values.empty()) return Meets::onKeyword;
    const std::vector<std::string>& choices = keywordChoices(def);
    const bool possible = std::any_of(choices.begin(), choices.end(), among) || among(keywordDefault(def));
    return possible ? Meets::onKeyword : Meets::never;
}

struct FunctionRule {
    std::size_t stage;
    std::vector<std::string> when;
    std::vector<std::string> outputs;
    std::string message;
};

// The rule as the function judges it; false where the function can never break it.
bool functionRule(const Rule& rule, std::size_t stage, FunctionRule& out) {
    out = FunctionRule{stage, {}, {}, {}};
    for (const auto& output : kFunctionOutputs) {
        if (rule.outputs & output.first) out.outputs.push_back(output.second);
    }
    if (out.outputs.empty()) return false;
    for (const Condition& condition : rule.when) {
        const Meets met = meets(condition);
        if (met == Meets::never) return false;
        if (met == Meets::always) continue;
        if (condition.values.size() > 1) throw std::logic_error("a condition of several values has no keyword form");
        const std::string& keyword = optionDef(condition.option).keyword.name;
        out.when.push_back(condition.values.empty() ? keyword : keyword + "=" + condition.values[0]);
    }
    if (rule.judge) {
        throw std::logic_error("a rule judged by code, of a keyword's option: the function cannot judge it");
    }
    out.message = keywordWords(rule.message);
    return true;
}

bool includes(const std::vector<std::string>& all, const std::vector<std::string>& some) {
    return std::all_of(some.begin(), some.end(), [&](const std::string& word) {
        return std::find(all.begin(), all.end(), word) != all.end();
    });
}

// Whether an earlier rule is broken wherever `rule` is, so that the function
// never reaches it.
bool shadowed(const FunctionRule& rule, const std::vector<FunctionRule>& earlier) {
    return std::any_of(earlier.begin(), earlier.end(), [&](const FunctionRule& before) {
        return before.stage < rule.stage && includes(rule.when, before.when) && includes(before.outputs, rule.outputs);
    });
}

const char kHead[] =
    "# The keywords of bmp565_embed_images() that give bmp565-export's options,\n"
    "# and the combinations of them that the program refuses, as the function\n"
    "# checks them at configure time. Written from the program's table of\n"
    "# options (export/cli/defs.cpp) by bmp565-cmake-keywords; do not edit: the\n"
    "# test cmake_keywords fails where this file is not what the table gives\n"
    "# (CONTRIBUTING.md, \"Adding an option\").\n"
    "\n"
    "# The keywords that are flags, and those that take a value, in the table's\n"
    "# order. Each gives its option (_option); a value must match _pattern, and\n"
    "# _takes says what it takes where it does not; _default is the value where\n"
    "# the keyword is not given.\n";

const char kRulesHead[] =
    "\n"
    "# The refused combinations that the function can meet, in the order they\n"
    "# are judged; a rule that an earlier one always meets first is left out.\n"
    "# A rule is broken where the output (c, lvgl9 or lvgl8) is one of its\n"
    "# _outputs and each of its _when holds: KEYWORD, given; KEYWORD=VALUE, its\n"
    "# value (given, or its default) is VALUE. Of the broken rules of one\n"
    "# _stage, the one whose first keyword comes first in the call is the\n"
    "# error: its _message.\n";

}  // namespace

std::string cmakeKeywordsModule() {
    std::vector<std::string> flags, values, others;
    std::string keywords;
    for (const OptionDef& def : optionTable()) {
        if (!hasKeyword(def)) {
            others.push_back(upperName(def.name));
            continue;
        }
        const std::string var = "set(_bmp565_embed_" + def.keyword.name;
        keywords += var + "_option " + def.name + ")\n";
        if (!def.value.takesValue) {
            flags.push_back(def.keyword.name);
            continue;
        }
        if (def.value.pattern.empty()) throw std::logic_error("the keyword " + def.keyword.name + " has no pattern");
        values.push_back(def.keyword.name);
        const ValueKind kind = def.keyword.choices.empty() ? def.value : choiceOf(def.keyword.choices);
        keywords += var + "_pattern " + quoted(kind.pattern) + ")\n";
        keywords += var + "_takes " + quoted(kind.takes) + ")\n";
        if (!keywordDefault(def).empty()) keywords += var + "_default " + quoted(keywordDefault(def)) + ")\n";
    }
    std::string text = kHead;
    text += "set(_bmp565_embed_flags " + joined(flags) + ")\n";
    text += "set(_bmp565_embed_values " + joined(values) + ")\n" + keywords;
    text += "\n# bmp565-export's options that the function does not take, by the names\n"
            "# that keywords of theirs would have.\n";
    text += "set(_bmp565_embed_not_keywords " + joined(others) + ")\n";
    text += kRulesHead;
    std::vector<FunctionRule> judged;
    const std::vector<Stage>& stages = refusedCombinations();
    for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        for (const Rule& rule : stages[stage]) {
            FunctionRule made;
            if (functionRule(rule, stage + 1, made) && !shadowed(made, judged)) judged.push_back(made);
        }
    }
    std::vector<std::string> numbers;
    std::string rules;
    for (const FunctionRule& rule : judged) {
        const std::string number = std::to_string(numbers.size() + 1);
        numbers.push_back(number);
        const std::string var = "set(_bmp565_embed_rule_" + number;
        rules += var + "_stage " + std::to_string(rule.stage) + ")\n";
        rules += var + "_when " + joined(rule.when) + ")\n";
        rules += var + "_outputs " + joined(rule.outputs) + ")\n";
        rules += var + "_message " + quoted(rule.message) + ")\n";
    }
    return text + "set(_bmp565_embed_rules " + joined(numbers) + ")\n" + rules;
}

}  // namespace bmp565
