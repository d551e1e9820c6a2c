// bmp565-export's command line: what it asks for, read from argv. What
// the formats are asked for is in formats/options.h.
#pragma once

#include <string>
#include <vector>

#include "formats/names.h"
#include "formats/options.h"

namespace bmp565 {

enum class Request { exportPicture, help, version, usageError };

struct Arguments {
    Request request = Request::usageError;
    std::string error;  // for usageError, unless only the usage line is due
    std::string source;
    int sourceIndex = 0;  // its place in argv
    // Every SOURCE, the first one as `source`, and their places in argv.
    std::vector<std::string> sources;
    std::vector<int> sourceIndexes;
    bool table = false;  // --table, or more than one SOURCE
    std::string output;   // "-" for standard output
    int outputIndex = -1;  // its place in argv, where it is named there
    ExportOptions options;
    bool nameGiven = false;  // options.name is --name's, else it follows from the files' names
};

}  // namespace bmp565
