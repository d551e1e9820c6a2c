// File operations the conversion needs beyond standard streams: an output is
// written to a temporary file beside it and takes its final name only once it
// is complete, so a failed conversion never leaves a partial output nor costs
// the previous file of that name.
#pragma once

#include <cstdio>
#include <string>

namespace bmp565 {

struct TempFile {
    std::FILE* stream = nullptr;
    std::string name;  // empty for a file that has no name yet
};

// Creates a new temporary file in the directory of `finalName`, opened for
// binary update, with the permissions a newly created file would get.
// `stream` stays null when that fails, or when a file of the final name
// exists and may not be written.
TempFile createTempBeside(const std::string& finalName);

// Closes a completed temporary file and gives it the final name, replacing
// any file there. On failure the temporary file is gone and false returned.
bool commitTemp(TempFile& temp, const std::string& finalName);

// Closes and removes a temporary file whose content is not wanted.
void discardTemp(TempFile& temp);

// True when `path` is the very file open as `stream`, however it is spelled.
bool isSameFile(std::FILE* stream, const std::string& path);

}  // namespace bmp565
