"""What the end-to-end suites share: the tool's command line, the console
texts, and a fresh directory for each test."""

import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from bmpfiles import expected_output, make_bmp  # noqa: F401  (for the suites)


def take_tool_argument():
    """Takes "--tool CMD..." off the command line; CMD may start with an emulator."""
    if "--tool" not in sys.argv:
        sys.exit("usage: %s [unittest options] --tool COMMAND..." % sys.argv[0])
    at = sys.argv.index("--tool")
    tool = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[at + 1:]]
    del sys.argv[at:]
    return tool


TOOL = take_tool_argument()


def take_option(name, default=None, required=True):
    """Takes "NAME VALUE" off the command line, before the suite's own
    options reach unittest. A missing option gives `default`, or ends the
    suite with its usage where it is required and has no default."""
    if name not in sys.argv:
        if default is not None or not required:
            return default
        sys.exit("usage: %s [unittest options] %s VALUE ... --tool COMMAND..." % (sys.argv[0], name))
    at = sys.argv.index(name)
    value = sys.argv[at + 1]
    del sys.argv[at: at + 2]
    return value


def take_program(name, required=True):
    """Takes "NAME PROGRAM" off the command line, the program as an absolute path."""
    program = take_option(name, required=required)
    return os.path.abspath(program) if program else None


def on_windows_build():
    return TOOL[-1].lower().endswith(".exe")


# What Wine's own loader, a Linux program, says where it fails as its
# process ends: the Windows program's work is done, its status is lost.
WINE_LOADER_FAILURE = b"Inconsistency detected by ld.so"


def wine_failed(completed):
    """Whether a run of a Windows build failed in Wine rather than in the
    program: about one Wine start in 400 ends at once with status 1 and no
    output, before the program runs (the companions never fail without a
    line on standard error, and the converter always prints its report and
    ends with status 0), and now and then Wine's loader fails an assertion
    of ld.so's as the process ends (status 127)."""
    if not on_windows_build():
        return False
    silent = completed.returncode == 1 and not completed.stdout and not completed.stderr
    return silent or (completed.returncode == 127 and WINE_LOADER_FAILURE in (completed.stderr or b""))


def run_companion(command, **kwargs):
    """Runs a companion program (exit codes, messages on standard error), or
    the converter, to its end; a run that Wine failed (wine_failed) is tried
    again."""
    for _ in range(3):
        completed = subprocess.run(command, **kwargs)
        if not wine_failed(completed):
            break
    return completed


def posix_only(reason):
    return unittest.skipIf(on_windows_build(), "Windows build: " + reason)


# The unprivileged user and group that runs the tool when the suite runs as root.
NOBODY = 65534


def unreachable_folder(path):
    """The first folder on the way to `path` that NOBODY may not pass
    through (search permission for others, or ownership), or None."""
    folder = os.path.dirname(os.path.abspath(path))
    while True:
        st = os.stat(folder)
        if not (st.st_mode & stat.S_IXOTH or (st.st_uid == NOBODY and st.st_mode & stat.S_IXUSR)):
            return folder
        if folder == os.path.dirname(folder):
            return None
        folder = os.path.dirname(folder)


def no_core_dumps():
    """For preexec_fn: a run ended by SIGQUIT leaves no core file in the test's folder."""
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def running_as_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


NOT_BMP = "不是bmp文件\n".encode("gbk")
NOT_24 = "不是24位图像文件\n".encode("gbk")
FOUND = "找到的bmp文件总数:".encode("gbk")
REJECTED = "非24位文件总数:".encode("gbk")


def report(found, rejected):
    return FOUND + b"%d\n" % found + REJECTED + b"%d\n" % rejected


PROMPT = re.compile(rb"Press any key to continue[ .]*\n?\Z")


class Run:
    def __init__(self, completed):
        self.returncode = completed.returncode
        text = completed.stdout.replace(b"\r\n", b"\n")
        match = PROMPT.search(text)
        self.paused = match is not None
        self.text = text[: match.start()] if match else text
        self.raw = completed.stdout
        self.err = (completed.stderr or b"").replace(b"\r\n", b"\n")


