#include "platform/signals_posix.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace bmp565::signals {

namespace {

volatile std::sig_atomic_t terminalHeld = 0;
termios savedTerminal;
termios rawTerminal;

volatile std::sig_atomic_t temporaryHeld = 0;
int temporaryFolder = -1;
char temporaryName[64];

sigset_t endingSet;

// Signals whose default action ends the process, other than program faults
// and the two the tool ignores.
std::vector<int> endingSignals() {
    std::vector<int> ending{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
#ifdef SIGIO
    ending.push_back(SIGIO);
#elif defined(SIGPOLL)
    ending.push_back(SIGPOLL);
#endif
#ifdef SIGXCPU
    ending.push_back(SIGXCPU);
#endif
#ifdef SIGPWR
    ending.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    ending.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
#endif
    return ending;
}

void putTerminalBack() {
    if (terminalHeld) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

void onEnding(int sig) {
    putTerminalBack();
    if (temporaryHeld) unlinkat(temporaryFolder, temporaryName, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered with its own action once the handler returns
}

// SA_RESTART: a read or write that a stop and continue interrupt goes on
// where it was, as it does for a program without handlers.
void setHandler(int sig, void (*handler)(int)) {
    struct sigaction caught {};
    caught.sa_mask = endingSet;
    caught.sa_flags = SA_RESTART;
    caught.sa_handler = handler;
    sigaction(sig, &caught, nullptr);
}

void unblock(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// Stops with the terminal given back; continues with the wait's settings.
void onStop(int sig) {
    putTerminalBack();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    unblock(sig);  // the process stops here, and goes on here when continued
    setHandler(sig, onStop);
    if (terminalHeld) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
}

void onContinue(int) {
    if (terminalHeld) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
}

// A signal that the caller set to be ignored stays ignored.
void catchUnlessIgnored(int sig, void (*handler)(int)) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) setHandler(sig, handler);
}

}  // namespace

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    sigemptyset(&endingSet);
    const std::vector<int> ending = endingSignals();
    for (int sig : ending) sigaddset(&endingSet, sig);
    for (int sig : ending) catchUnlessIgnored(sig, onEnding);
    catchUnlessIgnored(SIGTSTP, onStop);
    catchUnlessIgnored(SIGCONT, onContinue);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void holdTerminal(const termios& saved, const termios& raw) {
    savedTerminal = saved;
    rawTerminal = raw;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminalHeld = 1;
}

void releaseTerminal() {
    if (terminalHeld) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalHeld = 0;
}

void guardTemporary(int folder, const char* name) {
    std::strncpy(temporaryName, name, sizeof temporaryName - 1);
    temporaryFolder = folder;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryHeld = 1;
}

void releaseTemporary() { temporaryHeld = 0; }

Hold::Hold() { sigprocmask(SIG_BLOCK, &endingSet, &before_); }

Hold::~Hold() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace bmp565::signals
