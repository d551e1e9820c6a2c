#include "platform/console.h"

#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

#include "platform/names_win32.h"
#include "platform/signals_win32.h"

namespace bmp565 {

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void initConsole() { signals::install(); }

// The command processor prints its own prompt and takes the key.
void pauseForKey() {
    std::fflush(stdout);
    std::fflush(stderr);
    signals::beginWait(signals::Wait::pause);
    std::system("pause");
    signals::endWait();
}

// _getch reports an extended key (arrows, F-keys) as two codes: both are
// taken so that none is left over. Shift, Ctrl or Alt alone give no code.
// Without a console to read, one byte of standard input, or its end, will do.
void readKeyNoEcho() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (!isConsole(STD_INPUT_HANDLE)) {
        signals::beginWait(signals::Wait::pipeRead);
        // One byte straight from the handle: a buffered read would take more.
        unsigned char byte;
        DWORD got = 0;
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
        signals::endWait();
        return;
    }
    signals::beginWait(signals::Wait::consoleKey);
    const int key = _getch();
    if (key == 0 || key == 0xE0) _getch();
    signals::endWait();
}

// Through UTF-16, as the listing and the command line gave the name, into
// the console's code page, whichever it is: a console of code page 850 in
// an ANSI code page of 1252 shows "café" only in 850, and the texts of its
// line (the system's, the tool's in ASCII) are in the same code page.
std::string consoleEncoded(const std::string& name, bool /*utf8*/) {
    std::wstring wide;
    std::string encoded;
    if (!toWide(name, wide)) return name;
    toConsoleText(wide, encoded);
    return encoded;
}

bool outputIsConsole() { return isConsole(STD_OUTPUT_HANDLE); }

bool errorsGoToConsole() { return isConsole(STD_ERROR_HANDLE); }

bool consoleShowsUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

}  // namespace bmp565
