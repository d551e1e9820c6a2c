// The sources the tool reads and the names it works with, as the platform
// has them; outputs are in platform/output.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/output.h"

namespace bmp565 {

// Opens a source named on the command line for reading, as "rb" would; null,
// with `cause`, when it cannot be read. `index` is its place in argv.
std::FILE* openNamedSource(int index, const char* name, Cause& cause);

// Opens a source found in the listing: only a plain disk file is opened, never
// through a link nor a device, and never with a wait; null otherwise.
std::FILE* openListedSource(const char* name);

// Standard input and output carry bytes unchanged (binary mode on Windows).
void useBinaryStandardStreams();

// Where the file name starts in `path`, after its directory part.
std::size_t baseNameOffset(const std::string& path);

// The name of the file that opening `name` makes or opens, without its
// folder: on Windows the last part of what GetFullPathNameW makes of it,
// without the dots and spaces that end a name ("o.bmp." is stored as
// o.bmp), except for a "\\?\" name, stored as written, and a device, and
// without the name of a stream ("st.bin:thumb" is a stream of st.bin);
// elsewhere the last part of `name` itself.
std::string storedBaseName(const std::string& name);

// Whether `name` opens a device rather than a file (NUL, CON, COM1 or a
// "\\.\" name on Windows; a character or block device elsewhere, such as
// /dev/null): what is written there has no name of its own.
bool namesADevice(const std::string& name);

// True when argument `index` of the command line reached the tool exactly as
// typed; false where the system had to substitute characters in it.
bool argumentIsExact(int index);

// Argument `index` of the command line as messages show it: where the
// system took it only through look-alikes (argv holds "a.h" for a typed
// "ａ.h", a name of another file), as typed, with '?' for each character
// that the code page lacks, as the listing gives such names; else `name`,
// argv's own.
std::string argumentAsTyped(int index, const char* name);

// The command line with every argument as argumentAsTyped gives it, for a
// program that takes its names from there: its messages then show what was
// typed, and opening such a name is still refused by its index.
class TypedArguments {
public:
    TypedArguments(int argc, char** argv) {
        for (int i = 0; i < argc; ++i) typed_.push_back(argumentAsTyped(i, argv[i]));
        for (std::string& argument : typed_) argv_.push_back(&argument[0]);
        argv_.push_back(nullptr);
    }
    TypedArguments(const TypedArguments&) = delete;
    TypedArguments& operator=(const TypedArguments&) = delete;
    char** argv() { return argv_.data(); }

private:
    std::vector<std::string> typed_;
    std::vector<char*> argv_;
};

}  // namespace bmp565
