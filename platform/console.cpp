#include "platform/console.h"

#include <cstdio>

namespace bmp565 {

void printLocal(const LocalText& text) {
    static const bool utf8 = consoleWantsUtf8();
    printPlain(utf8 ? text.utf8 : text.gbk);
}

void printPlain(const char* text) { std::fputs(text, stdout); }

}  // namespace bmp565
