#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/kcmp.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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
    bool immutable = false;
    bool mountRoot = false;
};

}  // namespace

struct Target {
    int folder = AT_FDCWD;
    std::string base;
    EntryStat old;
    bool exists = false;
    // Whether the folder refuses removing and renaming (append-only,
    // immutable): unknown (-1) until asked, as a new file with no name never needs it.
    int folderLocked = -1;
    // The links followed so far, in the folders and at the name alike.
    int links = 0;
    int fd = -1;
    // The name stands for this process's own standard output.
    bool standardOutput = false;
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

#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
bool hasAttribute(const struct statx& x, std::uint64_t attribute) {
    return (x.stx_attributes_mask & attribute) && (x.stx_attributes & attribute);
}
#endif

#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
struct timespec timeOf(const struct statx_timestamp& t) {
    struct timespec converted {};
    converted.tv_sec = t.tv_sec;
    converted.tv_nsec = t.tv_nsec;
    return converted;
}

// The stat that fstatat would give, from the basic fields of a statx.
struct stat statOf(const struct statx& x) {
    struct stat st {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = x.stx_ino;
    st.st_mode = x.stx_mode;
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st.st_atim = timeOf(x.stx_atime);
    st.st_mtim = timeOf(x.stx_mtime);
    st.st_ctim = timeOf(x.stx_ctime);
    return st;
}
#endif

// The entry `base` of `folder` itself, links not followed: one statx where
// Linux has it, which tells the attributes too.
bool statEntry(int folder, const std::string& base, EntryStat& seen) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx x {};
    if (statx(folder, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) != 0) return false;
    seen.st = statOf(x);
    seen.appendOnly = hasAttribute(x, STATX_ATTR_APPEND);
    seen.immutable = hasAttribute(x, STATX_ATTR_IMMUTABLE);
    seen.mountRoot = hasAttribute(x, STATX_ATTR_MOUNT_ROOT);
    return true;
#else
    return fstatat(folder, base.c_str(), &seen.st, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

// An append-only or immutable folder lets no entry of it be removed or
// renamed over: a temporary file made there could never go again. Asked once
// a target, where first needed; errno stays what it was.
bool folderLocked(Target& target) {
    if (target.folderLocked < 0) {
        const int error = errno;
        EntryStat seen;
        target.folderLocked = statEntry(target.folder, ".", seen) && (seen.appendOnly || seen.immutable);
        errno = error;
    }
    return target.folderLocked == 1;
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

// One more link on the way, where the kernel would follow one more.
bool countLink(Target& target) {
    if (target.links == kMostLinks) {
        errno = ELOOP;
        return false;
    }
    ++target.links;
    return true;
}

// The parts of `path` pushed so that the first is taken next.
void pushParts(std::vector<std::string>& parts, const std::string& path) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// The link `name` of `folder`, read whole.
bool readLink(int folder, const char* name, std::string& to) {
    std::vector<char> bytes(PATH_MAX);
    const ssize_t size = readlinkat(folder, name, bytes.data(), bytes.size());
    if (size < 0) return false;
    if (size == 0 || static_cast<std::size_t>(size) == bytes.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    to.assign(bytes.data(), static_cast<std::size_t>(size));
    return true;
}

// Closes `folder` where a walk ends nowhere; errno stays the walk's.
int giveUp(int folder) {
    const int error = errno;
    close(folder);
    errno = error;
    return -1;
}

// Replaces the handle `folder` with one of `name` in it. A /proc link is
// followed by the kernel, which alone can reach what it stands for.
int stepDown(int folder, const char* name, bool procLink) {
    const int next = openat(folder, name, kFolderHandle | (procLink ? 0 : O_NOFOLLOW));
    if (next < 0) return giveUp(folder);
    close(folder);
    return next;
}

// Takes the next part of a folder's path from `parts` and walks to it from
// `folder`. A link puts its own parts in front of the rest: each is counted
// and followed under the kernel's rules, as the kernel follows it.
int walkOnePart(Target& target, int folder, std::vector<std::string>& parts) {
    const std::string part = parts.back();
    parts.pop_back();
    if (part == ".") return folder;
    struct stat st {};
    if (fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return giveUp(folder);
    if (!S_ISLNK(st.st_mode)) return stepDown(folder, part.c_str(), false);
    if (!countLink(target)) return giveUp(folder);
    if (!mayFollow(folder, st)) {
        errno = EACCES;
        return giveUp(folder);
    }
    if (isInProc(folder)) return stepDown(folder, part.c_str(), true);
    std::string to;
    if (!readLink(folder, part.c_str(), to)) return giveUp(folder);
    pushParts(parts, to);
    return to[0] == '/' ? stepDown(folder, "/", false) : folder;
}

// A handle of the folder that `path` names, taken relative to `from`.
int openFolder(Target& target, int from, const std::string& path) {
    std::vector<std::string> parts;
    pushParts(parts, path);
    int folder = openat(from, path[0] == '/' ? "/" : ".", kFolderHandle);
    while (folder >= 0 && !parts.empty()) folder = walkOnePart(target, folder, parts);
    return folder;
}

// Splits `path` into a handle of its folder, taken relative to `from`, and
// its last part. A path ending in '/' names a folder.
bool enterFolder(Target& target, int from, const std::string& path, int& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) {
        folder = from == AT_FDCWD ? AT_FDCWD : openat(from, ".", kFolderHandle);
    } else {
        folder = openFolder(target, from, path.substr(0, slash + 1));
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
    std::string to;
    if (!readLink(target.folder, target.base.c_str(), to)) return false;
    int folder = -1;
    std::string base;
    const bool entered = enterFolder(target, target.folder, to, folder, base);
    if (folder >= 0 || folder == AT_FDCWD) replaceFolder(target, folder);
    target.base = base;
    return entered;
}

// Follows the name's links as opening it would; the links themselves stay.
bool resolve(Target& target, TargetInfo& info) {
    for (;;) {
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
        info.throughLink = true;
        if (!countLink(target)) return false;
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

// The attributes that a replacing file carries over.
using AttributeNames = std::vector<std::string>;

#ifdef __linux__
const char kAccessList[] = "system.posix_acl_access";

// The access list and the user's own attributes; not security.capability,
// which writing a file clears, nor what the system sets for a new file.
bool isCarriedOver(const char* name) {
    return std::strcmp(name, kAccessList) == 0 || std::strncmp(name, "user.", 5) == 0;
}

std::string oldFilePath(const Target& target) {
    if (target.folder == AT_FDCWD) return target.base;
    return "/proc/self/fd/" + std::to_string(target.folder) + "/" + target.base;
}

bool carriedNames(const Target& target, AttributeNames& names) {
    const std::string from = oldFilePath(target);
    const ssize_t size = llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(static_cast<std::size_t>(size) + 1);
    const ssize_t got = llistxattr(from.c_str(), list.data(), list.size());
    if (got < 0) return false;
    for (const char* name = list.data(); name < list.data() + got; name += std::strlen(name) + 1) {
        if (isCarriedOver(name)) names.emplace_back(name);
    }
    return true;
}

// A user.* attribute of a file that this process may write but not read
// cannot be read, so it cannot be given to a replacing file either.
bool attributesUnreadable(const Target& target) {
    AttributeNames names;
    if (!carriedNames(target, names)) return false;
    const std::string from = oldFilePath(target);
    for (const std::string& name : names) {
        if (lgetxattr(from.c_str(), name.c_str(), nullptr, 0) < 0 && errno == EACCES) return true;
    }
    return false;
}

// A file made in a folder with a default access list inherits it. One that
// replaces a file without an access list drops it, or it would let in
// readers that the old file kept out; before the mode is set, so that the
// mode's group bits are the group's again rather than the list's mask.
bool dropInheritedAccessList(const Target& target, const AttributeNames& names) {
    if (std::find(names.begin(), names.end(), kAccessList) != names.end()) return true;
    return fremovexattr(target.fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool copyAttribute(const std::string& from, const std::string& name, int to) {
    const ssize_t size = lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size) + 1);
    const ssize_t got = lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
    return got >= 0 && fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
}

bool copyAttributes(const Target& target, const AttributeNames& names) {
    const std::string from = oldFilePath(target);
    for (const std::string& name : names) {
        if (!copyAttribute(from, name, target.fd)) return false;
    }
    return true;
}
#else
bool carriedNames(const Target&, AttributeNames&) { return true; }
bool attributesUnreadable(const Target&) { return false; }
bool dropInheritedAccessList(const Target&, const AttributeNames&) { return true; }
bool copyAttributes(const Target&, const AttributeNames&) { return true; }
#endif

void classifyExisting(Target& target, TargetInfo& info) {
    const struct stat& st = target.old.st;
    info.id = idOf(st);
    info.size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) info.kind = TargetKind::directory;
    else if (!S_ISREG(st.st_mode)) info.kind = TargetKind::notDiskFile;
    else info.kind = TargetKind::diskFile;
    if (info.kind != TargetKind::diskFile) return;
    info.refusal = writeRefusal(target);
    info.renameRefused = folderLocked(target) || renameRefused(target) || attributesUnreadable(target);
}

// The descriptor that an entry of a process's fd folder stands for; -1 for
// any other name.
int descriptorNamed(const std::string& base) {
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(base);
}

// True where `folder` is this process's own fd folder and `fd` in it is the
// same open file as standard output (a dup of it, or descriptor 1 itself).
bool isStandardOutput(int folder, int fd) {
    struct stat here {}, own {};
    if (fd < 0 || !statFolder(folder, here) || stat("/proc/self/fd", &own) != 0) return false;
    if (here.st_dev != own.st_dev || here.st_ino != own.st_ino) return false;
    if (fd == STDOUT_FILENO) return true;
#if defined(__linux__) && defined(SYS_kcmp)
    const long pid = getpid();
    return syscall(SYS_kcmp, pid, pid, KCMP_FILE, STDOUT_FILENO, fd) == 0;
#else
    return false;
#endif
}

// The file that the /proc link stands for, so that the source is known however named.
void classifyOpenFile(Target& target, TargetInfo& info) {
    struct stat st {};
    if (fstatat(target.folder, target.base.c_str(), &st, 0) == 0) info.id = idOf(st);
    target.standardOutput = info.standardOutput = isStandardOutput(target.folder, descriptorNamed(target.base));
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
    const bool found = !name.empty() && enterFolder(*target, AT_FDCWD, name, folder, target->base);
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
    const int error = errno;
    close(fd);
    errno = error;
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

// Links the file with no name at `name` of the folder: through its own
// descriptor, as Linux lets the process that made the file (since 6.10) or a
// privileged one do, else through its link in /proc, whose lookup costs about
// a tenth of making a small output.
bool linkUnnamed(const Target& target, const std::string& name) {
#ifdef AT_EMPTY_PATH
    static bool emptyPathRefused = false;
    if (!emptyPathRefused) {
        if (linkat(target.fd, "", target.folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
    }
#endif
    const std::string self = "/proc/self/fd/" + std::to_string(target.fd);
    if (linkat(AT_FDCWD, self.c_str(), target.folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
#ifdef AT_EMPTY_PATH
    emptyPathRefused = true;
#endif
    return true;
}

bool nameUnnamed(Target& target) {
    return makeUnderUniqueName(target, [&](const std::string& name) { return linkUnnamed(target, name); });
}

bool isRefusal(int error) { return error == EACCES || error == EPERM; }

}  // namespace

TemporaryResult createTemporary(Target& target, bool replacing, Cause& cause) {
    // Private until complete; a replacing file takes the old one's mode when published.
    const mode_t mode = replacing ? kPrivateMode : kNewFileMode;
    if (!replacing && createUnnamed(target, mode)) return TemporaryResult::created;
    // A folder that refuses removing and renaming takes no temporary file, which
    // could never go again; only a new file with no name, which is linked at its
    // own name once whole or vanishes.
    if (folderLocked(target)) {
        cause = Cause{EPERM, nullptr, nullptr};
        return TemporaryResult::refusedHere;
    }
    if ((replacing && createUnnamed(target, mode)) || createNamed(target, mode)) return TemporaryResult::created;
    cause = lastSystemError();
    return isRefusal(errno) ? TemporaryResult::refusedHere : TemporaryResult::failed;
}

bool openTargetItself(Target& target, bool neverWait, Cause& cause) {
    if (target.standardOutput) {
        std::fflush(stdout);
        target.fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (target.fd < 0) cause = lastSystemError();
        return target.fd >= 0;
    }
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

bool seekTarget(Target& target, std::uint64_t offset, Cause& cause) {
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
        lseek(target.fd, static_cast<off_t>(offset), SEEK_SET) >= 0) {
        return true;
    }
    cause = lastSystemError();
    return false;
}

bool readTarget(Target& target, std::uint8_t* bytes, std::size_t size, Cause& cause) {
    while (size > 0) {
        const ssize_t n = ::read(target.fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            cause = n < 0 ? lastSystemError() : Cause{EIO, nullptr, nullptr};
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

}  // namespace

bool carryOverAttributes(Target& target, Cause& cause) {
    carryOverOwner(target);
    AttributeNames names;
    if (carriedNames(target, names) && dropInheritedAccessList(target, names) && carryOverMode(target) &&
        copyAttributes(target, names)) {
        return true;
    }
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

// A replaced output: a short name, then closed and checked, then renamed over it.
bool publishReplacing(Target& target) {
    if (target.unnamed && !nameUnnamed(target)) return false;
    return closeChecked(target) && renameIntoPlace(target);
}

#ifdef __linux__
// Whether closing a file of the filesystem that `fd` is on may fail where its
// writes did not: a filesystem that writes back at close (NFS, FUSE, CIFS)
// says there whether every byte arrived. ext2, ext3, ext4, XFS and tmpfs
// write back later and tell errors to fsync alone.
bool closeMayFail(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return true;
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return false;
    default: return true;
    }
}
#else
bool closeMayFail(int) { return true; }
#endif

// Asked once a run for the current folder, which stays on the filesystem it
// was on whatever is mounted meanwhile, so that directory mode asks once.
bool closeMayFail(const Target& target) {
    if (target.folder != AT_FDCWD) return closeMayFail(target.fd);
    static const bool here = closeMayFail(target.fd);
    return here;
}

// Closes a copy of the descriptor, checked, where closing may fail, while the
// descriptor itself stays open to link the file that has no name.
bool closeCopyChecked(const Target& target) {
    if (!closeMayFail(target)) return true;
    const int copy = dup(target.fd);
    return copy >= 0 && close(copy) == 0;
}

// A new output is checked, then linked to its name, so that nothing is ever
// published that may have to go again. A file that appeared under the name
// meanwhile is replaced, as a run that came later would replace it, except
// in a folder that would keep the temporary name for good.
bool publishNewUnnamed(Target& target) {
    if (!closeCopyChecked(target)) return false;
    if (linkUnnamed(target, target.base)) return true;
    return !folderLocked(target) && publishReplacing(target);
}

}  // namespace

bool publishTemporary(Target& target, bool replacing, FileId& written, Cause& cause) {
    struct stat st {};
    if (fstat(target.fd, &st) == 0) written = idOf(st);
    const bool published = !replacing && target.unnamed ? publishNewUnnamed(target) : publishReplacing(target);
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
