#include "platform/console.h"

#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace bmp565 {

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

// The command processor prints its own prompt and takes the key.
void pauseForKey() {
    std::fflush(stdout);
    std::system("pause");
}

// _getch reports an extended key (arrows, F-keys) as two codes: both are
// taken so that none is left over. Shift, Ctrl or Alt alone give no code.
// Without a console to read, one byte of standard input, or its end, will do.
void readKeyNoEcho() {
    std::fflush(stdout);
    if (!isConsole(STD_INPUT_HANDLE)) {
        std::fgetc(stdin);
        return;
    }
    const int key = _getch();
    if (key == 0 || key == 0xE0) _getch();
}

void initConsole() {}

bool outputIsConsole() { return isConsole(STD_OUTPUT_HANDLE); }

bool consoleWantsUtf8() { return isConsole(STD_OUTPUT_HANDLE) && GetConsoleOutputCP() == CP_UTF8; }

}  // namespace bmp565
