#include "io/source_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace bmp565 {
namespace {

// A stream is read in chunks of this size.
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

bool SourceFile::load(std::size_t headBytes) {
    size_ = stream_ == stdin ? 0 : seekableSize(stream_);
    if (size_ == 0) return loadWhole();
    bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, headBytes)));
    if (readFully(stream_, bytes_.data(), bytes_.size()) == bytes_.size()) return true;
    cause_ = readCause(stream_);
    return false;
}

// In chunks, so that memory grows with what is read, never with what a
// header claims.
bool SourceFile::loadWhole() {
    whole_ = true;
    for (;;) {
        const std::size_t held = bytes_.size();
        makeRoom(bytes_, held + kChunkBytes);
        bytes_.resize(held + kChunkBytes);
        const std::size_t got = readFully(stream_, bytes_.data() + held, kChunkBytes);
        bytes_.resize(held + got);
        if (bytes_.size() > kStreamLimit) {
            cause_ = Cause{};
            cause_.reason = stream_ == stdin
                                ? "it holds more than the 256 MiB that are taken from a stream; name a file instead"
                                : "it holds more than the 256 MiB that are taken from a file that cannot seek";
            return false;
        }
        if (got < kChunkBytes) break;
    }
    size_ = bytes_.size();
    if (!std::ferror(stream_)) return true;
    cause_ = lastSystemError();
    return false;
}

bool SourceFile::loadRest(std::string& reason) {
    if (size_ > kHeldFileLimit) {
        reason = "it is " + std::to_string(size_) +
                 " bytes long, more than the 1 GiB of a source that is decoded whole";
        return false;
    }
    const std::size_t headCount = bytes_.size();
    if (!file_.allocate(static_cast<std::size_t>(size_))) {
        reason = "memory exhausted";
        return false;
    }
    std::memcpy(file_.data(), bytes_.data(), headCount);
    std::vector<std::uint8_t>().swap(bytes_);
    const std::size_t rest = file_.size() - headCount;
    whole_ = true;
    if (std::fread(file_.data() + headCount, 1, rest, stream_) == rest) return true;
    cause_ = Cause{};
    if (std::ferror(stream_)) cause_ = lastSystemError();
    if (!std::ferror(stream_)) cause_.reason = "it became shorter while it was read";
    reason = "cannot read: " + cause_.text();
    return false;
}

bool SourceFile::readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t size) {
    if (!seekTo(stream_, offset, SEEK_SET)) {
        cause_ = lastSystemError();
        return false;
    }
    if (readFully(stream_, buf, size) == size) return true;
    cause_ = readCause(stream_);
    return false;
}

}  // namespace bmp565
