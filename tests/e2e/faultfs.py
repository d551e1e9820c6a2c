"""A FUSE filesystem that fails chosen calls, for causing read, write, close
and rename errors for real.

It passes every call through to a backing folder, except those that a rule
names: such a call fails with the rule's error instead of reaching the
backing file. A rule says

    op      the call: read, write, flush (the close(2) that the tool sees),
            release (the last close, whose error no caller sees), rename,
            fsync, create, truncate, chmod or chown (fchmod and fchown
            reach the filesystem as these)
    names   glob patterns on the base name ("bmp565-*.tmp", "src.bmp"); a
            rename matches by its old or its new name
    errno   the error's name ("EIO", "ENOSPC")
    at      read and write only: the first byte that cannot be read or
            written. A call whose range reaches it fails, and so does every
            later one, as on a bad block or a full disk; calls before it pass.

The rules are a JSON list in a control file outside the mount, read again
whenever it changes, so that they can change between runs of the tool
without a remount. Every failed call is appended as one JSON line to a log
file, so that a test can tell that the failure it meant was the one caused.

Run as a program it is the filesystem, in the foreground and single-threaded,
and it unmounts itself when the process PARENT_PID that started it dies:

    faultfs.py BACKING MOUNTPOINT CONTROL LOG PARENT_PID

From a test, FaultFs.mount_for(test, folder) mounts one inside the test's
folder (as root, or through the set-user-ID fusermount as any user who may
open /dev/fuse), skips the test where no FUSE filesystem can be mounted
(saying why), and unmounts it when the test ends however it ends;
fs.fail(op, names, error, at=...) sets a rule, fs.clear() drops them all.
Reads and writes bypass the page cache (direct_io) and reach the filesystem
in calls of at most 16 KiB, so that a fault at a byte falls in the middle of
the tool's own blocks: a read(2) or write(2) that reaches it returns the
bytes of the calls before it, and the next one fails.
"""

import errno
import fnmatch
import json
import os
import shutil
import stat
import subprocess
import sys
import time

# Calls of at most this size, so that a fault at a byte falls inside one of
# the tool's blocks rather than at its start.
MAX_IO = 16 * 1024


def load_fusepy():
    """Debian's python3-fusepy installs the module as fusepy; pip's as fuse."""
    for name in ("fusepy", "fuse"):
        try:
            module = __import__(name)
        except ImportError:
            continue
        if hasattr(module, "FUSE") and hasattr(module, "Operations"):
            return module
    return None


# ---------------------------------------------------------------- the rules

