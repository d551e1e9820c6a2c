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
    bool nameGiven = false;
    std::string cOnlyOption;  // the first option given that only the c format takes
    std::string notForTables;  // the first of them that a raw table does not take either
    std::string arrayOption;  // the first option given that only the c and lvgl formats take
    bool linkageGiven = false;
    bool alignGiven = false;
    unsigned lvglVersion = 0;  // --lvgl's value, 0 where it is not given
};

// Whether the pictures go out as one collection (formats/table.h) rather
// than one picture written as it is read: a table, or coded rows.
bool isCollection(const Arguments& args);

// Options as getopt_long takes them: "--opt=value" or "--opt value", before
// or after the operands, unique prefixes of the long names, the last of a
// repeated option winning, "--" ending them. The format follows OUTPUT's
// extension unless given; the combinations that make no sense are errors.
Arguments parseArguments(int argc, const char* const* argv);

// The format that an output name's extension (after its last dot, any case) gives.
ExportFormat formatForOutput(const std::string& output);

extern const char kExportUsage[];
extern const char kExportHelp[];

}  // namespace bmp565