class ToolTest(unittest.TestCase):
    """Each test gets a fresh directory to run the tool in."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bmp565-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tool = TOOL

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def unprivileged(self):
        """Keyword arguments for run_tool (or subprocess) under which a
        permission counts as it does for an ordinary user. As root, the test
        directory and everything in it is handed to NOBODY, and the tool runs
        as NOBODY with no supplementary groups; otherwise, and for the Windows
        build (whose permissions are Wine's), nothing changes. Call it once the
        test's files are in place. From then on run_tool runs a copy of the
        tool that NOBODY may execute, wherever the build is (a clone under
        /root is closed to other users)."""
        if on_windows_build() or not running_as_root():
            return {}
        self.tool = self.tool_copy_for_nobody()
        for top, dirs, files in os.walk(self.dir):
            os.chown(top, NOBODY, NOBODY)
            for name in dirs + files:
                os.chown(os.path.join(top, name), NOBODY, NOBODY, follow_symlinks=False)
        for path in (self.dir, self.tool[-1]):
            self.assertReachableByNobody(path)
        return {"user": NOBODY, "group": NOBODY, "extra_groups": []}

    def tool_copy_for_nobody(self):
        """The tool's command with the program copied into a folder of this
        test's own, beside the test folder, readable and executable by all."""
        return TOOL[:-1] + [self.program_copy_for_nobody(TOOL[-1])]

    def program_copy_for_nobody(self, program):
        """A copy of `program` that NOBODY may execute, in a folder of this test's own."""
        folder = tempfile.mkdtemp(prefix="bmp565-tool-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        copy = shutil.copy(program, folder)
        os.chmod(copy, 0o755)
        self.assertReachableByNobody(copy)
        return copy

    def assertReachableByNobody(self, path):
        closed = unreachable_folder(path)
        if closed is not None:
            self.fail("user %d cannot reach %s: %s is closed to it; set TMPDIR to a folder that all "
                      "users may pass through" % (NOBODY, path, closed))

    def run_tool(self, *args, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("cwd", self.dir)
        kwargs.setdefault("stderr", subprocess.PIPE)
        completed = run_companion(self.tool + list(args), stdout=subprocess.PIPE, timeout=60, **kwargs)
        return Run(completed)

    def assertRun(self, run, text, paused=True):
        self.assertEqual(run.text, text)
        self.assertEqual(run.paused, paused)
        self.assertEqual(run.returncode, 0)

    def assertCauses(self, run, *lines):
        """Standard error holds exactly these lines, "bmp565: NAME: CAUSE",
        each given as a (name, pattern of the cause) pair."""
        said = run.err.decode("utf-8", "replace").splitlines()
        self.assertEqual(len(said), len(lines), said)
        for line, (name, cause) in zip(said, lines):
            self.assertRegex(line, r"\Abmp565: " + re.escape(name) + r": (" + cause + r")\Z")


# ---------------------------------------------------------------- job control

def process_state(pid):
    """The state letter of /proc/PID/stat: R running, S sleeping, T stopped."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rpartition(")")[2].split()[0]


def wait_for_state(test, pid, wanted):
    deadline = time.monotonic() + 10
    while process_state(pid) not in wanted:
        test.assertLess(time.monotonic(), deadline, "process %d never reached state %s" % (pid, wanted))
        time.sleep(0.01)


def wait_until_drained(test, pid, writer):
    """Waits until process `pid` has read all that was written to `writer`,
    the writing end of its pipe or FIFO, and sleeps in its read of more."""
    import fcntl
    import termios
    deadline = time.monotonic() + 10
    while True:
        left = fcntl.ioctl(writer, termios.FIONREAD, b"\0\0\0\0")
        if left == b"\0\0\0\0" and process_state(pid) == "S":
            return
        test.assertLess(time.monotonic(), deadline, "process %d never took what was written" % pid)
        time.sleep(0.01)


def stop_and_continue(test, pid, cycles=2):
    """Ctrl+Z and fg, `cycles` times, for a process that leads a process
    group of its own (process_group=0) in this session, so that SIGTSTP may
    stop it: each stop is seen before the continue."""
    for _ in range(cycles):
        os.killpg(pid, signal.SIGTSTP)
        wait_for_state(test, pid, "T")
        os.killpg(pid, signal.SIGCONT)
        wait_for_state(test, pid, "RS")


# ---------------------------------------------------------------- memory limits

def sanitized_build():
    """AddressSanitizer reserves far more address space than any limit a
    test sets with RLIMIT_AS: such tests skip in that build."""
    return os.environ.get("BMP565_SANITIZED") == "ON"


def limit_address_space(kib):
    """For preexec_fn: `ulimit -v KIB`, and no core file."""
    def apply():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
        no_core_dumps()
    return apply


def write_sparse_bitmap(path, width, bits=24):
    """A one-row bitmap whose pixels are a hole: its size costs no disk.
    Gives its headers."""
    row = (width * bits + 31) // 32 * 4
    header = b"BM" + struct.pack("<IHHI", 54 + row, 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, 1, 1, bits, 0, row, 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header)
    os.truncate(path, 54 + row)
    return header
