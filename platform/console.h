// What the console gives: the two key waits, the choice of encoding, and the
// writing of the tool's texts.
#pragma once

namespace bmp565 {

// The run's closing wait: the command processor's "pause", or a prompt of the
// same style and one key where there is none. Flushes standard output first.
void pauseForKey();

// One key press, no echo, no prompt; the key's value is ignored. Ends at once
// when standard input is not a console and has nothing more to give.
void readKeyNoEcho();

// True when standard output is a console that shows UTF-8 rather than GBK.
bool consoleWantsUtf8();

// A text with Chinese characters: stored in GBK, with its UTF-8 form for
// consoles that would show the GBK bytes as garbage.
struct LocalText {
    const char* gbk;
    const char* utf8;
};

void printLocal(const LocalText& text);

// Writes `text` as it stands; a percent sign is just a percent sign.
void printPlain(const char* text);

}  // namespace bmp565
