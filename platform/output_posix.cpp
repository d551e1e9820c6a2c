#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

#include "platform/output_parts.h"
#include "platform/permissions_posix.h"
#include "platform/signals_posix.h"

// Every name is worked out relative to a handle of its folder, never joined
// into one long string: a link whose target, joined to its folder, would pass
// PATH_MAX is followed as the kernel follows it, and temporary files are made
// and renamed in the very folder that was looked at.
namespace bmp565 {

std::string systemErrorText(int error) { return std::strerror(error); }

Cause lastSystemError() { return Cause{errno, nullptr, nullptr}; }

namespace {

#ifdef O_PATH
constexpr int kFolderHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderHandle = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateMode = 0600;

// A stat of the target together with what only statx tells.
struct EntryStat {
    struct stat st {};
    bool appendOnly = false;
    bool mountRoot = false;
};

}  // namespace

struct Target {
    int folder = AT_FDCWD;
    std::string base;
    EntryStat old;
    bool exists = false;
    int fd = -1;
    // The file being written has no name yet (O_TMPFILE); else `temp` names it.
    bool unnamed = false;
    std::string temp;

    ~Target() {
        if (fd >= 0) close(fd);
        if (folder >= 0) close(folder);
    }
};

void TargetDeleter::operator()(Target* target) const { delete target; }

namespace {

std::uint64_t modifiedNs(const struct stat& st) {
#ifdef __APPLE__
    const timespec& t = st.st_mtimespec;
#else
    const timespec& t = st.st_mtim;
#endif
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

FileId idOf(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, true,
                  idStamp(modifiedNs(st), static_cast<std::uint64_t>(st.st_size))};
}

// The entry `base` of `folder` itself, links not followed.
bool statEntry(int folder, const std::string& base, EntryStat& seen) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx x {};
    if (statx(folder, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) != 0) return false;
    seen.appendOnly = (x.stx_attributes_mask & STATX_ATTR_APPEND) && (x.stx_attributes & STATX_ATTR_APPEND);
    seen.mountRoot = (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (x.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    return fstatat(folder, base.c_str(), &seen.st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder itself, also where it is the current directory.
bool statFolder(int folder, struct stat& st) { return fstatat(folder, ".", &st, 0) == 0; }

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
bool mayFollow(int folder, const struct stat& link) {
    struct stat dir {};
    if (!statFolder(folder, dir)) return false;
    return linkMayBeFollowed(link.st_uid, dir.st_mode, dir.st_uid, geteuid(), linksAreProtected());
}

// A link in /proc (/proc/self/fd/1, where /dev/stdout leads) names a file
// that is already open, a pipe or a deleted file as well: only opening it
// reaches that file.
bool isInProc(int folder) {
#ifdef __linux__
    struct statfs fs {};
    const int got = folder == AT_FDCWD ? statfs(".", &fs) : fstatfs(folder, &fs);
    return got == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
    (void)folder;
    return false;
#endif
}

// Splits `path` into a handle of its folder, taken relative to `from`, and
// its last part. A path ending in '/' names a folder.
bool enterFolder(int from, const std::string& path, int& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) {
        folder = from == AT_FDCWD ? AT_FDCWD : openat(from, ".", kFolderHandle);
    } else {
        folder = openat(from, slash == 0 ? "/" : path.substr(0, slash).c_str(), kFolderHandle);
    }
    if (folder < 0 && folder != AT_FDCWD) return false;
    if (!base.empty()) return true;
    errno = EISDIR;
    return false;
}

void replaceFolder(Target& target, int folder) {
    if (target.folder >= 0) close(target.folder);
    target.folder = folder;
}

// Follows the link at the target to where it leads.
bool followLink(Target& target) {
    std::vector<char> to(PATH_MAX);
    const ssize_t size = readlinkat(target.folder, target.base.c_str(), to.data(), to.size());
    if (size < 0) return false;
    if (size == 0 || static_cast<std::size_t>(size) == to.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    int folder = -1;
    std::string base;
    const bool entered = enterFolder(target.folder, std::string(to.data(), static_cast<std::size_t>(size)), folder, base);
    if (folder >= 0 || folder == AT_FDCWD) replaceFolder(target, folder);
    target.base = base;
    return entered;
}

// Follows the name's links as opening it would; the links themselves stay.
bool resolve(Target& target, TargetInfo& info) {
    for (int links = 0;; ++links) {
        if (!statEntry(target.folder, target.base, target.old)) {
            target.exists = false;
            info.kind = TargetKind::absent;
            return errno == ENOENT;
        }
        target.exists = true;
        if (!S_ISLNK(target.old.st.st_mode)) return true;
        if (isInProc(target.folder)) {
            info.kind = TargetKind::openFile;
            return true;
        }
        if (links == kMostLinks) {
            errno = ELOOP;
            return false;
        }
        if (!mayFollow(target.folder, target.old.st)) {
            errno = EACCES;
            return false;
        }
        if (!followLink(target)) return false;
    }
}

// In a sticky folder only the owner of a file, or of the folder, may rename
// over it; anyone else who may write the file can only write it in place.
bool renameRefused(const Target& target) {
    struct stat dir {};
    if (target.old.mountRoot) return true;
    if (!statFolder(target.folder, dir)) return false;
    return !fileMayBeRenamedOver(target.old.st.st_uid, dir.st_mode, dir.st_uid, geteuid());
}

// What the system would say to opening the file for writing.
Cause writeRefusal(const Target& target) {
    if (target.old.appendOnly) return Cause{EPERM, "is append-only: it can be neither emptied nor replaced", nullptr};
    if (faccessat(target.folder, target.base.c_str(), W_OK, AT_EACCESS) != 0) return lastSystemError();
    return Cause{};
}

void classifyExisting(const Target& target, TargetInfo& info) {
    const struct stat& st = target.old.st;
    info.id = idOf(st);
    info.size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) info.kind = TargetKind::directory;
    else if (!S_ISREG(st.st_mode)) info.kind = TargetKind::notDiskFile;
    else info.kind = TargetKind::diskFile;
    if (info.kind != TargetKind::diskFile) return;
    info.refusal = writeRefusal(target);
    info.renameRefused = renameRefused(target);
}

// The file that the /proc link stands for, so that the source is known however named.
void classifyOpenFile(const Target& target, TargetInfo& info) {
    struct stat st {};
    if (fstatat(target.folder, target.base.c_str(), &st, 0) == 0) info.id = idOf(st);
}

}  // namespace

// A stream with no descriptor behind it is no file that an output could name.
FileId streamFileId(std::FILE* stream) {
    struct stat st {};
    const int fd = stream ? fileno(stream) : -1;
    return fd >= 0 && fstat(fd, &st) == 0 ? idOf(st) : FileId{};
}

TargetPtr findTarget(const std::string& name, bool /*derived*/, TargetInfo& info, Cause& cause) {
    signals::install();
    TargetPtr target(new Target);
    int folder = AT_FDCWD;
    if (name.empty()) errno = ENOENT;
    const bool found = !name.empty() && enterFolder(AT_FDCWD, name, folder, target->base);
    target->folder = folder;
    if (!found || !resolve(*target, info)) {
        cause = lastSystemError();
        return nullptr;
    }
    if (info.kind == TargetKind::openFile) classifyOpenFile(*target, info);
    else if (target->exists) classifyExisting(*target, info);
    return target;
}

std::size_t readTargetHead(Target& target, std::uint8_t* bytes, std::size_t size) {
    const int fd = openat(target.folder, target.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = pread(fd, bytes, size, 0);
    close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

namespace {

// Linux can create a file with no name at all and link it into place once
// complete: nothing of it is ever seen under any name before it is whole, and
// a run killed outright leaves nothing. The link goes through /proc.
bool createUnnamed(Target& target, mode_t mode) {
#if defined(O_TMPFILE) && !defined(BMP565_NO_UNNAMED_FILES)
    static const bool canLink = access("/proc/self/fd", X_OK) == 0;
    if (canLink) target.fd = openat(target.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    target.unnamed = target.fd >= 0;
    return target.unnamed;
#else
    (void)target;
    (void)mode;
    errno = EOPNOTSUPP;
    return false;
#endif
}

// Something that was made under `name` of the folder: the temporary file
// is guarded from the moment it has a name.
template <typename Make>
bool makeUnderUniqueName(Target& target, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = nextTemporaryName();
        const signals::Hold hold;
        if (make(name)) {
            target.temp = name;
            signals::guardTemporary(target.folder, name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// O_EXCL, and a new name for each try, keep two runs from sharing a file and
// a link planted at the name from being followed.
bool createNamed(Target& target, mode_t mode) {
    return makeUnderUniqueName(target, [&](const std::string& name) {
        target.fd = openat(target.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return target.fd >= 0;
    });
}

bool linkUnnamed(const Target& target, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(target.fd);
    return linkat(AT_FDCWD, self.c_str(), target.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool nameUnnamed(Target& target) {
    return makeUnderUniqueName(target, [&](const std::string& name) { return linkUnnamed(target, name); });
}

bool isRefusal(int error) { return error == EACCES || error == EPERM; }

}  // namespace

TemporaryResult createTemporary(Target& target, bool replacing, Cause& cause) {
    // Private until complete; a replacing file takes the old one's mode when published.
    const mode_t mode = replacing ? kPrivateMode : kNewFileMode;
    if (createUnnamed(target, mode) || createNamed(target, mode)) return TemporaryResult::created;
    cause = lastSystemError();
    return isRefusal(errno) ? TemporaryResult::refusedHere : TemporaryResult::failed;
}

bool openTargetItself(Target& target, bool neverWait, Cause& cause) {
    // O_CREAT without O_EXCL: the kernel applies its protected_regular and
    // protected_fifos rules as it does to any program opening the name.
    const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (neverWait ? O_NONBLOCK : 0);
    target.fd = openat(target.folder, target.base.c_str(), flags, kNewFileMode);
    if (target.fd < 0) {
        const bool noReader = errno == ENXIO && S_ISFIFO(target.old.st.st_mode);
        cause = noReader ? Cause{ENXIO, "a FIFO with no reader", nullptr} : lastSystemError();
        return false;
    }
    if (neverWait) fcntl(target.fd, F_SETFL, fcntl(target.fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool emptyTargetFile(Target& target, Cause& cause) {
    struct stat st {};
    if (fstat(target.fd, &st) == 0 && !S_ISREG(st.st_mode)) return true;
    if (ftruncate(target.fd, 0) == 0) return true;
    cause = lastSystemError();
    return false;
}

bool writeTarget(Target& target, const std::uint8_t* bytes, std::size_t size, Cause& cause) {
    while (size > 0) {
        const ssize_t n = ::write(target.fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            cause = n < 0 ? lastSystemError() : Cause{ENOSPC, nullptr, nullptr};
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// The old owner and group where this process may set them (root may; an
// owner may give its file any group it is in), else this process's own, as
// for a new file.
void carryOverOwner(const Target& target) {
    const struct stat& old = target.old.st;
    if (fchown(target.fd, old.st_uid, old.st_gid) != 0) (void)!fchown(target.fd, static_cast<uid_t>(-1), old.st_gid);
}

// The permission bits, which a change of owner clears in part. Writing a
// file clears its set-user-id and set-group-id bits for all but root, so
// only root keeps them here too.
bool carryOverMode(const Target& target) {
    mode_t mode = target.old.st.st_mode & 07777;
    if (geteuid() != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return fchmod(target.fd, mode) == 0;
}

#ifdef __linux__
// The access list and the user's own attributes; not security.capability,
// which writing a file clears, nor what the system sets for a new file.
bool isCarriedOver(const char* name) {
    return std::strcmp(name, "system.posix_acl_access") == 0 || std::strncmp(name, "user.", 5) == 0;
}

std::string oldFilePath(const Target& target) {
    if (target.folder == AT_FDCWD) return target.base;
    return "/proc/self/fd/" + std::to_string(target.folder) + "/" + target.base;
}

bool copyAttribute(const std::string& from, const char* name, int to) {
    const ssize_t size = lgetxattr(from.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size) + 1);
    const ssize_t got = lgetxattr(from.c_str(), name, value.data(), value.size());
    return got >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
}

bool carryOverExtendedAttributes(const Target& target) {
    const std::string from = oldFilePath(target);
    const ssize_t size = llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    const ssize_t got = llistxattr(from.c_str(), names.data(), names.size());
    if (got < 0) return false;
    for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
        if (isCarriedOver(name) && !copyAttribute(from, name, target.fd)) return false;
    }
    return true;
}
#else
bool carryOverExtendedAttributes(const Target&) { return true; }
#endif

}  // namespace

bool carryOverAttributes(Target& target, Cause& cause) {
    carryOverOwner(target);
    if (carryOverMode(target) && carryOverExtendedAttributes(target)) return true;
    cause = lastSystemError();
    return false;
}

namespace {

bool closeChecked(Target& target) {
    const int fd = target.fd;
    target.fd = -1;
    return close(fd) == 0;
}

bool renameIntoPlace(Target& target) {
    const bool moved = renameat(target.folder, target.temp.c_str(), target.folder, target.base.c_str()) == 0;
    if (moved) target.temp.clear();
    return moved;
}

// A new output is linked to its name, closed and checked; where the close
// fails it is unlinked again, and there was no earlier file to lose. The
// link fails where a file appeared under the name meanwhile.
bool publishNewUnnamed(Target& target, const FileId& written, bool& linked) {
    linked = linkUnnamed(target, target.base);
    if (!linked) return false;
    if (closeChecked(target)) return true;
    const int error = errno;
    struct stat st {};
    const bool stillOurs = fstatat(target.folder, target.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           idOf(st).index == written.index && idOf(st).volume == written.volume;
    if (stillOurs) unlinkat(target.folder, target.base.c_str(), 0);
    errno = error;
    return false;
}

// A replaced output: a short name, then closed and checked, then renamed over it.
bool publishReplacing(Target& target) {
    if (target.unnamed && !nameUnnamed(target)) return false;
    return closeChecked(target) && renameIntoPlace(target);
}

}  // namespace

bool publishTemporary(Target& target, bool replacing, FileId& written, Cause& cause) {
    struct stat st {};
    if (fstat(target.fd, &st) == 0) written = idOf(st);
    bool linked = false;
    bool published = !replacing && target.unnamed && publishNewUnnamed(target, written, linked);
    if (!published && !linked) published = publishReplacing(target);
    if (!published) {
        cause = lastSystemError();
        written = FileId{};
    }
    removeTemporary(target);
    return published;
}

bool closeTargetItself(Target& target, FileId& written, Cause& cause) {
    struct stat st {};
    if (fstat(target.fd, &st) == 0 && S_ISREG(st.st_mode)) written = idOf(st);
    if (closeChecked(target)) return true;
    cause = lastSystemError();
    return false;
}

void removeTemporary(Target& target) {
    if (target.fd >= 0) close(target.fd);
    target.fd = -1;
    if (!target.temp.empty()) unlinkat(target.folder, target.temp.c_str(), 0);
    target.temp.clear();
    signals::releaseTemporary();
}

}  // namespace bmp565
