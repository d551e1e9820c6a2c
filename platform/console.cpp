#include "platform/console.h"

#include <cstdio>
#include <string>

namespace bmp565 {

namespace {

const char* programName = "bmp565";

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The length of the valid UTF-8 character at `at`, 0 where there is none:
// overlong forms, surrogates and values past U+10FFFF are no characters.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t size = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                            : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (size == 0 || at + size > text.size()) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = size > 1 ? byte(at + 1) : 0x80;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return size;
}

// U+0080 to U+009F, which terminals take for control codes (0x9B is CSI).
bool isC1Control(const std::string& text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

std::string shownName(const std::string& name, bool utf8) {
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t size = utf8 ? utf8Length(name, at) : 1;
        const bool harmless = size == 1 ? !isControl(static_cast<unsigned char>(name[at]))
                                        : size > 1 && !isC1Control(name, at);
        shown += harmless ? name.substr(at, size) : std::string("?");
        at += size == 0 ? 1 : size;
    }
    return shown;
}

bool consoleWantsUtf8() { return outputIsConsole() && consoleShowsUtf8(); }

void printLocal(const LocalText& text) {
    static const bool utf8 = consoleWantsUtf8();
    printPlain(utf8 ? text.utf8 : text.gbk);
}

void printPlain(const char* text) { std::fputs(text, stdout); }

void printName(const char* name) {
    static const bool console = outputIsConsole();
    static const bool utf8 = console && consoleWantsUtf8();
    printPlain(console ? shownName(consoleEncoded(name, utf8), utf8).c_str() : name);
}

void setProgramName(const char* name) { programName = name; }

namespace {

// Where standard error is no console it is buffered like standard output,
// so that a directory of skewed pictures costs no write call a file; the key
// waits flush it first.
bool bufferErrorsUnlessConsole() {
    const bool console = errorsGoToConsole();
    if (!console) std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    return console;
}

}  // namespace

void printCause(const char* name, const std::string& cause) {
    static const bool console = bufferErrorsUnlessConsole();
    static const bool utf8 = console && consoleShowsUtf8();
    // A cause may quote what was typed (an option, an operand): on a console
    // it is shown as safely as a name.
    const std::string said = console ? shownName(cause, utf8) : cause;
    if (!name) {
        std::fprintf(stderr, "%s: %s\n", programName, said.c_str());
        return;
    }
    const std::string shown = console ? shownName(consoleEncoded(name, utf8), utf8) : std::string(name);
    std::fprintf(stderr, "%s: %s: %s\n", programName, shown.c_str(), said.c_str());
}

}  // namespace bmp565
