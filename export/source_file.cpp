#include "export/source_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace bmp565 {
namespace {

// Rows are read a window at a time, about this many bytes, or one row.
constexpr std::size_t kWindowBytes = 256 * 1024;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Offsets beyond 2 GiB, with the C library's own 64-bit calls.
bool seekTo(std::FILE* stream, std::uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(stream, static_cast<__int64>(offset), whence) == 0;
#else
    return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t position(std::FILE* stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return ftello(stream);
#endif
}

// The size of a source that can seek; 0 for one that cannot, or is empty,
// which is read whole instead.
std::uint64_t seekableSize(std::FILE* stream) {
    if (!seekTo(stream, 0, SEEK_END)) return 0;
    const std::int64_t end = position(stream);
    if (end <= 0 || !seekTo(stream, 0, SEEK_SET)) return 0;
    return static_cast<std::uint64_t>(end);
}

// fread that goes on where a signal interrupted it (EINTR): a stop and a
// continue do not end a read.
std::size_t readFully(std::FILE* stream, std::uint8_t* bytes, std::size_t size) {
    std::size_t got = 0;
    for (;;) {
        errno = 0;
        got += std::fread(bytes + got, 1, size - got, stream);
        if (got == size || !std::ferror(stream) || errno != EINTR) return got;
        std::clearerr(stream);
    }
}

// Room for `size` bytes in all, grown by doubling but never past what the
// limit lets a stream hold, so that the last growth does not double it.
void makeRoom(std::vector<std::uint8_t>& bytes, std::size_t size) {
    if (size <= bytes.capacity()) return;
    constexpr auto most = static_cast<std::size_t>(kStreamLimit + kChunkBytes);
    bytes.reserve(std::max(size, std::min(2 * bytes.capacity(), most)));
}

Cause readCause(std::FILE* stream) {
    if (std::ferror(stream)) return lastSystemError();
    Cause cause;
    cause.reason = "it became shorter while it was read";
    return cause;
}

class HeldRows : public RowSupply {
public:
    HeldRows(const std::vector<std::uint8_t>& bytes, const SourceLayout& layout) : bytes_(bytes), layout_(layout) {}
    const std::uint8_t* row(std::uint64_t index) override {
        return bytes_.data() + layout_.dataOffset + index * layout_.rowBytes;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    SourceLayout layout_;
};

// A window of consecutive rows: read forwards from a row asked for after it,
// backwards from one asked for before it, so that a picture read from its
// last row to its first costs no more reads than one read in file order.
class WindowRows : public RowSupply {
public:
    WindowRows(std::FILE* stream, const SourceLayout& layout, Cause& cause)
        : stream_(stream), layout_(layout), cause_(cause),
          rows_(std::max<std::uint64_t>(1, kWindowBytes / layout.rowBytes)),
          window_(static_cast<std::size_t>(std::min(rows_, layout.height) * layout.rowBytes)) {}

    const std::uint8_t* row(std::uint64_t index) override {
        if ((index < first_ || index >= first_ + count_) && !load(windowStart(index))) return nullptr;
        return window_.data() + (index - first_) * layout_.rowBytes;
    }

private:
    // The last row is never followed by a later one: from it, or from before
    // the window, the reading goes backwards.
    std::uint64_t windowStart(std::uint64_t index) const {
        const bool backwards = index < first_ || index + 1 == layout_.height;
        if (!backwards) return index;
        return index + 1 >= rows_ ? index + 1 - rows_ : 0;
    }

    bool load(std::uint64_t start) {
        const std::uint64_t count = std::min(rows_, layout_.height - start);
        const auto size = static_cast<std::size_t>(count * layout_.rowBytes);
        if (!seekTo(stream_, layout_.dataOffset + start * layout_.rowBytes, SEEK_SET)) {
            cause_ = lastSystemError();
            return false;
        }
        if (readFully(stream_, window_.data(), size) != size) {
            cause_ = readCause(stream_);
            count_ = 0;
            return false;
        }
        first_ = start;
        count_ = count;
        return true;
    }

    std::FILE* stream_;
    SourceLayout layout_;
    Cause& cause_;
    std::uint64_t rows_;
    std::vector<std::uint8_t> window_;
    std::uint64_t first_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace

SourceFile::~SourceFile() {
    if (ownsStream_) std::fclose(stream_);
}

bool SourceFile::open(const std::string& name, int index) {
    if (name == "-") {
        stream_ = stdin;
        return true;
    }
    stream_ = openNamedSource(index, name.c_str(), cause_);
    ownsStream_ = stream_ != nullptr;
    return stream_ != nullptr;
}

bool SourceFile::load() {
    size_ = stream_ == stdin ? 0 : seekableSize(stream_);
    if (size_ == 0) return loadWhole();
    head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kSourceHeadBytes)));
    if (readFully(stream_, head_.data(), head_.size()) == head_.size()) return true;
    cause_ = readCause(stream_);
    return false;
}

// In chunks, so that memory grows with what is read, never with what a
// header claims.
bool SourceFile::loadWhole() {
    whole_ = true;
    for (;;) {
        const std::size_t held = head_.size();
        makeRoom(head_, held + kChunkBytes);
        head_.resize(held + kChunkBytes);
        const std::size_t got = readFully(stream_, head_.data() + held, kChunkBytes);
        head_.resize(held + got);
        if (head_.size() > kStreamLimit) {
            cause_ = Cause{};
            cause_.reason = stream_ == stdin
                                ? "it holds more than the 256 MiB that are taken from a stream; name a file instead"
                                : "it holds more than the 256 MiB that are taken from a file that cannot seek";
            return false;
        }
        if (got < kChunkBytes) break;
    }
    size_ = head_.size();
    if (!std::ferror(stream_)) return true;
    cause_ = lastSystemError();
    return false;
}

bool SourceFile::rowsFit(const SourceLayout& layout) {
    if (layout.rowBytes <= kRowLimit) return true;
    cause_ = Cause{};
    cause_.reason = "its rows are longer than the 64 MiB that a row may take in memory";
    return false;
}

std::unique_ptr<RowSupply> SourceFile::rows(const SourceLayout& layout) {
    if (pngRows_) return std::move(pngRows_);
    if (picture_) return pictureRows(*picture_, withAlpha_);
    if (whole_) return std::make_unique<HeldRows>(head_, layout);
    return std::make_unique<WindowRows>(stream_, layout, cause_);
}

}  // namespace bmp565
