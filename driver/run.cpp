#include <cstdio>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {

std::int32_t FileCount = 0;
std::int32_t UnlawFileCount = 0;

namespace {

void printCount(const LocalText& label, std::int32_t count) {
    printLocal(label);
    std::printf("%d\n", static_cast<int>(count));
}

// False when the file could not be opened and the run has ended its own way.
bool convertNamedFile(int argc, char** argv) {
    Cause cause;
    std::FILE* stream = openNamedSource(1, argv[1], cause);
    if (!stream) {
        printCause(argumentAsTyped(1, argv[1]).c_str(), cause.text());
        printPlain(text::cantOpenSource);
        printPlain(text::pressAnyKeyToExit);
        readKeyNoEcho();
        return false;
    }
    analyBmp(stream, argv[1], argc, argv);
    return true;
}

}  // namespace

int runTool(int argc, char** argv) {
    initConsole();
    FileCount = 0;
    UnlawFileCount = 0;
    const ConversionRun run;
    const bool hadSource = argc > 1 ? convertNamedFile(argc, argv) : scanDirectory(argc, argv);
    if (hadSource) {
        printCount(text::foundTotal, FileCount);
        printCount(text::rejectedTotal, UnlawFileCount);
        pauseForKey();
    }
    return 0;
}

}  // namespace bmp565
