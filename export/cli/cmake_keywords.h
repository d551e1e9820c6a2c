// The CMake function's keywords and configure-time checks, from the table
// of options: the text of cmake/bmp565EmbedOptions.cmake, which
// cmake/bmp565EmbedImages.cmake includes. A keyword's messages are the
// program's, with --opt=value written KEYWORD value, --opt written KEYWORD
// and "the lvgl format" written FORMAT lvgl.
#pragma once

#include <string>

namespace bmp565 {

// Throws std::logic_error where the table holds what the function cannot
// check: a keyword's option whose value has no pattern, or whose rule only
// code can judge, or a message naming an option that has no keyword.
std::string cmakeKeywordsModule();

}  // namespace bmp565
