// The system's share of directory mode and nothing else: for every name of
// the current folder that ends in ".bmp" but not "_s.bmp", open it, read it
// whole (up to 1 MiB), make the output, write 54 + 2/3 of the rest, close.
// No checks, no report, no care for what the name leads to: what is left of
// a conversion once everything but the system calls is taken away.
//   folder_floor plain     the output made under its name (O_CREAT | O_EXCL),
//                          as a careless converter would make it
//   folder_floor unnamed   made with no name (O_TMPFILE) and linked in place
//                          once written, as bmp565 makes a new output
// Linux only; bench/compare.sh builds and times it beside bmp565 and cp -r.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

unsigned char block[1 << 20];

bool isSource(const std::string& name) {
    const auto endsWith = [&](const char* end) {
        const std::size_t n = std::strlen(end);
        return name.size() >= n && name.compare(name.size() - n, n, end) == 0;
    };
    return endsWith(".bmp") && !endsWith("_s.bmp");
}

int makeOutput(const std::string& name, bool unnamed) {
    if (!unnamed) return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool publish(int out, const std::string& name, bool unnamed) {
    if (!unnamed) return true;
    if (linkat(out, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool convert(const std::string& name, bool unnamed) {
    const int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const ssize_t got = read(in, block, sizeof block);
    close(in);
    if (got < 54) return false;
    const std::string outName = name.substr(0, name.size() - 4) + "_s.bmp";
    const int out = makeOutput(outName, unnamed);
    if (out < 0) return false;
    const auto size = static_cast<std::size_t>(54 + (got - 54) / 3 * 2);
    const bool done = write(out, block, size) == static_cast<ssize_t>(size) && publish(out, outName, unnamed);
    return close(out) == 0 && done;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unnamed = argc > 1 && std::strcmp(argv[1], "unnamed") == 0;
    DIR* folder = opendir(".");
    if (!folder) return 1;
    int failed = 0;
    while (const dirent* entry = readdir(folder)) {
        const bool file = entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
        if (file && isSource(entry->d_name) && !convert(entry->d_name, unnamed)) ++failed;
    }
    closedir(folder);
    if (failed) std::fprintf(stderr, "folder_floor: %d files failed\n", failed);
    return failed ? 1 : 0;
}
