// bmp565-export's usage lines and --help, made from the table of options.
#pragma once

#include <string>

namespace bmp565 {

extern const char kExportUsage[];

// The usage, what the program does, every option by its group with its
// text, and the exit status.
std::string exportHelp();

}  // namespace bmp565
