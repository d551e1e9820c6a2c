#include "platform/console.h"

#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace bmp565 {

namespace {

// What the run is waiting on: nothing; something that a console control
// event ends by itself (the command processor's pause, which sees the same
// event, or standard input that is no console); or a console key read.
enum Wait : LONG { noWait, endsByItself, consoleKey };

volatile LONG waiting = noWait;

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// An Enter key press, put into the console's input for the key read to take.
BOOL pressKey() {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    record.Event.KeyEvent.uChar.UnicodeChar = L'\r';
    DWORD written = 0;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &written);
    return TRUE;
}

// Ctrl+C or Ctrl+Break during a key wait ends the wait as a key would,
// instead of ending the process; at any other time it ends the run as usual.
BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // One key is given; a second Ctrl+C finds the wait already ending.
    if (InterlockedCompareExchange(&waiting, endsByItself, consoleKey) == consoleKey) return pressKey();
    return waiting == endsByItself;
}

}  // namespace

void initConsole() { SetConsoleCtrlHandler(onControl, TRUE); }

// The command processor prints its own prompt and takes the key.
void pauseForKey() {
    std::fflush(stdout);
    InterlockedExchange(&waiting, endsByItself);
    std::system("pause");
    InterlockedExchange(&waiting, noWait);
}

// _getch reports an extended key (arrows, F-keys) as two codes: both are
// taken so that none is left over. Shift, Ctrl or Alt alone give no code.
// Without a console to read, one byte of standard input, or its end, will do.
void readKeyNoEcho() {
    std::fflush(stdout);
    if (!isConsole(STD_INPUT_HANDLE)) {
        InterlockedExchange(&waiting, endsByItself);
        // One byte straight from the handle: a buffered read would take more.
        unsigned char byte;
        DWORD got = 0;
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
        InterlockedExchange(&waiting, noWait);
        return;
    }
    InterlockedExchange(&waiting, consoleKey);
    const int key = _getch();
    if (key == 0 || key == 0xE0) _getch();
    InterlockedExchange(&waiting, noWait);
}

bool outputIsConsole() { return isConsole(STD_OUTPUT_HANDLE); }

bool errorsGoToConsole() { return isConsole(STD_ERROR_HANDLE); }

bool consoleShowsUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

}  // namespace bmp565
