// What the c and lvgl formats write for the preprocessor: a choice among
// lines by the compiler that reads them, and the conditions they choose by.
#pragma once

#include <string>
#include <vector>

namespace bmp565 {

extern const char kC11[];
extern const char kGnuAttributes[];
extern const char kNoGnuAttributes[];

// One choice of the preprocessor: its condition (empty for #else) and the
// lines it keeps.
struct Branch {
    std::string condition;
    std::string lines;
};

// The branches as #if, #elif and #else; the lines alone where there is no choice.
std::string chosen(const std::vector<Branch>& branches);

// An #error line that stops the build with `sentence`.
std::string errorLine(const std::string& sentence);

}  // namespace bmp565
