#include <cstdio>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "driver/driver.h"
#include "platform/console.h"

namespace bmp565 {

std::int32_t FileCount = 0;
std::int32_t UnlawFileCount = 0;

namespace {

// "找到的bmp文件总数:": total of bmp files found
constexpr LocalText kFoundTotal{"\xD5\xD2\xB5\xBD\xB5\xC4" "bmp\xCE\xC4\xBC\xFE\xD7\xDC\xCA\xFD:",
                                "\xE6\x89\xBE\xE5\x88\xB0\xE7\x9A\x84" "bmp\xE6\x96\x87\xE4\xBB\xB6\xE6\x80\xBB\xE6\x95\xB0:"};
// "非24位文件总数:": total of files that are not 24-bit
constexpr LocalText kRejectedTotal{"\xB7\xC7" "24\xCE\xBB\xCE\xC4\xBC\xFE\xD7\xDC\xCA\xFD:",
                                   "\xE9\x9D\x9E" "24\xE4\xBD\x8D\xE6\x96\x87\xE4\xBB\xB6\xE6\x80\xBB\xE6\x95\xB0:"};

void printCount(const LocalText& label, std::int32_t count) {
    printLocal(label);
    std::printf("%d\n", static_cast<int>(count));
}

// False when the file could not be opened and the run has ended its own way.
bool convertNamedFile(int argc, char** argv) {
    std::FILE* stream = std::fopen(argv[1], "rb");
    if (!stream) {
        printPlain("cant open the src file\n");
        printPlain("press any key to exit\n");
        readKeyNoEcho();
        return false;
    }
    analyBmp(stream, argv[1], argc, argv);
    return true;
}

}  // namespace

int runTool(int argc, char** argv) {
    UnlawFileCount = 0;
    const bool hadSource = argc > 1 ? convertNamedFile(argc, argv) : scanDirectory(argc, argv);
    if (hadSource) {
        printCount(kFoundTotal, FileCount);
        printCount(kRejectedTotal, UnlawFileCount);
        pauseForKey();
    }
    return 0;
}

}  // namespace bmp565
