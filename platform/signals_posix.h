// The one owner of the signals that end the process, for the POSIX files of
// the platform layer: whatever ends the run leaves the terminal as the tool
// found it and no temporary file behind.
//
// Every signal whose default action ends the process is caught, unless the
// caller set it to be ignored (nohup): the handler puts the terminal back,
// removes a named temporary file, and ends the process by the same signal.
// SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a file-size
// limit is a failed write like any other. Program faults (SEGV, BUS, FPE,
// ILL, ABRT, TRAP, SYS) keep their own action. SIGTSTP during a key wait
// gives the terminal back before the process stops, and SIGCONT takes it
// again, as full-screen programs do. Both restart the call they interrupt,
// so that Ctrl+Z and fg leave a read from a pipe or a FIFO as it was.
#pragma once

#include <csignal>
#include <termios.h>

namespace bmp565::signals {

// Takes over the signals, once; later calls do nothing.
void install();

// While a key is awaited: the settings to put back, and those of the wait.
void holdTerminal(const termios& saved, const termios& raw);
// Puts the saved settings back, ending the hold.
void releaseTerminal();

// A temporary file to remove if the process is ended before it is published.
void guardTemporary(int folder, const char* name);
void releaseTemporary();

// Holds the ending signals back while a temporary file is made and guarded,
// so that none finds it unguarded.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sigset_t before_;
};

}  // namespace bmp565::signals
