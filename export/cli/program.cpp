#include "export/cli/program.h"

#include <string>

#include "export/cli/help.h"
#include "export/cli/high_args.h"
#include "export/program.h"
#include "io/output.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {

int runExport(int argc, char** argv) {
    initConsole();
    setProgramName("bmp565-export");
    useBinaryStandardStreams();
    // Every name in a message as typed, never as a look-alike.
    TypedArguments typed(argc, argv);
    Arguments args = parseArguments(argc, typed.argv());
    switch (args.request) {
    case Request::help: return printAnswer(exportHelp());
    case Request::version: return printAnswer("bmp565-export " BMP565_VERSION "\n");
    case Request::usageError: return usageFailure(args.error, kExportUsage);
    case Request::exportPicture: break;
    }
    return isCollection(args) ? exportCollection(args) : exportOne(args);
}

}  // namespace bmp565
