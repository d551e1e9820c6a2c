// The files the tool reads and writes, as the platform has them.
//
// An output is opened the way opening its name for writing would open it, and
// then made safe: a disk file is written to a temporary file beside it and
// takes its name only once it is complete (a failed conversion leaves neither
// a partial output nor the loss of the previous file of that name); a device,
// FIFO or other node is written directly; a link is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace bmp565 {

// Which file a name leads to: equal ids are the same file, however named.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    // The time and size of its last change: a file removed meanwhile may see
    // its index given to a new file, which this tells apart.
    std::uint64_t stamp = 0;
};

inline bool operator==(const FileId& a, const FileId& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Opens a source named on the command line for reading, as "rb" would; null
// when it cannot be read. `index` is its place in argv.
std::FILE* openNamedSource(int index, const char* name);

// Opens a source found in the listing: only a plain disk file is opened, never
// through a link nor a device, and never with a wait; null otherwise.
std::FILE* openListedSource(const char* name);

// Where the file name starts in `path`, after its directory part.
std::size_t baseNameOffset(const std::string& path);

// True when argument `index` of the command line reached the tool exactly as
// typed; false where the system had to substitute characters in it.
bool argumentIsExact(int index);

enum class OpenResult { opened, sameAsSource, cannotCreate };

class OutputFile {
public:
    OutputFile();
    ~OutputFile();  // discards whatever was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `name` for writing the converted `source`. Refuses the source
    // itself and an existing disk file that may not be written.
    OpenResult open(const std::string& name, std::FILE* source);

    // The disk file that `name` named when opened; unknown for a new file or a device.
    FileId replaced() const;

    bool write(const std::uint8_t* bytes, std::size_t size);

    // Publishes the output under its name and returns the id of the file
    // written. On failure nothing is published and the earlier file is kept.
    bool commit(FileId& written);

    // Drops the output: a temporary file is removed, the earlier file kept.
    void discard();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace bmp565