class Rules:
    """The control file's rules, read again whenever the file changes."""

    def __init__(self, control, log):
        self.control, self.log = control, log
        self.seen = None
        self.rules = []

    def refresh(self):
        try:
            st = os.stat(self.control)
            seen = (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            seen = None
        if seen == self.seen:
            return
        self.seen = seen
        self.rules = []
        if seen is not None:
            with open(self.control) as f:
                self.rules = json.load(f)

    def check(self, op, paths, offset=None, size=0):
        """Raises the error of the first rule that fails this call."""
        self.refresh()
        names = [os.path.basename(p) for p in paths]
        for rule in self.rules:
            if self.applies(rule, op, names, offset, size):
                self.record(rule, op, paths, offset, size)
                raise OSError(getattr(errno, rule["errno"]), os.strerror(getattr(errno, rule["errno"])))

    @staticmethod
    def applies(rule, op, names, offset, size):
        if rule["op"] != op:
            return False
        if not any(fnmatch.fnmatchcase(n, pattern) for n in names for pattern in rule["names"]):
            return False
        at = rule.get("at")
        return at is None or offset is None or offset + size > at

    def record(self, rule, op, paths, offset, size):
        entry = {"op": op, "names": [os.path.basename(p) for p in paths], "errno": rule["errno"]}
        if offset is not None:
            entry.update(offset=offset, size=size)
        with open(self.log, "a") as f:
            f.write(json.dumps(entry) + "\n")


# --------------------------------------------------------- the filesystem

STAT_FIELDS = ("st_mode", "st_ino", "st_dev", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks",
               "st_blksize", "st_rdev", "st_atime_ns", "st_mtime_ns", "st_ctime_ns")


def attributes(st):
    """A stat result as fusepy takes it, times in nanoseconds."""
    got = {key: getattr(st, key) for key in STAT_FIELDS}
    for key in ("st_atime", "st_mtime", "st_ctime"):
        got[key] = got.pop(key + "_ns")
    return got


def make_operations(fusepy):
    class Passthrough(fusepy.Operations):
        """Every call on the backing folder's files, checked against the rules first."""

        use_ns = True

        def __init__(self, backing, rules):
            self.backing, self.rules = backing, rules

        def real(self, path):
            return os.path.join(self.backing, path.lstrip("/"))

        def getattr(self, path, fh=None):
            return attributes(os.fstat(fh) if fh is not None else os.lstat(self.real(path)))

        def readdir(self, path, fh):
            return [".", ".."] + os.listdir(self.real(path))

        def readlink(self, path):
            return os.readlink(self.real(path))

        def access(self, path, amode):
            if not os.access(self.real(path), amode):
                raise OSError(errno.EACCES, "")

        def statfs(self, path):
            st = os.statvfs(self.real(path))
            return {key: getattr(st, key) for key in ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail",
                                                      "f_files", "f_ffree", "f_favail", "f_flag", "f_namemax")}

        def open(self, path, flags):
            return os.open(self.real(path), flags)

        def create(self, path, mode, fi=None):
            # The kernel asks for a create only where it found no file; one
            # that appeared meanwhile is refused (EEXIST), as O_EXCL would.
            self.rules.check("create", [path])
            return os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

        def read(self, path, size, offset, fh):
            self.rules.check("read", [path], offset, size)
            return os.pread(fh, size, offset)

        def write(self, path, data, offset, fh):
            self.rules.check("write", [path], offset, len(data))
            return os.pwrite(fh, data, offset)

        def truncate(self, path, length, fh=None):
            self.rules.check("truncate", [path])
            if fh is not None:
                os.ftruncate(fh, length)
            else:
                os.truncate(self.real(path), length)

        def flush(self, path, fh):
            self.rules.check("flush", [path])

        def fsync(self, path, datasync, fh):
            self.rules.check("fsync", [path])
            os.fsync(fh)

        def release(self, path, fh):
            try:
                self.rules.check("release", [path])
            finally:
                os.close(fh)

        def rename(self, old, new):
            self.rules.check("rename", [old, new])
            os.rename(self.real(old), self.real(new))

        def unlink(self, path):
            os.unlink(self.real(path))

        def chmod(self, path, mode):
            self.rules.check("chmod", [path])
            os.chmod(self.real(path), mode)

        def chown(self, path, uid, gid):
            self.rules.check("chown", [path])
            os.chown(self.real(path), uid, gid, follow_symlinks=False)

        # Extended attributes pass through, so that a replacing file may be
        # refused the ones it carries over.
        def getxattr(self, path, name, position=0):
            return os.getxattr(self.real(path), name, follow_symlinks=False)

        def listxattr(self, path):
            return os.listxattr(self.real(path), follow_symlinks=False)

        def setxattr(self, path, name, value, options, position=0):
            self.rules.check("setxattr", [path])
            os.setxattr(self.real(path), name, value, options, follow_symlinks=False)

        def removexattr(self, path, name):
            os.removexattr(self.real(path), name, follow_symlinks=False)

        def utimens(self, path, times=None):
            os.utime(self.real(path), ns=times, follow_symlinks=False)

        def mkdir(self, path, mode):
            os.mkdir(self.real(path), mode)

        def rmdir(self, path):
            os.rmdir(self.real(path))

        def mknod(self, path, mode, dev):
            os.mknod(self.real(path), mode, dev)

        def symlink(self, target, source):
            os.symlink(source, self.real(target))

        def link(self, target, source):
            os.link(self.real(source), self.real(target))

    return Passthrough


def end_with_parent():
    """SIGTERM when the test that mounted us dies (a ctest timeout kills it
    outright): libfuse then ends its loop and unmounts, so that no mount
    outlives its test."""
    import ctypes
    import signal
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def serve(backing, mountpoint, control, log, parent):
    end_with_parent()
    if os.getppid() != parent:
        sys.exit("faultfs: the test that started it has ended")
    fusepy = load_fusepy()
    operations = make_operations(fusepy)(os.path.abspath(backing), Rules(control, log))
    # No caching of names, attributes or data: each call reaches the rules,
    # and the backing folder is what the mount shows at every moment.
    fusepy.FUSE(operations, mountpoint, foreground=True, nothreads=True, fsname="faultfs", subtype="faultfs",
                direct_io=True, hard_remove=True, use_ino=True, attr_timeout=0, entry_timeout=0,
                negative_timeout=0, max_read=MAX_IO, max_write=MAX_IO)


# ------------------------------------------------------------ the fixture

def unavailable():
    """Why no FaultFs can be mounted here, or None."""
    if not sys.platform.startswith("linux"):
        return "a FUSE filesystem is mounted on Linux only"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse: this machine or container has no FUSE device"
    if os.geteuid() != 0:
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            return "/dev/fuse is closed to this user (udev opens it to all users, mode 0666): run as root"
        if user_fusermount() is None:
            return "no setuid fusermount or fusermount3 to mount as a user other than root (Debian: fuse3)"
    if load_fusepy() is None:
        return "fusepy is not installed (Debian: python3-fusepy, with libfuse2)"
    if not any(shutil.which(tool) for tool in ("fusermount", "fusermount3", "umount")):
        return "no fusermount or umount to unmount a FUSE filesystem with"
    return None


def user_fusermount():
    """The set-user-ID helper that mounts for a user other than root: fuse's
    fusermount or fuse3's fusermount3, which takes the same requests."""
    for name in ("fusermount", "fusermount3"):
        path = shutil.which(name)
        if path:
            st = os.stat(path)
            if st.st_uid == 0 and st.st_mode & stat.S_ISUID:
                return path
    return None


