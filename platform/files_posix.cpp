#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmp565 {

std::FILE* openNamedSource(int /*index*/, const char* name, Cause& cause) {
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) cause = lastSystemError();
    return stream;
}

std::FILE* openListedSource(const char* name) {
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::FILE* stream = nullptr;
    // O_NONBLOCK changes nothing for a regular file, so it may stay.
    const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (plain) stream = fdopen(fd, "rb");
    if (!stream) {
        const int error = plain ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        close(fd);
        errno = error;
    }
    return stream;
}

void useBinaryStandardStreams() {}

std::size_t baseNameOffset(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string storedBaseName(const std::string& name) { return name.substr(baseNameOffset(name)); }

bool namesADevice(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

bool argumentIsExact(int /*index*/) { return true; }

std::string argumentAsTyped(int /*index*/, const char* name) { return name; }

}  // namespace bmp565
