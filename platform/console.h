// What the console gives: the two key waits, the choice of encoding, and the
// writing of the tool's texts.
#pragma once

#include "driver/texts.h"

namespace bmp565 {

// Prepares the process for its run: a report pipe that closes must not end
// the conversions, nor Ctrl+C a key wait.
void initConsole();

// The run's closing wait: the command processor's "pause", or a prompt of the
// same style and one key where there is none. Flushes standard output first.
void pauseForKey();

// One key press, no echo, no prompt; the key's value is ignored. Ends at once
// when standard input is not a console and has nothing more to give.
void readKeyNoEcho();

// True when standard output is a console that shows UTF-8 rather than GBK.
bool consoleWantsUtf8();

// True when standard output is a console or terminal rather than a file or pipe.
bool outputIsConsole();

void printLocal(const LocalText& text);

// Writes `text` as it stands; a percent sign is just a percent sign.
void printPlain(const char* text);

// Writes a file name. On a console, control bytes are shown as '?' so that a
// name cannot move the cursor, clear or retitle the screen; a file or pipe
// gets every byte as it is.
void printName(const char* name);

}  // namespace bmp565
