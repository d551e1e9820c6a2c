#include "platform/console.h"

#include "platform/signals_posix.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace bmp565 {

namespace {

// The prompt of the Windows command processor's "pause", which stands in for it here.
const char kPausePrompt[] = "Press any key to continue . . . ";

// Raw mode without signal keys: Ctrl+C is read as a key like any other.
// The signals' owner puts the terminal back on every way out.
bool enterRawMode() {
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signals::install();
    signals::holdTerminal(saved, raw);
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

bool readOneByte() {
    unsigned char c;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n >= 0) return n == 1;
        if (errno != EINTR) return false;
    }
}

// Keys such as arrows send several bytes at once; take the rest of them too
// so that none is left for whatever reads the terminal next.
void drainKeySequence() {
    unsigned char rest[64];
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    while (poll(&pfd, 1, 30) > 0 && (pfd.revents & POLLIN)) {
        if (read(STDIN_FILENO, rest, sizeof rest) <= 0) break;
    }
}

// Standard error first, where both streams are buffered into one file: the
// causes come before the prompt, each on a line of its own, as on Windows.
void waitForKey() {
    std::fflush(stderr);
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO)) {
        readOneByte();
        return;
    }
    if (enterRawMode() && readOneByte()) drainKeySequence();
    signals::releaseTerminal();
}

}  // namespace

// A write to a report pipe whose reader has gone then fails quietly (EPIPE)
// instead of ending the run; outputs to a FIFO report it as a failed write.
void initConsole() { signals::install(); }

void pauseForKey() {
    printPlain(kPausePrompt);
    waitForKey();
    printPlain("\n");
    std::fflush(stdout);
}

void readKeyNoEcho() { waitForKey(); }

// Names on a terminal are in its own encoding already.
std::string consoleEncoded(const std::string& name, bool /*utf8*/) { return name; }

bool outputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

bool errorsGoToConsole() { return isatty(STDERR_FILENO) == 1; }

bool consoleShowsUtf8() {
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

}  // namespace bmp565
