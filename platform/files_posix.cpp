#include "platform/files.h"
#include "platform/output.h"

#include <atomic>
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

std::uint64_t modifiedNs(const struct stat& st) {
#ifdef __APPLE__
    const timespec& t = st.st_mtimespec;
#else
    const timespec& t = st.st_mtim;
#endif
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

FileId idOf(const struct stat& st) {
    const std::uint64_t stamp = modifiedNs(st) ^ (static_cast<std::uint64_t>(st.st_size) << 32);
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, true, stamp};
}

}  // namespace

// A stream with no descriptor behind it is no file that an output could name.
FileId streamFileId(std::FILE* source) {
    struct stat st {};
    const int fd = source ? fileno(source) : -1;
    return fd >= 0 && fstat(fd, &st) == 0 ? idOf(st) : FileId{};
}

std::string systemErrorText(int error) { return std::strerror(error); }

Cause lastSystemError() { return Cause{errno, nullptr, nullptr}; }

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t base = baseNameOffset(path);
    return base == 0 ? std::string(".") : path.substr(0, base);
}

bool linksAreProtected() {
    static const bool on = [] {
        std::FILE* f = std::fopen("/proc/sys/fs/protected_symlinks", "r");
        const int c = f ? std::fgetc(f) : '0';
        if (f) std::fclose(f);
        return c != '0';
    }();
    return on;
}

// Linux refuses to follow a link that another user left in a sticky,
// world-writable folder such as /tmp, so that nobody can aim a victim's
// writes at the victim's own files; the tool follows links itself, so it
// keeps that rule itself.
bool mayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    struct stat dir {};
    if (stat(folderOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && dir.st_uid != st.st_uid;
    return !shared || !linksAreProtected();
}

// In a sticky folder only the owner of a file, or of the folder, may rename
// over it; anyone else who may write the file can only write it in place.
bool mayRenameOver(const std::string& name, const struct stat& st) {
    const uid_t me = geteuid();
    if (me == 0 || st.st_uid == me) return true;
    struct stat dir {};
    return stat(folderOf(name).c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX) || dir.st_uid == me;
}

// Follows `name` through its links as opening it would, to the name of the
// file that opening it creates or opens; the links themselves stay. `st` gets
// what that name is, and false is returned when nothing is there (errno says why).
bool followLinks(std::string& name, struct stat& st) {
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(name.c_str(), &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return true;
        if (!mayFollow(name, st)) {
            errno = EACCES;
            return false;
        }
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
// set to be ignored (nohup) stay ignored. A file-size limit is a failed write
// like a full disk, reported and survived, not the end of the run.
namespace cleanup {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
    struct sigaction before {}, handler {};
    sigemptyset(&handler.sa_mask);
    handler.sa_handler = onSignal;
    for (int sig : kEndingSignals) {
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) sigaction(sig, &handler, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

// Held back while a temporary file is made and armed, so that no signal
// finds one that is not yet known to the handler.
class Hold {
public:
    Hold() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : kEndingSignals) sigaddset(&ending, sig);
        sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~Hold() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sigset_t before_;
};

void arm(int dir, const std::string& temp) {
    std::strncpy(name, temp.c_str(), sizeof name - 1);
    directory = dir;
    std::atomic_signal_fence(std::memory_order_seq_cst);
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
        const cleanup::Hold hold;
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
        const cleanup::Hold hold;
        if (linkUnnamed(fd, dir, temp)) {
            cleanup::arm(dir, temp);
            return true;
        }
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
    // Written in place: emptied at the first write, so that an output that
    // is refused or fails before it has any bytes leaves the file as it was.
    bool truncatePending = false;
    Cause cause;
    FileId written;
};

OutputFile::OutputFile() : state_(new State) {}

OutputFile::~OutputFile() {
    discard();
    if (state_->dir >= 0) close(state_->dir);
}

FileId OutputFile::written() const { return state_->written; }

const Cause& OutputFile::cause() const { return state_->cause; }

bool OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
    State& out = *state_;
    if (out.truncatePending && ftruncate(out.fd, 0) != 0) {
        out.cause = lastSystemError();
        return false;
    }
    out.truncatePending = false;
    if (writeAll(out.fd, bytes, size)) return true;
    out.cause = lastSystemError();
    return false;
}

namespace {

// Devices, FIFOs and sockets are written as they are; a FIFO waits for its reader.
OpenResult openDirect(OutputFile::State& out, const std::string& name) {
    out.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out.fd < 0) return OpenResult::cannotCreate;
    out.way = Way::direct;
    return OpenResult::opened;
}

// Not atomic: the one way left where no file may be made or renamed beside it.
OpenResult openInPlace(OutputFile::State& out, const std::string& name) {
    const OpenResult result = openDirect(out, name);
    out.truncatePending = result == OpenResult::opened;
    return result;
}

// A temporary file in the output's directory: unnamed where the system can
// link one in later, else with a short unique name.
bool openTemporary(OutputFile::State& out, const std::string& name, mode_t mode) {
    // A name without a folder part is in the current directory itself.
    const std::size_t base = baseNameOffset(name);
    if (base == name.size()) return false;
    out.dir = base == 0 ? AT_FDCWD : open(folderOf(name).c_str(), kDirectoryHandle);
    if (out.dir < 0 && out.dir != AT_FDCWD) return false;
    out.base = name.substr(base);
    out.fd = createUnnamed(out.dir, mode);
    out.way = Way::unnamed;
    if (out.fd >= 0) return true;
    out.fd = createNamed(out.dir, mode, out.temp);
    out.way = out.fd >= 0 ? Way::named : Way::none;
    return out.fd >= 0;
}

OpenResult openTarget(OutputFile::State& out, const std::string& name, const OutputRequest& request);

}  // namespace

OpenResult OutputFile::open(const std::string& name, const OutputRequest& request) {
    const OpenResult result = openTarget(*state_, name, request);
    if (result == OpenResult::cannotCreate && !state_->cause.reason && !state_->cause.error) state_->cause = lastSystemError();
    return result;
}

namespace {

OpenResult openTarget(OutputFile::State& out, const std::string& name, const OutputRequest& request) {
    std::FILE* source = request.source;
    std::string target = name;
    struct stat st {};
    cleanup::install();
    if (!followLinks(target, st)) {
        if (errno != ENOENT) return OpenResult::cannotCreate;
        return openTemporary(out, target, 0666) ? OpenResult::opened : OpenResult::cannotCreate;
    }
    if (idOf(st) == streamFileId(source)) return OpenResult::sameAsSource;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return OpenResult::cannotCreate;
    }
    if (!S_ISREG(st.st_mode)) return openDirect(out, target);
    // A file there that we may not write is kept, as opening it for writing would fail.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return OpenResult::cannotCreate;
    if (request.written && request.written->contains(idOf(st))) {
        out.cause.reason = "written earlier in this run";
        return OpenResult::cannotCreate;
    }
    out.replacing = true;
    out.old = st;
    if (!mayRenameOver(target, st)) return openInPlace(out, target);
    // Private until it is complete; it takes the old file's mode when published.
    if (openTemporary(out, target, 0600)) return OpenResult::opened;
    if (errno != EACCES && errno != EPERM) return OpenResult::cannotCreate;
    // No new file may be made beside it, but the file itself may be written.
    return openInPlace(out, target);
}

}  // namespace

bool OutputFile::commit() {
    State& out = *state_;
    FileId& written = out.written;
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
