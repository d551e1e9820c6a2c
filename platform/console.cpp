#include "platform/console.h"

#include <cstdio>
#include <string>

namespace bmp565 {

void printLocal(const LocalText& text) {
    static const bool utf8 = consoleWantsUtf8();
    printPlain(utf8 ? text.utf8 : text.gbk);
}

void printPlain(const char* text) { std::fputs(text, stdout); }

void printName(const char* name) {
    static const bool console = outputIsConsole();
    if (!console) return printPlain(name);
    std::string shown(name);
    for (char& c : shown) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    printPlain(shown.c_str());
}

}  // namespace bmp565
