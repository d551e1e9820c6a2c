#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmp565 {

namespace {

#ifdef O_PATH
constexpr int kDirectoryHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryHandle = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

FileId idOf(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// A stream with no descriptor behind it is no file that an output could name.
FileId sourceId(std::FILE* source) {
    struct stat st {};
    const int fd = fileno(source);
    return fd >= 0 && fstat(fd, &st) == 0 ? idOf(st) : FileId{};
}

// Follows `name` through its links as opening it would, to the name of the
// file that opening it creates or opens; the links themselves stay. `st` gets
// what that name is, and false is returned when nothing is there (errno says why).
bool followLinks(std::string& name, struct stat& st) {
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(name.c_str(), &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t size = readlink(name.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(target, static_cast<std::size_t>(size));
        name = to[0] == '/' ? to : name.substr(0, baseNameOffset(name)) + to;
    }
    errno = ELOOP;
    return false;
}

// Six letters that differ from run to run and from call to call.
std::string uniqueTemporaryName() {
    static std::uint64_t state = static_cast<std::uint64_t>(getpid()) << 32 ^
                                 static_cast<std::uint64_t>(std::time(nullptr)) ^
                                 reinterpret_cast<std::uintptr_t>(&state);
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string name = "bmp565-aaaaaa.tmp";
    for (int i = 0; i < 6; ++i) name[7 + i] = static_cast<char>('a' + (state >> (40 + 4 * i)) % 26);
    return name;
}

}  // namespace

// A named temporary file is removed when the run is ended by a signal, so an
// interrupted conversion leaves nothing behind. Signals that the caller has
// set to be ignored (nohup) stay ignored.
namespace cleanup {
namespace {

volatile std::sig_atomic_t armed = 0;
int directory = -1;
char name[32];

void onSignal(int sig) {
    if (armed) unlinkat(directory, name, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
        struct sigaction before {}, handler {};
        handler.sa_handler = onSignal;
        sigemptyset(&handler.sa_mask);
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) sigaction(sig, &handler, nullptr);
    }
}

void arm(int dir, const std::string& temp) {
    armed = 0;
    std::strncpy(name, temp.c_str(), sizeof name - 1);
    directory = dir;
    armed = 1;
}

void disarm() { armed = 0; }

}  // namespace
}  // namespace cleanup

namespace {

// Linux can create a file with no name at all and link it into place once
// complete: nothing of it is ever seen under any name before it is whole, and
// a run killed outright leaves nothing. The link goes through /proc.
int createUnnamed(int dir, mode_t mode) {
#if defined(O_TMPFILE) && !defined(BMP565_NO_UNNAMED_FILES)
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (canLink) return openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    (void)dir;
    (void)mode;
#endif
    errno = EOPNOTSUPP;
    return -1;
}

bool linkUnnamed(int fd, int dir, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// O_EXCL, and a new name for each try, keep two runs from sharing a file.
int createNamed(int dir, mode_t mode, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = uniqueTemporaryName();
        const int fd = openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) cleanup::arm(dir, temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the unnamed file a short unique name in `dir`, for a rename.
bool nameUnnamed(int fd, int dir, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = uniqueTemporaryName();
        cleanup::arm(dir, temp);
        if (linkUnnamed(fd, dir, temp)) return true;
        cleanup::disarm();
        if (errno != EEXIST) return false;
    }
    return false;
}

bool renameInto(int dir, const std::string& temp, const std::string& base) {
    const bool moved = renameat(dir, temp.c_str(), dir, base.c_str()) == 0;
    if (!moved) unlinkat(dir, temp.c_str(), 0);
    cleanup::disarm();
    return moved;
}

// The old owner and group where this process may set them (root may; an
// owner may give its file any group it is in), else this process's own, as
// for a new file. Then the permission bits, which a change of owner clears in part.
void takeOwnerAndMode(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)!fchmod(fd, old.st_mode & 07777);
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::FILE* openNamedSource(int /*index*/, const char* name) { return std::fopen(name, "rb"); }

std::FILE* openListedSource(const char* name) {
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::FILE* stream = nullptr;
    // O_NONBLOCK changes nothing for a regular file, so it may stay.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) stream = fdopen(fd, "rb");
    if (!stream) close(fd);
    return stream;
}

std::size_t baseNameOffset(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool argumentIsExact(int /*index*/) { return true; }

// How the output is being written: into a file with no name yet, into a
// temporary file with a name, or directly into the node itself.
enum class Way { none, unnamed, named, direct };

struct OutputFile::State {
    Way way = Way::none;
    int fd = -1;
    int dir = -1;
    std::string base;
    std::string temp;
    bool replacing = false;
    struct stat old {};
};

OutputFile::OutputFile() : state_(new State) {}

OutputFile::~OutputFile() {
    discard();
    if (state_->dir >= 0) close(state_->dir);
}

FileId OutputFile::replaced() const { return state_->replacing ? idOf(state_->old) : FileId{}; }

bool OutputFile::write(const std::uint8_t* bytes, std::size_t size) { return writeAll(state_->fd, bytes, size); }

namespace {

// Devices, FIFOs and sockets are written as they are; a FIFO waits for its reader.
OpenResult openDirect(OutputFile::State& out, const std::string& name, int flags) {
    out.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    if (out.fd < 0) return OpenResult::cannotCreate;
    out.way = Way::direct;
    return OpenResult::opened;
}

// A temporary file in the output's directory: unnamed where the system can
// link one in later, else with a short unique name.
bool openTemporary(OutputFile::State& out, const std::string& name, mode_t mode) {
    // A name without a folder part is in the current directory itself.
    const std::size_t base = baseNameOffset(name);
    if (base == name.size()) return false;
    out.dir = base == 0 ? AT_FDCWD : open(name.substr(0, base).c_str(), kDirectoryHandle);
    if (out.dir < 0 && out.dir != AT_FDCWD) return false;
    out.base = name.substr(base);
    cleanup::install();
    out.fd = createUnnamed(out.dir, mode);
    out.way = Way::unnamed;
    if (out.fd >= 0) return true;
    out.fd = createNamed(out.dir, mode, out.temp);
    out.way = out.fd >= 0 ? Way::named : Way::none;
    return out.fd >= 0;
}

}  // namespace

OpenResult OutputFile::open(const std::string& name, std::FILE* source) {
    State& out = *state_;
    std::string target = name;
    struct stat st {};
    if (!followLinks(target, st)) {
        if (errno != ENOENT) return OpenResult::cannotCreate;
        return openTemporary(out, target, 0666) ? OpenResult::opened : OpenResult::cannotCreate;
    }
    if (idOf(st) == sourceId(source)) return OpenResult::sameAsSource;
    if (S_ISDIR(st.st_mode)) return OpenResult::cannotCreate;
    if (!S_ISREG(st.st_mode)) return openDirect(out, target, 0);
    // A file there that we may not write is kept, as opening it for writing would fail.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return OpenResult::cannotCreate;
    out.replacing = true;
    out.old = st;
    // Private until it is complete; it takes the old file's mode when published.
    if (openTemporary(out, target, 0600)) return OpenResult::opened;
    if (errno != EACCES && errno != EPERM) return OpenResult::cannotCreate;
    // No new file may be made beside it, but the file itself may be written.
    return openDirect(out, target, O_TRUNC);
}

bool OutputFile::commit(FileId& written) {
    State& out = *state_;
    struct stat st {};
    if (out.replacing && out.way != Way::direct) takeOwnerAndMode(out.fd, out.old);
    if (fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode)) written = idOf(st);
    bool published = true;
    if (out.way == Way::unnamed) {
        // A file that appeared under the name meanwhile is replaced, as an old one is.
        const bool linked = !out.replacing && linkUnnamed(out.fd, out.dir, out.base);
        if (!linked) published = nameUnnamed(out.fd, out.dir, out.temp) && renameInto(out.dir, out.temp, out.base);
    }
    const bool closed = close(out.fd) == 0;
    out.fd = -1;
    if (out.way == Way::named) published = closed && renameInto(out.dir, out.temp, out.base);
    out.way = Way::none;
    return published && closed;
}

void OutputFile::discard() {
    State& out = *state_;
    if (out.fd >= 0) close(out.fd);
    if (out.way == Way::named) unlinkat(out.dir, out.temp.c_str(), 0);
    cleanup::disarm();
    out.fd = -1;
    out.way = Way::none;
}

}  // namespace bmp565