def mounted(path):
    """Whether `path` is a mount point, also one whose filesystem process has died."""
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == path for line in f)


class FaultFs:
    """A FaultFs mounted at `<test folder>/mnt` over `<test folder>/backing`."""

    MOUNT_TIMEOUT = 30

    def __init__(self, folder):
        self.backing = os.path.join(folder, "backing")
        self.mount = os.path.join(folder, "mnt")
        self.control = os.path.join(folder, "faults.json")
        self.log = os.path.join(folder, "faults.log")
        self.errors = os.path.join(folder, "faultfs.err")
        self.helpers = os.path.join(folder, "faultfs-bin")
        self.rules = []
        self.process = None

    @classmethod
    def mount_for(cls, test, folder):
        """Mounts one in `folder` for `test`, or skips the test saying why none can be."""
        reason = unavailable()
        if reason:
            test.skipTest(reason)
        fs = cls(folder)
        fs.start()
        test.addCleanup(fs.unmount)
        fs.wait_until_mounted()
        return fs

    def start(self):
        os.mkdir(self.backing)
        os.mkdir(self.mount)
        self.write_rules()
        with open(self.errors, "wb") as err:
            self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), self.backing, self.mount,
                                             self.control, self.log, str(os.getpid())], stdin=subprocess.DEVNULL,
                                            stdout=err, stderr=err, env=self.environment())

    def environment(self):
        """The filesystem's environment. A user other than root mounts through
        the set-user-ID helper that libfuse2 (fusepy's) runs as "fusermount";
        Debian's fuse3 installs it as fusermount3 only, so a link in the test's
        folder gives it the name that libfuse2 looks for."""
        if os.geteuid() == 0 or shutil.which("fusermount"):
            return None
        os.mkdir(self.helpers)
        os.symlink(user_fusermount(), os.path.join(self.helpers, "fusermount"))
        return dict(os.environ, PATH=self.helpers + os.pathsep + os.environ.get("PATH", os.defpath))

    def wait_until_mounted(self):
        deadline = time.monotonic() + self.MOUNT_TIMEOUT
        while not os.path.ismount(self.mount):
            if self.process.poll() is not None:
                raise RuntimeError("faultfs ended before it mounted: " + self.stderr())
            if time.monotonic() > deadline:
                raise RuntimeError("faultfs did not mount within %d s: %s" % (self.MOUNT_TIMEOUT, self.stderr()))
            time.sleep(0.02)

    def stderr(self):
        with open(self.errors, errors="replace") as f:
            return f.read().strip()

    def unmount(self):
        """Unmounts, by fusermount where it works and umount where not, and
        waits for the filesystem to end."""
        for command in (["fusermount", "-u"], ["fusermount3", "-u"], ["umount"], ["umount", "-l"]):
            if not mounted(self.mount):
                break
            if shutil.which(command[0]):
                subprocess.run(command + [self.mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=30)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=30)
        if mounted(self.mount):
            raise RuntimeError("faultfs is still mounted at " + self.mount)

    # The rules.

    def fail(self, op, names, error=errno.EIO, at=None):
        """Makes `op` on the files whose base name matches `names` (a glob or
        a list of them) fail with `error` from now on."""
        rule = {"op": op, "names": [names] if isinstance(names, str) else list(names),
                "errno": errno.errorcode[error]}
        if at is not None:
            rule["at"] = at
        self.rules.append(rule)
        self.write_rules()

    def clear(self):
        """No call fails from now on, and the log of failed calls starts afresh."""
        self.rules = []
        self.write_rules()
        if os.path.exists(self.log):
            os.remove(self.log)

    def fresh_folder(self, files):
        """No rule is set, and the backing folder holds `files` (name: bytes) and nothing else."""
        self.clear()
        for name in self.listing():
            os.remove(self.backing_path(name))
        for name, data in files.items():
            with open(self.backing_path(name), "wb") as f:
                f.write(data)

    def write_rules(self):
        # A new file each time, renamed into place: the filesystem never
        # reads half a file, and sees a new inode even within one tick.
        with open(self.control + ".new", "w") as f:
            json.dump(self.rules, f)
        os.replace(self.control + ".new", self.control)

    def injected(self):
        """The calls that failed so far: (op, base names, error name) each."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            entries = [json.loads(line) for line in f]
        return [(e["op"], tuple(e["names"]), e["errno"]) for e in entries]

    # The files.

    def path(self, name):
        """A name as the tool sees it, through the mount."""
        return os.path.join(self.mount, name)

    def backing_path(self, name):
        """The same file in the backing folder, where no rule applies."""
        return os.path.join(self.backing, name)

    def listing(self):
        """What the backing folder holds: the truth, past any cache."""
        return sorted(os.listdir(self.backing))


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit("usage: faultfs.py BACKING MOUNTPOINT CONTROL LOG PARENT_PID")
    serve(*sys.argv[1:5], int(sys.argv[5]))
