#include "platform/files.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmp565 {

namespace {

std::string directoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Six letters that differ from run to run and from call to call.
std::string uniqueTag() {
    static std::uint64_t state = static_cast<std::uint64_t>(getpid()) << 32 ^
                                 static_cast<std::uint64_t>(std::time(nullptr)) ^
                                 reinterpret_cast<std::uintptr_t>(&state);
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string tag(6, 'a');
    for (int i = 0; i < 6; ++i) tag[i] = static_cast<char>('a' + (state >> (40 + 4 * i)) % 26);
    return tag;
}

// Created with mode 0666 like any new file, so the umask alone decides what
// the finished output may be; O_EXCL keeps two runs from sharing a name.
int createUnique(const std::string& dir, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = dir + "bmp565-" + uniqueTag() + ".tmp";
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Linux can create a file with no name at all and link it into place once
// complete: a new output then costs no rename, and nothing of it is ever seen
// under any name before it is whole. The link goes through /proc.
int createUnnamed(const std::string& dir) {
#ifdef O_TMPFILE
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (canLink) return open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)dir;
#endif
    return -1;
}

bool linkUnnamed(std::FILE* stream, const std::string& finalName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream));
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, finalName.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

TempFile createTempBeside(const std::string& finalName) {
    TempFile temp;
    // A file there that we may not write is kept, as opening it for writing would fail.
    const bool exists = access(finalName.c_str(), W_OK) == 0;
    if (!exists && errno != ENOENT) return temp;
    const std::string dir = directoryOf(finalName);
    std::string name;
    int fd = exists ? -1 : createUnnamed(dir);
    if (fd < 0) fd = createUnique(dir, name);
    if (fd < 0) return temp;
    temp.stream = fdopen(fd, "wb+");
    if (!temp.stream) {
        close(fd);
        if (!name.empty()) unlink(name.c_str());
        return temp;
    }
    temp.name = name;
    return temp;
}

bool commitTemp(TempFile& temp, const std::string& finalName) {
    if (temp.name.empty()) {
        // The link fails rather than replace a file made there meanwhile.
        const bool linked = linkUnnamed(temp.stream, finalName);
        const bool closed = std::fclose(temp.stream) == 0;
        if (linked && !closed) unlink(finalName.c_str());
        return linked && closed;
    }
    const bool ok = std::fclose(temp.stream) == 0 && rename(temp.name.c_str(), finalName.c_str()) == 0;
    if (!ok) unlink(temp.name.c_str());
    return ok;
}

void discardTemp(TempFile& temp) {
    std::fclose(temp.stream);
    if (!temp.name.empty()) unlink(temp.name.c_str());
}

bool isSameFile(std::FILE* stream, const std::string& path) {
    struct stat opened {}, named {};
    if (fstat(fileno(stream), &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace bmp565
