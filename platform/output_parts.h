// The parts an output is made of, as each platform has them. Which parts an
// output uses, and in which order, is decided once, in output.cpp; each
// platform's file (output_posix.cpp, output_win32.cpp) only carries them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/output.h"

namespace bmp565 {

// What a name leads to, once its links are followed as opening it would.
enum class TargetKind {
    absent,       // nothing yet: a new file is made there
    diskFile,     // a regular file on a disk
    directory,
    notDiskFile,  // a device, FIFO, socket, pipe or console
    openFile,     // a name that stands for a file already open (/proc/self/fd/N), not a place in a folder
    stream,       // a named stream of a file (x.bmp:thumb), which no file can be renamed onto
};

struct TargetInfo {
    TargetKind kind = TargetKind::absent;
    FileId id;
    std::uint64_t size = 0;  // of a disk file, or of a stream's file
    // Set where the system would refuse to write the file (permissions,
    // read-only or append-only attributes): the file is kept.
    Cause refusal;
    // The system lets no file be renamed over this one (a mount point,
    // another user's file in a sticky folder, a folder that refuses removing
    // and renaming), or what the file has cannot be given to another (an
    // attribute this process may not read): it can only be written in place.
    bool renameRefused = false;
    // The name reaches the file through a link.
    bool throughLink = false;
    // The name stands for the process's own standard output (the same open
    // file, as /dev/stdout does): written through it, after what the
    // process wrote there before and before what it writes after.
    bool standardOutput = false;
};

// Where an output goes and what is being written there: the place the name
// leads to, the file open for writing, and a temporary file's name. Each
// platform defines it.
struct Target;
struct TargetDeleter {
    void operator()(Target* target) const;
};
using TargetPtr = std::unique_ptr<Target, TargetDeleter>;

// Follows `name` to the place it leads to. `derived` names are disk files in
// their source's folder, never devices. Null, with `cause`, where the name
// can lead nowhere (a missing folder, a loop of links, a name too long).
TargetPtr findTarget(const std::string& name, bool derived, TargetInfo& info, Cause& cause);

// Up to `size` bytes from the start of the disk file there (a stream's
// file, for a stream); 0 where it cannot be read, with the system's error
// left for lastSystemError().
std::size_t readTargetHead(Target& target, std::uint8_t* bytes, std::size_t size);

enum class TemporaryResult { created, refusedHere, failed };

// A new file beside the target, private until published (or, for a new
// output, with the permissions of a new file), that no other run can share.
// `refused` where the folder takes no new file but the target may still be
// written in place.
TemporaryResult createTemporary(Target& target, bool replacing, Cause& cause);

// Opens the target itself for writing, as opening its name would (creating
// it where it is gone, never emptying it), or, for the process's own
// standard output, takes that open file, with what is buffered for it
// written first. With `neverWait`, a FIFO with no reader is refused at once.
bool openTargetItself(Target& target, bool neverWait, Cause& cause);

// Empties the open target where it is a disk file: done at the first write of
// an output written in place, so that a refusal before it changes nothing.
bool emptyTargetFile(Target& target, Cause& cause);

bool writeTarget(Target& target, const std::uint8_t* bytes, std::size_t size, Cause& cause);

// Where the next write or read of the open file goes, and a read of `size`
// bytes from there: for a temporary file that its writer goes back over.
bool seekTarget(Target& target, std::uint64_t offset, Cause& cause);
bool readTarget(Target& target, std::uint8_t* bytes, std::size_t size, Cause& cause);

// Gives the temporary file what the file it replaces had: owner and group
// where the process may set them, permissions, access list and attributes.
bool carryOverAttributes(Target& target, Cause& cause);

// Closes the temporary file, checks that every byte reached it, and gives it
// the target's name. On failure nothing is published, the temporary file is
// removed and an earlier file keeps its name. `written` is its id.
bool publishTemporary(Target& target, bool replacing, FileId& written, Cause& cause);

// Closes the target written directly or in place.
bool closeTargetItself(Target& target, FileId& written, Cause& cause);

// Closes whatever is open and removes a temporary file.
void removeTemporary(Target& target);

// Shared by both platforms: a short name for a temporary file,
// "bmp565-xxxxxx.tmp", different from run to run and from call to call.
std::string nextTemporaryName();

// Where nextTemporaryName takes its names from; null restores its own.
// Tests hand out a name that is taken first.
void useTemporaryNames(std::string (*source)());

// The stamp of a file id, from its last change (in ns) and its size.
std::uint64_t idStamp(std::uint64_t changedNs, std::uint64_t size);

}  // namespace bmp565
