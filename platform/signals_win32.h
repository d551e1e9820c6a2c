// The one owner of console control events (Ctrl+C, Ctrl+Break, the closing
// of the console) for the Windows files of the platform layer: whatever ends
// the run leaves no temporary file behind, and a key wait ends as a key would.
//
// The handler runs in a thread of its own, which the system starts for each
// event: the temporary file is guarded under a lock that both sides take.
#pragma once

#include <windows.h>

namespace bmp565::signals {

// Takes over the console control events, once; later calls do nothing.
void install();

// What the run is waiting on while a key is awaited.
enum class Wait {
    none,
    // The command processor's pause: it sees the same event and ends itself.
    pause,
    // A console key read: the event gives it a key.
    consoleKey,
    // A read of standard input that is no console: no event ends a ReadFile
    // on a pipe, so the event ends the process, with status 0 as a key would.
    pipeRead,
};

void beginWait(Wait wait);
void endWait();

// Holds the handler back while a temporary file is made, guarded, published
// or removed, so that it never finds one half done.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Under a Hold: a temporary file, open with DELETE access, to remove through
// its own handle if the run is ended before it is published.
void guardTemporary(HANDLE file);
void releaseTemporary();

}  // namespace bmp565::signals
