// An output file as one transaction: opened the way opening its name for
// writing would open it, then made safe, and published complete or not at all.
//
// What the name leads to decides how it is written:
//   nothing             a new file, written under a temporary name (or none)
//                       and given its name once complete
//   a disk file         replaced the same way; it keeps its permissions,
//                       owner, access list and attributes
//   the source itself   refused
//   no disk file        (a device, a FIFO, a pipe, the console) written directly
//   a stream of a file  (Windows: x.bmp:thumb) written in place, unless its
//                       file is one that the caller keeps or has read
//   a file that cannot  written in place, where the system lets nothing be
//   be replaced         made or renamed beside it (a mount point, a folder
//                       closed to new files, an append-only or immutable
//                       folder, another user's file in a sticky folder, an
//                       open file named through /proc), or where what it has
//                       cannot be read to be carried over
// Every refusal and failure keeps its cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace bmp565 {

// Why something failed: the system's error, or the tool's own reason.
struct Cause {
    int error = 0;                 // errno, or GetLastError() on Windows
    const char* reason = nullptr;  // the tool's own words, where no system call failed
    // Added to the text: what the failure did to an earlier file.
    const char* consequence = nullptr;

    // The reason, or the system's text for the error.
    std::string text() const;
};

// The error that the last failing system call left.
Cause lastSystemError();

// The tool's reason for a name that reached it only through look-alikes of
// what was typed (Windows): the same for a source and for an output.
extern const char kNameNotExact[];

// The system's own words for an error code (strerror, FormatMessage).
std::string systemErrorText(int error);

// Which file a name leads to: equal ids are the same file, however named.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;   // the low half of a 128-bit file id
    std::uint64_t index2 = 0;  // its high half, where the volume has one
    bool known = false;
    // The time and size of its last change: a file removed meanwhile may see
    // its index given to a new file, which this tells apart.
    std::uint64_t stamp = 0;
};

inline bool operator==(const FileId& a, const FileId& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index && a.index2 == b.index2;
}

// The id of the file behind an open stream; unknown for one with no file.
FileId streamFileId(std::FILE* stream);

// The disk files that one run has written, so that no later output of the
// same run overwrites one of them (a.bmp and a.BMP both give a_s.bmp).
class WrittenOutputs {
public:
    bool contains(const FileId& id) const;
    void add(const FileId& id);

private:
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>> ids_;
};

// What the caller knows about the output it asks for.
struct OutputRequest {
    // The file being converted: an output that leads to it is refused.
    std::FILE* source = nullptr;
    // Made from the source's name rather than given: it is a disk file in
    // the source's folder, never a device of a similar name.
    bool derived = false;
    // A FIFO with no reader is refused at once instead of waited for.
    bool neverWait = false;
    // Files that this run has written already are kept, where given, with
    // `writtenReason` as the cause ("written earlier in this run" if null).
    const WrittenOutputs* written = nullptr;
    const char* writtenReason = nullptr;
    // An existing disk file for which this says true is kept, with
    // `keepReason` as the cause: `head` holds its first `count` bytes (up
    // to 64), `size` is its length. One that cannot be read to judge it is
    // kept too, with the system's error.
    bool (*mustKeep)(const std::uint8_t* head, std::size_t count, std::uint64_t size) = nullptr;
    const char* keepReason = nullptr;
    // mustKeep judges only a file that the name reaches through a link.
    bool judgeOnlyThroughLinks = false;
};

enum class OpenResult { opened, sameAsSource, cannotCreate };

class OutputFile {
public:
    OutputFile();
    ~OutputFile();  // discards whatever was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    OpenResult open(const std::string& name, const OutputRequest& request);

    // open() in two steps, so that how the output is written is known before
    // anything of it is seen: plan() follows the name, judges what it leads
    // to and chooses the way, making a new file's temporary file, which no
    // name shows until commit(); openPlanned() then opens a target that is
    // written directly or in place (a FIFO, a device, a file that cannot be
    // replaced), which plan() only found. False from openPlanned(), with the
    // cause, where that target cannot be opened.
    OpenResult plan(const std::string& name, const OutputRequest& request);
    bool openPlanned();

    bool write(const std::uint8_t* bytes, std::size_t size);

    // For an output written under a temporary name (publishesWhole()): where
    // the next write or read goes, and a read of what was written there, so
    // that a part written earlier (a table whose fields are known last) is
    // written again. False, with the cause, where it fails or the output is
    // written otherwise.
    bool seek(std::uint64_t offset);
    bool readBack(std::uint8_t* bytes, std::size_t size);

    // Publishes the output under its name. On failure nothing is published
    // and an earlier file is kept, unless it was being written in place.
    bool commit();

    // Drops the output: a temporary file is removed, an earlier file kept.
    void discard();

    // The disk file that commit() published; unknown for a device.
    FileId written() const;

    // Why open(), write() or commit() failed.
    const Cause& cause() const;

    // What any failure from now on costs the earlier file, a failure to read
    // the source included: the words for it once a write in place has begun
    // (its earlier content is lost), else null.
    const char* lossOnFailure() const;

    // Whether the output is written under a temporary name and published
    // once complete, so that a failure before commit() leaves no trace;
    // known once plan() has chosen.
    bool publishesWhole() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace bmp565
