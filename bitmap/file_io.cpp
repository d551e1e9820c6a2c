#include "bitmap/file_io.h"

#include <cerrno>
#include <utility>

namespace bmp565 {

FileSource::FileSource(std::FILE* stream) : stream_(stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }

std::size_t FileSource::read(std::uint8_t* buf, std::size_t size) {
    std::size_t got = 0;
    for (;;) {
        errno = 0;
        got += std::fread(buf + got, 1, size - got, stream_);
        if (got == size || !std::ferror(stream_)) return got;
        if (errno != EINTR) break;
        std::clearerr(stream_);
    }
    error_ = errno;
    return got;
}

bool FileSource::failed() const { return std::ferror(stream_) != 0; }

Cause FileSource::cause() const { return Cause{error_, error_ ? nullptr : "the source could not be read", nullptr}; }

FileSink::FileSink(std::string name, const OutputRequest& request, bool exact)
    : name_(std::move(name)), exact_(exact), request_(request) {}

bool FileSink::open() {
    result_ = exact_ ? file_.open(name_, request_) : OpenResult::cannotCreate;
    return result_ == OpenResult::opened;
}

bool FileSink::write(const std::uint8_t* buf, std::size_t size) { return file_.write(buf, size); }

bool FileSink::commit() { return file_.commit(); }

void FileSink::discard() { file_.discard(); }

Cause FileSink::cause() const {
    if (!exact_) return Cause{0, kNameNotExact, nullptr};
    if (result_ == OpenResult::sameAsSource) return Cause{0, "is the source file", nullptr};
    return file_.cause();
}

bool StandardOutputSink::write(const std::uint8_t* buf, std::size_t size) {
    if (std::fwrite(buf, 1, size, stdout) == size) return true;
    cause_ = lastSystemError();
    return false;
}

bool StandardOutputSink::finish() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    if (cause_.error == 0 && !cause_.reason) cause_ = lastSystemError();
    return false;
}

}  // namespace bmp565
