// bmp565-export's exports, once its arguments are known (export/cli/):
// files, messages and exit status (0 written, 1 a refused or unreadable
// source or a failed write). Failures go to standard error, one line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/export.h"
#include "export/source.h"

namespace bmp565 {

// One picture, written as it is read (coded rows written as C, to an output
// not published whole, read twice: first to count them); the exit status.
int exportOne(Arguments& args);

// Whether the pictures go out as a table rather than one picture alone.
bool isCollection(const Arguments& args);

// Every picture in one table, in args' format, to args' output; the exit
// status (export/collection.cpp).
int exportCollection(const Arguments& args);

// What a note of pixels that are not opaque says of them: their stored
// colour is used, and the options that keep their alpha (where the format
// takes it) or blend them onto a colour.
std::string notOpaqueAdvice(const ExportOptions& options);

// Says on standard error that `notOpaque` of the `pixels` pixels of the
// picture from `source` are not opaque.
void noteNotOpaque(const std::string& source, std::uint64_t notOpaque, std::uint64_t pixels,
                   const ExportOptions& options);

// The last part of a path.
std::string baseName(const std::string& path);

// Output names whose base name says nothing of the picture: those that
// stand for an open stream ("-", "/dev/stdout", "/dev/fd/1") and devices
// (NUL and CON on Windows, /dev/null): the export is named after its source,
// a table "pictures".
bool nameSaysNothing(const std::string& name);

// A PNG, JPEG, GIF or WebP, or a bitmap other than a 16-bit one or one
// that carries the export's mark (what --format=bmp writes, formats/bmp.h),
// is no earlier export, whatever the format asked for: an output of that
// name is kept, for the reason kPictureKept.
bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t size);
extern const char kPictureKept[];

// What the export asks of a source's rows for `options`: the picture whole
// for a step or alpha, and each row once, top-down, where `output` is a file.
RowsWanted rowsWanted(const ExportOptions& options, const std::string& output);

}  // namespace bmp565
