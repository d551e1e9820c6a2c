// What the console gives: the two key waits, the choice of encoding, and the
// writing of the tool's texts.
#pragma once

#include <string>

namespace bmp565 {

// A text with Chinese characters: written in GBK (code page 936), or in UTF-8
// on a console that would show the GBK bytes as garbage.
struct LocalText {
    const char* gbk;
    const char* utf8;
};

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

// True when standard error is a console or terminal.
bool errorsGoToConsole();

// True when the console, where there is one, shows UTF-8 (the terminal's
// locale, or the console's code page 65001).
bool consoleShowsUtf8();

void printLocal(const LocalText& text);

// Writes `text` as it stands; a percent sign is just a percent sign.
void printPlain(const char* text);

// Writes a file name. On a console, control bytes are shown as '?' so that a
// name cannot move the cursor, clear or retitle the screen; a file or pipe
// gets every byte as it is.
void printName(const char* name);

// The name in the encoding of a console that shows UTF-8: on Windows the
// tool's names are in the ANSI code page and become UTF-8 there, so that one
// line does not mix two encodings; elsewhere the name as it is.
std::string consoleEncoded(const std::string& name, bool utf8);

// The name as a console shows it: control bytes (and, on a UTF-8 console,
// C1 controls and bytes of no valid character) become '?'.
std::string shownName(const std::string& name, bool utf8);

// The program's name in the lines of printCause.
void setProgramName(const char* name);

// One line on standard error, "PROGRAM: NAME: CAUSE", with the name and the
// cause shown as printName shows names where standard error is a console;
// "PROGRAM: CAUSE"
// where `name` is null. Every program of the tool prints its failures and
// notes with it.
void printCause(const char* name, const std::string& cause);

}  // namespace bmp565
