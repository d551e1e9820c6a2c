#include "export/cli/flags.h"

namespace bmp565 {

std::string listedWords(const std::vector<std::string>& words, const char* last) {
    std::string listed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) listed += i + 1 == words.size() ? std::string(" ") + last + " " : std::string(", ");
        listed += words[i];
    }
    return listed;
}

std::string formatWords(Outputs outputs) {
    const std::pair<const char*, Outputs> formats[] = {
        {"c", single(ExportFormat::c)},
        {"raw", single(ExportFormat::raw)},
        {"bmp", single(ExportFormat::bmp)},
        {"lvgl", Outputs(single(ExportFormat::lvgl9) | single(ExportFormat::lvgl8))},
    };
    std::vector<std::string> names;
    for (const auto& format : formats) {
        if ((outputs & format.second) == format.second) names.push_back(format.first);
    }
    return listedWords(names, "and") + (names.size() == 1 ? " format" : " formats");
}

std::string badValue(const OptionDef& option, const std::string& value) {
    return "--" + option.name + " takes " + option.value.takes + ", not '" + value + "'";
}

}  // namespace bmp565
