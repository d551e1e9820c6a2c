#include "platform/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmp565 {

namespace {

std::string directoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TempFile createTempBeside(const std::string& finalName) {
    TempFile temp;
    // A file there that we may not write is kept, as opening it for writing would fail.
    if (access(finalName.c_str(), F_OK) == 0 && access(finalName.c_str(), W_OK) != 0) return temp;
    std::string pattern = directoryOf(finalName) + "bmp565-XXXXXX.tmp";
    const int fd = mkstemps(&pattern[0], 4);
    if (fd < 0) return temp;
    temp.stream = fdopen(fd, "wb+");
    if (!temp.stream) {
        close(fd);
        unlink(pattern.c_str());
        return temp;
    }
    temp.name = pattern;
    return temp;
}

bool replaceWithTemp(const TempFile& temp, const std::string& finalName) {
    return chmod(temp.name.c_str(), newFileMode()) == 0 && rename(temp.name.c_str(), finalName.c_str()) == 0;
}

bool isSameFile(std::FILE* stream, const std::string& path) {
    struct stat opened {}, named {};
    if (fstat(fileno(stream), &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace bmp565
