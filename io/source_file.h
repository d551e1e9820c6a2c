// A source named on the command line, read as bmp565-export reads its
// sources: the head of a file that can seek, the rest of it where the whole
// file is to be held, or all of a stream that cannot seek (standard input, a
// pipe); and bytes at any offset of a file that can seek, so that a bitmap's
// rows are read in any order without holding the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/memory.h"
#include "platform/output.h"

namespace bmp565 {

// What is read from standard input or another stream that cannot seek is
// held whole, up to this size.
constexpr std::uint64_t kStreamLimit = 256u * 1024 * 1024;

// A file that can seek is held whole, where it is to be, up to this size.
constexpr std::uint64_t kHeldFileLimit = std::uint64_t{1} << 30;

class SourceFile : public SeekableSource {
public:
    SourceFile() = default;
    ~SourceFile() override;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // "-" is standard input; `index` is the name's place in argv.
    bool open(const std::string& name, int index);

    // Reads the first `headBytes` bytes of a file that can seek, or the
    // whole of another.
    bool load(std::size_t headBytes);

    // Reads the rest of a file of which only the head is held. False with
    // the reason in words where it is too large to hold, the memory cannot
    // be had, or the reading fails.
    bool loadRest(std::string& reason);

    // What is held: the head, or all of the source.
    const std::uint8_t* bytes() const { return file_.data() ? file_.data() : bytes_.data(); }
    std::size_t held() const { return file_.data() ? file_.size() : bytes_.size(); }
    bool heldWhole() const { return whole_; }
    // Lets go of what is held, once nothing needs it any more.
    void release() {
        std::vector<std::uint8_t>().swap(bytes_);
        file_.release();
    }

    std::uint64_t size() const { return size_; }
    std::FILE* stream() const { return stream_; }

    // Reads `size` bytes at `offset` of a file that can seek.
    bool readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t size) override;

    // Why open(), load() or readAt() failed.
    const Cause& cause() const { return cause_; }

private:
    bool loadWhole();

    std::FILE* stream_ = nullptr;
    bool ownsStream_ = false;
    bool whole_ = false;
    std::vector<std::uint8_t> bytes_;  // the head, or a stream read whole
    LargeBlock file_;                  // a file that can seek, read whole
    std::uint64_t size_ = 0;
    Cause cause_;
};

}  // namespace bmp565
