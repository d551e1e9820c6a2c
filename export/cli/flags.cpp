/*
 * Words the lists and refusals that messages are made of. formatWords sorts the formats into those
 * covered whole and those covered only as tables, and joins each list through listedWords;
 * badValue builds its sentence from the option's own entry.
 */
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
    // lvgl stands for both LVGL versions together: outputs holding only the lvgl9 bits pass
    // neither test below, so the format isn't named at all.
    const std::pair<const char*, Outputs> formats[] = {
        {"c", both(ExportFormat::c)},
        {"raw", both(ExportFormat::raw)},
        {"bmp", both(ExportFormat::bmp)},
        {"lvgl", Outputs(both(ExportFormat::lvgl9) | both(ExportFormat::lvgl8))},
    };
    std::vector<std::string> whole, tablesOnly;
    for (const auto& format : formats) {
        const Outputs tableOutputs = Outputs(format.second & kTableOutputs);
        // The whole format is tested first, since its bits include the table bits. A format
        // present only as a single picture matches neither test and is left out.
        if ((outputs & format.second) == format.second) whole.push_back(format.first);
        else if ((outputs & tableOutputs) == tableOutputs) tablesOnly.push_back(std::string(format.first) + " tables");
    }
    std::string words;
    if (!whole.empty()) words = "the " + listedWords(whole, "and") + (whole.size() == 1 ? " format" : " formats");
    if (!tablesOnly.empty()) words += (words.empty() ? "" : " and ") + listedWords(tablesOnly, "and");
    return words;
}

std::string badValue(const OptionDef& option, const std::string& value) {
    return "--" + option.name + " takes " + option.value.takes + ", not '" + value + "'";
}

}  // namespace bmp565
