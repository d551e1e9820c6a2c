#include "export/cli/cmake_keywords.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

#include "export/cli/values.h"

namespace bmp565 {
namespace {

// The two functions of the module and the outputs their calls make:
// bmp565_embed_images() one picture a file or a table of them (TABLE), as C
// or as LVGL descriptors of either version; bmp565_embed_blob() a raw
// table, whose format and table it gives itself (`given`, each option with
// its value, empty for a flag), so that they are no keywords of it.
struct Function {
    const char* name;
    std::vector<std::pair<Outputs, const char*>> outputs;
    std::vector<std::pair<OptionId, const char*>> given;
};

const Function kFunctions[] = {
    {"images",
     {{single(ExportFormat::c), "c"},
      {tables(ExportFormat::c), "c_table"},
      {single(ExportFormat::lvgl9), "lvgl9"},
      {tables(ExportFormat::lvgl9), "lvgl9_table"},
      {single(ExportFormat::lvgl8), "lvgl8"},
      {tables(ExportFormat::lvgl8), "lvgl8_table"}},
     {}},
    {"blob", {{tables(ExportFormat::raw), "raw_table"}}, {{OptionId::format, "raw"}, {OptionId::table, ""}}},
};

bool hasKeyword(const OptionDef& def) { return !def.keyword.name.empty(); }

// The value that the function gives the option itself, or null.
const char* givenBy(const Function& function, const OptionDef& def) {
    for (const auto& given : function.given) {
        if (given.first == def.id) return given.second;
    }
    return nullptr;
}

// Whether the function takes the option's keyword: it applies to one of its
// outputs, and the function does not give it itself.
bool keywordOf(const Function& function, const OptionDef& def) {
    if (!hasKeyword(def) || givenBy(function, def) != nullptr) return false;
    const auto applies = [&](const std::pair<Outputs, const char*>& output) {
        return (def.outputs & output.first) != 0;
    };
    return std::any_of(function.outputs.begin(), function.outputs.end(), applies);
}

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

// Whether a condition holds in a call of the function: on the keyword's
// use, or always or never. An option that the function gives itself is
// given, with its value; one that is no keyword of the function is never
// given there, and its value is the program's default; a keyword's value is
// one of those it takes, or its default.
enum class Meets { always, never, onKeyword };

Meets meets(const Function& function, const Condition& condition) {
    const OptionDef& def = optionDef(condition.option);
    const auto among = [&](const std::string& value) {
        return std::find(condition.values.begin(), condition.values.end(), value) != condition.values.end();
    };
    if (const char* value = givenBy(function, def)) {
        return condition.values.empty() || among(value) ? Meets::always : Meets::never;
    }
    if (!keywordOf(function, def)) {
        if (condition.values.empty()) return Meets::never;
        return among(def.defaultValue) ? Meets::always : Meets::never;
    }
    if (condition.values.empty()) return Meets::onKeyword;
    const std::vector<std::string>& choices = keywordChoices(def);
    const bool possible = std::any_of(choices.begin(), choices.end(), among) || among(keywordDefault(def));
    return possible ? Meets::onKeyword : Meets::never;
}

// The values of a condition that a keyword can have, as a condition of the
// module writes them: VALUE, or VALUE|VALUE... for any of several.
std::string keywordValues(const OptionDef& def, const std::vector<std::string>& values) {
    const std::vector<std::string>& choices = keywordChoices(def);
    std::string written;
    for (const std::string& value : values) {
        const bool possible =
            std::find(choices.begin(), choices.end(), value) != choices.end() || value == keywordDefault(def);
        if (possible) written += (written.empty() ? "" : "|") + value;
    }
    return written;
}

struct FunctionRule {
    std::size_t stage;
    std::vector<std::string> when;
    std::vector<std::string> outputs;
    std::string message;
};

// The rule as the function judges it; false where its calls can never break it.
bool functionRule(const Function& function, const Rule& rule, std::size_t stage, FunctionRule& out) {
    out = FunctionRule{stage, {}, {}, {}};
    for (const auto& output : function.outputs) {
        if (rule.outputs & output.first) out.outputs.push_back(output.second);
    }
    if (out.outputs.empty()) return false;
    for (const Condition& condition : rule.when) {
        const Meets met = meets(function, condition);
        if (met == Meets::never) return false;
        if (met == Meets::always) continue;
        const OptionDef& def = optionDef(condition.option);
        out.when.push_back(condition.values.empty() ? def.keyword.name
                                                    : def.keyword.name + "=" + keywordValues(def, condition.values));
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

// The values of a condition KEYWORD=VALUE|VALUE...; none for KEYWORD alone.
std::vector<std::string> valuesOf(const std::string& condition) {
    std::vector<std::string> values;
    const std::size_t equals = condition.find('=');
    if (equals == std::string::npos) return values;
    for (std::size_t at = equals + 1;;) {
        const std::size_t bar = condition.find('|', at);
        values.push_back(condition.substr(at, bar - at));
        if (bar == std::string::npos) return values;
        at = bar + 1;
    }
}

// Whether condition `wide` holds wherever `narrow` does: the same, or of
// the same keyword's values, a part of them.
bool holdsWherever(const std::string& wide, const std::string& narrow) {
    if (wide == narrow) return true;
    const std::size_t equals = wide.find('=');
    if (equals == std::string::npos || narrow.compare(0, equals + 1, wide, 0, equals + 1) != 0) return false;
    return includes(valuesOf(wide), valuesOf(narrow));
}

// Whether every condition of `before` holds wherever those of `rule` do.
bool impliedBy(const std::vector<std::string>& before, const std::vector<std::string>& rule) {
    return std::all_of(before.begin(), before.end(), [&](const std::string& wide) {
        return std::any_of(rule.begin(), rule.end(), [&](const std::string& narrow) { return holdsWherever(wide, narrow); });
    });
}

// Whether an earlier rule is broken wherever `rule` is, so that the function
// never reaches it.
bool shadowed(const FunctionRule& rule, const std::vector<FunctionRule>& earlier) {
    return std::any_of(earlier.begin(), earlier.end(), [&](const FunctionRule& before) {
        return before.stage < rule.stage && impliedBy(before.when, rule.when) && includes(before.outputs, rule.outputs);
    });
}

const char kHead[] =
    "# The keywords of bmp565_embed_images() and bmp565_embed_blob() that give\n"
    "# bmp565-export's options, and the combinations of them that the program\n"
    "# refuses, as the functions check them at configure time. Written from the\n"
    "# program's table of options (export/cli/defs.cpp) by bmp565-cmake-keywords;\n"
    "# do not edit: the test cmake_keywords fails where this file is not what the\n"
    "# table gives (CONTRIBUTING.md, \"Adding an option\").\n"
    "\n"
    "# The keywords that are flags, and those that take a value, in the table's\n"
    "# order, and those of each function. Each gives its option (_option); a\n"
    "# value must match _pattern, and _takes says what it takes where it does\n"
    "# not; _default is the value where the keyword is not given.\n";

const char kRulesHead[] =
    "\n"
    "# The refused combinations that the functions can meet, in the order they\n"
    "# are judged; a rule that an earlier one always meets first is left out.\n"
    "# A rule is broken where the call's output (c, lvgl9 or lvgl8, each alone\n"
    "# or as a _table, or a blob's raw_table) is one of its _outputs and each of\n"
    "# its _when holds: KEYWORD, given; KEYWORD=VALUE, its value (given, or its\n"
    "# default) is VALUE, or one of VALUE|VALUE... Of the broken rules of one\n"
    "# _stage, the one whose first keyword comes first in the call is the error:\n"
    "# its _message.\n";

// Every rule that a call of either function can break, stage by stage; a
// rule that both can break with the same keywords is one, for the outputs
// of both.
std::vector<FunctionRule> functionRules() {
    std::vector<FunctionRule> judged;
    const std::vector<Stage>& stages = refusedCombinations();
    for (std::size_t stage = 0; stage < stages.size(); ++stage) {
        for (const Rule& rule : stages[stage]) {
            std::vector<FunctionRule> made;
            for (const Function& function : kFunctions) {
                FunctionRule one;
                if (!functionRule(function, rule, stage + 1, one) || shadowed(one, judged)) continue;
                if (!made.empty() && made.back().when == one.when) {
                    made.back().outputs.insert(made.back().outputs.end(), one.outputs.begin(), one.outputs.end());
                } else {
                    made.push_back(one);
                }
            }
            judged.insert(judged.end(), made.begin(), made.end());
        }
    }
    return judged;
}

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
    text += "set(_bmp565_embed_values " + joined(values) + ")\n";
    for (const Function& function : kFunctions) {
        std::vector<std::string> taken;
        for (const OptionDef& def : optionTable()) {
            if (keywordOf(function, def)) taken.push_back(def.keyword.name);
        }
        text += "set(_bmp565_embed_" + std::string(function.name) + "_keywords " + joined(taken) + ")\n";
    }
    text += keywords;
    text += "\n# bmp565-export's options that no keyword gives, by the names that\n"
            "# keywords of theirs would have.\n";
    text += "set(_bmp565_embed_not_keywords " + joined(others) + ")\n";
    text += kRulesHead;
    std::vector<std::string> numbers;
    std::string rules;
    for (const FunctionRule& rule : functionRules()) {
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
