#include "platform/signals_win32.h"

namespace bmp565::signals {

namespace {

SRWLOCK lock = SRWLOCK_INIT;
HANDLE guarded = INVALID_HANDLE_VALUE;

volatile LONG waiting = static_cast<LONG>(Wait::none);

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

// Marked for deletion, the file goes when its last handle closes, which
// the end of the process does.
void removeGuarded() {
    AcquireSRWLockExclusive(&lock);
    FILE_DISPOSITION_INFO remove{TRUE};
    if (guarded != INVALID_HANDLE_VALUE) SetFileInformationByHandle(guarded, FileDispositionInfo, &remove, sizeof remove);
    guarded = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&lock);
}

// Ctrl+C or Ctrl+Break during a key wait ends the wait as a key would,
// instead of ending the process; at any other time it ends the run as usual.
BOOL WINAPI onControl(DWORD event) {
    removeGuarded();
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    const LONG key = static_cast<LONG>(Wait::consoleKey);
    const LONG pause = static_cast<LONG>(Wait::pause);
    // One key is given; a second Ctrl+C finds the wait already ending.
    if (InterlockedCompareExchange(&waiting, pause, key) == key) return pressKey();
    if (waiting == static_cast<LONG>(Wait::pipeRead)) ExitProcess(0);
    return waiting == pause;
}

}  // namespace

void install() {
    static const bool installed = SetConsoleCtrlHandler(onControl, TRUE) != 0;
    (void)installed;
}

void beginWait(Wait wait) { InterlockedExchange(&waiting, static_cast<LONG>(wait)); }

void endWait() { InterlockedExchange(&waiting, static_cast<LONG>(Wait::none)); }

Hold::Hold() { AcquireSRWLockExclusive(&lock); }

Hold::~Hold() { ReleaseSRWLockExclusive(&lock); }

void guardTemporary(HANDLE file) { guarded = file; }

void releaseTemporary() { guarded = INVALID_HANDLE_VALUE; }

}  // namespace bmp565::signals
