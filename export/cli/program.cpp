/*
 * Takes the program from its raw arguments to its exit status. Console, program name and stream
 * modes are set before anything is printed, then the parsed request selects a text, a usage error
 * or the export, whose own result is returned.
 */
#include "export/cli/program.h"

#include <cstdio>
#include <string>

#include "export/cli/help.h"
#include "export/cli/high_args.h"
#include "export/program.h"
#include "export/table.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {
namespace {

// The flush brings out a write error that buffering would hide, so help sent to a full disk exits
// with 1.
bool printAll(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

int usageError(const std::string& error) {
    // Without an error text, only the usage lines are printed.
    if (!error.empty()) printCause(nullptr, error);
    std::fputs(kExportUsage, stderr);
    return 2;
}

}  // namespace

int runExport(int argc, char** argv) {
    initConsole();
    setProgramName("bmp565-export");
    useBinaryStandardStreams();
    // Every name in a message as typed, never as a look-alike.
    TypedArguments typed(argc, argv);
    Arguments args = parseArguments(argc, typed.argv());
    switch (args.request) {
    case Request::help: return printAll(stdout, exportHelp()) ? 0 : 1;
    case Request::version: return printAll(stdout, "bmp565-export " BMP565_VERSION "\n") ? 0 : 1;
    case Request::usageError: return usageError(args.error);
    case Request::exportPicture: break;
    }
    return isCollection(args) ? exportCollection(args) : exportOne(args);
}

}  // namespace bmp565
