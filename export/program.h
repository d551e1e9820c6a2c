// bmp565-export's exports, once its arguments are known (export/cli/):
// files, messages and exit status (0 written, 1 a refused or unreadable
// source or a failed write). Failures go to standard error, one line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/export.h"
#include "export/source_file.h"

namespace bmp565 {

// One picture, written as it is read; the exit status.
int exportOne(Arguments& args);

// The last part of a path.
std::string baseName(const std::string& path);

// Output names whose base name says nothing of the picture: those that
// stand for an open stream ("-", "/dev/stdout", "/dev/fd/1") and devices
// (NUL and CON on Windows, /dev/null): the export is named after its source,
// a table "pictures".
bool nameSaysNothing(const std::string& name);

// A PNG, JPEG, GIF or WebP, or a bitmap other than a 16-bit one (what
// --format=bmp writes), is no earlier export, whatever the format asked
// for: an output of that name is kept, for the reason kPictureKept.
bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t size);
extern const char kPictureKept[];

// Opens, reads and judges the source `name` (argument `index`) for
// `options`' format, decoding it whole where its steps ask for that, and
// notes pixels that are not opaque. `rowsOnce`: the export takes each row
// once, top-down, so that an opaque PNG may be decoded as its rows are read.
// False, with the reason printed, where it is refused or cannot be read.
bool prepareSource(const std::string& name, int index, const ExportOptions& options, bool rowsOnce,
                   SourceFile& source, SourceLayout& layout);

}  // namespace bmp565
