"""The key waits on a real terminal, driven through a pseudo-terminal: no
echo, no Enter needed, nothing left behind, Ctrl+C is a key like any other,
the terminal's settings come back on every path, and names cannot drive the
terminal."""

import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import (NOT_BMP, TOOL, ToolTest, make_bmp, no_core_dumps, on_windows_build,  # noqa: E402
                     report, take_program)

EXPORT_PROGRAM = take_program("--export", required=False)
PREVIEW_PROGRAM = take_program("--preview", required=False)

# Only POSIX has terminals to drive; without them the suite still loads and skips.
try:
    import pty
    import termios
    import tty
except ImportError:
    termios = None

LFLAG = 3
PAUSE = b"Press any key to continue . . . "
CANT_OPEN = b"cant open the src file\npress any key to exit\n"

# The two waits: the report's, and the one after a source that cannot be opened.
WAITS = (("report", ["a.bmp"]), ("open failure", ["missing.bmp"]))


def ending_signals():
    """Every signal whose default action ends the process, other than the
    program faults and the two the tool ignores (PIPE, XFSZ)."""
    names = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM",
             "SIGPROF", "SIGIO", "SIGXCPU", "SIGPWR"]
    found = [(name, getattr(signal, name)) for name in names if hasattr(signal, name)]
    if hasattr(signal, "SIGRTMIN"):
        found += [("SIGRTMIN+3", signal.SIGRTMIN + 3), ("SIGRTMAX", signal.SIGRTMAX)]
    return found


def ignoring(sig):
    def apply():
        signal.signal(sig, signal.SIG_IGN)
    return apply


def by_default(sig):
    """For preexec_fn: `sig` with its default action, whatever this suite's
    caller set (a shell starts a background job with SIGINT and SIGQUIT
    ignored), and no core file in the test's folder."""
    def apply():
        signal.signal(sig, signal.SIG_DFL)
        no_core_dumps()
    return apply


# What a job-control shell does for a job: a session of its own with the
# terminal as its controlling terminal, the job in a process group of its own
# and in the foreground. Its parent (this shell) is in the same session, so
# the job's group is not orphaned and SIGTSTP may stop it. It prints the job's
# process id, then its exit status.
JOB_SHELL = r"""
import fcntl, os, signal, subprocess, sys, termios
terminal = int(sys.argv[1])
fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)

def foreground():
    signal.signal(signal.SIGTSTP, signal.SIG_DFL)
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(terminal, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)

job = subprocess.Popen(sys.argv[2:], stdin=terminal, stdout=terminal, stderr=terminal, preexec_fn=foreground)
print(job.pid, flush=True)
print(job.wait(), flush=True)
"""

# The same shell for a job started with SIGCONT ignored: the continue still
# continues it, with no handler of its own to run.
JOB_SHELL_IGNORING_SIGCONT = JOB_SHELL.replace(
    "    signal.signal(signal.SIGTTOU, signal.SIG_DFL)\n",
    "    signal.signal(signal.SIGTTOU, signal.SIG_DFL)\n    signal.signal(signal.SIGCONT, signal.SIG_IGN)\n")

# The same shell for "TOOL &" and a later "fg": the job starts in a process
# group of its own in the background; once it stops (a background job that
# sets the terminal gets SIGTTOU), the shell prints the stopping signal, puts
# the job in the foreground, continues it, and prints its exit status.
BACKGROUND_JOB_SHELL = r"""
import fcntl, os, signal, sys, termios
terminal = int(sys.argv[1])
fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
job = os.posix_spawn(sys.argv[2], sys.argv[2:], os.environ, setpgroup=0,
                     file_actions=[(os.POSIX_SPAWN_DUP2, terminal, fd) for fd in (0, 1, 2)])
print(job, flush=True)
_, status = os.waitpid(job, os.WUNTRACED)
print(os.WSTOPSIG(status) if os.WIFSTOPPED(status) else "ended", flush=True)
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
os.tcsetpgrp(terminal, job)
os.killpg(job, signal.SIGCONT)
print(os.waitstatus_to_exitcode(os.waitpid(job, 0)[1]), flush=True)
"""


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rpartition(")")[2].split()[0]


class TerminalTest(ToolTest):
    """The tool with the pseudo-terminal's slave side as its console."""

    def setUp(self):
        super().setUp()
        self.master, self.slave = pty.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)
        self.before = termios.tcgetattr(self.slave)
        self.write("a.bmp", make_bmp(2, 2))
        self.write("text.bmp", b"not a bitmap")
        self.write("eight.bmp", make_bmp(2, 2, bits=8))

    def start(self, *args, env=None, stdout=None, stderr=None, preexec_fn=None):
        # Each run starts from the same settings, whatever an earlier one left.
        termios.tcsetattr(self.slave, termios.TCSAFLUSH, self.before)
        self.proc = subprocess.Popen(TOOL + list(args), cwd=self.dir, stdin=self.slave,
                                     stdout=self.slave if stdout is None else stdout,
                                     stderr=self.slave if stderr is None else stderr, env=env,
                                     preexec_fn=preexec_fn)
        self.addCleanup(self.proc.kill)

    def wait_until_raw(self):
        deadline = time.monotonic() + 10
        while termios.tcgetattr(self.slave)[LFLAG] & termios.ECHO:
            self.assertIsNone(self.proc.poll(), "the tool ended before its key wait")
            self.assertLess(time.monotonic(), deadline, "the terminal never left line mode")
            time.sleep(0.01)

    def screen(self, seconds=0.3):
        out = b""
        while select.select([self.master], [], [], seconds)[0]:
            chunk = os.read(self.master, 4096)
            if not chunk:
                break
            out += chunk
        return out

    def finish(self):
        self.assertEqual(self.proc.wait(timeout=10), 0)
        return self.screen()

    def assertTerminalRestored(self):
        self.assertEqual(termios.tcgetattr(self.slave), self.before)

    def assertNothingLeftToRead(self):
        # TCSANOW: tty.setraw's default, TCSAFLUSH, would throw the leftovers away.
        tty.setraw(self.slave, termios.TCSANOW)
        try:
            self.assertEqual(select.select([self.slave], [], [], 0.2)[0], [])
        finally:
            termios.tcsetattr(self.slave, termios.TCSAFLUSH, self.before)

    def run_to_the_end(self, args, lc_all, to_file=False, errors_to_file=False, quiet=0.3):
        """Everything the tool writes (on the terminal; or standard output to a
        file when `to_file`, or standard error to a file when `errors_to_file`,
        and then that file's content), with a key pressed at its wait."""
        with open(self.path("log"), "w+b") as log:
            self.start(*args, env=dict(os.environ, LC_ALL=lc_all), stdout=log if to_file else None,
                       stderr=log if errors_to_file else None)
            self.wait_until_raw()
            shown = self.screen(quiet)
            os.write(self.master, b"k")
            self.assertEqual(self.proc.wait(timeout=10), 0)
            shown += self.screen(quiet)
            log.seek(0)
            return (log.read() if to_file or errors_to_file else shown).replace(b"\r\n", b"\n")


@unittest.skipIf(on_windows_build() or termios is None, "Windows build: the console is not a POSIX terminal")
class TerminalWait(TerminalTest):
    def test_pause_prompt_and_a_key_without_enter_or_echo(self):
        self.start("a.bmp")
        self.wait_until_raw()
        shown = self.screen()
        self.assertTrue(shown.endswith(PAUSE), shown)
        os.write(self.master, b"x")
        rest = self.finish()
        self.assertNotIn(b"x", rest)
        self.assertTerminalRestored()

    def test_key_read_after_open_failure_prints_nothing_more(self):
        self.start("missing.bmp")
        self.wait_until_raw()
        # Standard error shares the terminal: the cause comes first.
        self.assertEqual(self.screen().replace(b"\r\n", b"\n"),
                         b"bmp565: missing.bmp: No such file or directory\n" + CANT_OPEN)
        os.write(self.master, b"q")
        self.assertEqual(self.finish(), b"")
        self.assertTerminalRestored()

    def press_at_both_waits(self, *writes, gap=0.0):
        """Sends `writes` at each wait, `gap` seconds apart, and checks that the
        terminal comes back and that no byte of them is left for the next reader."""
        for what, args in WAITS:
            with self.subTest(wait=what, gap=gap):
                self.start(*args)
                self.wait_until_raw()
                for i, data in enumerate(writes):
                    if i:
                        time.sleep(gap)
                    os.write(self.master, data)
                self.finish()
                self.assertTerminalRestored()
                self.assertNothingLeftToRead()

    def test_arrow_key_leaves_no_bytes_behind(self):
        self.press_at_both_waits(b"\x1b[A")

    def test_arrow_key_in_separate_writes_leaves_no_bytes_behind(self):
        # A key sequence that a slow link hands over byte by byte, a few
        # milliseconds apart: well inside the time the drain waits for more.
        self.press_at_both_waits(b"\x1b", b"[", b"A", gap=0.004)

    def test_ctrl_c_ends_the_wait_with_status_zero(self):
        self.press_at_both_waits(b"\x03")

    def test_ending_signals_restore_the_terminal_and_end_the_tool(self):
        for what, args in WAITS:
            for name, sig in ending_signals():
                with self.subTest(wait=what, signal=name):
                    self.start(*args, preexec_fn=by_default(sig))
                    self.wait_until_raw()
                    self.proc.send_signal(sig)
                    self.assertEqual(self.proc.wait(timeout=10), -sig)
                    self.assertTerminalRestored()

    def test_signals_set_to_be_ignored_stay_ignored_during_the_wait(self):
        for what, args in WAITS:
            for sig in (signal.SIGHUP, signal.SIGUSR1, signal.SIGTERM):
                with self.subTest(wait=what, signal=sig.name):
                    self.start(*args, preexec_fn=ignoring(sig))
                    self.wait_until_raw()
                    self.proc.send_signal(sig)
                    time.sleep(0.05)
                    self.assertIsNone(self.proc.poll(), "an ignored signal ended the wait")
                    os.write(self.master, b"k")
                    self.finish()
                    self.assertTerminalRestored()

    def start_job(self, *args, shell=JOB_SHELL):
        """Starts the tool as a job-control shell starts a job; returns its process id."""
        termios.tcsetattr(self.slave, termios.TCSAFLUSH, self.before)
        self.proc = subprocess.Popen([sys.executable, "-c", shell, str(self.slave)] + TOOL + list(args),
                                     cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     pass_fds=(self.slave,), start_new_session=True)
        return int(self.proc.stdout.readline())

    def end_job(self, job):
        """Ends what is left of the job and its shell, so that the terminal
        is free to be the next session's."""
        try:
            os.kill(job, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)
        self.proc.stdout.close()

    def wait_for_state(self, pid, wanted):
        deadline = time.monotonic() + 10
        while process_state(pid) not in wanted:
            self.assertLess(time.monotonic(), deadline, "the tool never reached state %s" % wanted)
            time.sleep(0.01)

    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        self.assertNotEqual(JOB_SHELL_IGNORING_SIGCONT, JOB_SHELL)
        for continues, shell in (("caught", JOB_SHELL), ("ignored", JOB_SHELL_IGNORING_SIGCONT)):
            for what, args in WAITS:
                with self.subTest(wait=what, sigcont=continues):
                    job = self.start_job(*args, shell=shell)
                    try:
                        self.stop_and_continue(job)
                    finally:
                        self.end_job(job)

    def stop_and_continue(self, job):
        # Twice in one wait: the handler that stops the tool is there again
        # for the second Ctrl+Z.
        for _ in range(2):
            self.wait_until_raw()
            os.kill(job, signal.SIGTSTP)
            self.wait_for_state(job, "T")
            self.assertTerminalRestored()
            self.screen()
            os.kill(job, signal.SIGCONT)
            self.wait_for_state(job, "SR")
        self.press_key_to_end_the_job()

    def press_key_to_end_the_job(self):
        self.wait_until_raw()
        os.write(self.master, b"z")
        self.assertEqual(self.proc.stdout.readline(), b"0\n")
        self.assertEqual(self.proc.wait(timeout=10), 0)
        self.assertNotIn(b"z", self.screen())
        self.assertTerminalRestored()
        self.assertNothingLeftToRead()

    def test_continue_after_a_stop_it_could_not_catch_takes_the_terminal_again(self):
        # SIGSTOP leaves the wait's settings; the shell then puts its own
        # back, as it does whenever a job stops, and continuing the tool
        # must make the terminal raw again.
        for what, args in WAITS:
            with self.subTest(wait=what):
                job = self.start_job(*args)
                try:
                    self.wait_until_raw()
                    os.kill(job, signal.SIGSTOP)
                    self.wait_for_state(job, "T")
                    termios.tcsetattr(self.slave, termios.TCSANOW, self.before)
                    os.kill(job, signal.SIGCONT)
                    self.press_key_to_end_the_job()
                finally:
                    self.end_job(job)

    def test_a_job_started_in_the_background_waits_once_in_the_foreground(self):
        # It stops where it would take the terminal, as any program that
        # sets a terminal it does not own does, and after "fg" it waits for
        # its key as if it had been started there.
        for what, args in WAITS:
            with self.subTest(wait=what):
                job = self.start_job(*args, shell=BACKGROUND_JOB_SHELL)
                try:
                    self.assertEqual(self.proc.stdout.readline(), b"%d\n" % signal.SIGTTOU)
                    self.press_key_to_end_the_job()
                finally:
                    self.end_job(job)

    def test_chinese_texts_follow_the_character_set_of_standard_output(self):
        # Whole lines of every Chinese text. Standard input is the terminal
        # throughout, so that only standard output can make the choice.
        sources = (("text.bmp", "不是bmp文件"), ("eight.bmp", "不是24位图像文件"))
        outputs = (("terminal", "C.UTF-8", "utf-8"), ("terminal", "C", "gbk"), ("file", "C.UTF-8", "gbk"))
        for source, why in sources:
            for output, lc_all, encoding in outputs:
                with self.subTest(source=source, output=output, LC_ALL=lc_all):
                    text = source + why + "\n找到的bmp文件总数:0\n非24位文件总数:1\n"
                    shown = self.run_to_the_end([source], lc_all, to_file=output == "file")
                    self.assertEqual(shown, text.encode(encoding) + PAUSE + b"\n")


# Names with the bytes a terminal acts on, each as a UTF-8 terminal and as a C
# (or GBK) terminal show it. A UTF-8 terminal takes U+0080 to U+009F for
# control codes (0x9B, U+009B, is CSI) and may take any byte of no valid
# character for the start of one.
NAMES = [
    # name, on a UTF-8 terminal, on a C terminal
    (b"pic\xc2\x9b2J.bmp", b"pic?2J.bmp", b"pic\xc2\x9b2J.bmp"),
    (b"c1\xc2\x80\xc2\x9f.bmp", b"c1??.bmp", b"c1\xc2\x80\xc2\x9f.bmp"),
    (b"lone\x9b2J.bmp", b"lone?2J.bmp", b"lone\x9b2J.bmp"),
    (b"cut\xe6\x96.bmp", b"cut??.bmp", b"cut\xe6\x96.bmp"),
    (b"over\xc0\xaf\xe0\x80\xaf.bmp", b"over?????.bmp", b"over\xc0\xaf\xe0\x80\xaf.bmp"),
    (b"surrogate\xed\xa0\x80.bmp", b"surrogate???.bmp", b"surrogate\xed\xa0\x80.bmp"),
    (b"esc\x1b]0;title\x07.bmp", b"esc?]0;title?.bmp", b"esc?]0;title?.bmp"),
    (b"del\x7f.bmp", b"del?.bmp", b"del?.bmp"),
    ("文\u00a0é€😀.bmp".encode(), "文\u00a0é€😀.bmp".encode(), "文\u00a0é€😀.bmp".encode()),
]
LOCALES = (("C.UTF-8", 1, "utf-8"), ("C", 2, "gbk"))


def rejection_lines(encoding):
    """What follows the name of a source that is not a bitmap, to the prompt."""
    return ("不是bmp文件\n找到的bmp文件总数:0\n非24位文件总数:1\n").encode(encoding) + PAUSE + b"\n"


@unittest.skipIf(on_windows_build() or termios is None, "Windows build: the console is not a POSIX terminal")
class NamesOnATerminal(TerminalTest):
    def setUp(self):
        super().setUp()
        for name, _, _ in NAMES:
            self.write(os.fsdecode(name), b"not a bitmap")

    def test_rejection_line_on_a_terminal(self):
        for name, *shown in NAMES:
            for lc_all, column, encoding in LOCALES:
                with self.subTest(name=name, LC_ALL=lc_all):
                    screen = self.run_to_the_end([os.fsdecode(name)], lc_all, quiet=0.1)
                    self.assertEqual(screen, shown[column - 1] + rejection_lines(encoding))

    def test_cause_line_on_a_terminal(self):
        # A source of that name that is not there: its cause on standard
        # error, which shares the terminal, then the lines before the wait.
        for name, *shown in NAMES:
            for lc_all, column, _ in LOCALES:
                with self.subTest(name=name, LC_ALL=lc_all):
                    screen = self.run_to_the_end([os.fsdecode(b"gone-" + name)], lc_all, quiet=0.1)
                    cause = b"bmp565: gone-" + shown[column - 1] + b": No such file or directory\n"
                    self.assertEqual(screen, cause + CANT_OPEN)

    def test_files_and_pipes_get_every_byte(self):
        utf8 = dict(os.environ, LC_ALL="C.UTF-8")
        for name, _, _ in NAMES:
            with self.subTest(name=name, output="file"):
                shown = self.run_to_the_end([os.fsdecode(name)], "C.UTF-8", to_file=True, quiet=0.1)
                self.assertEqual(shown, name + rejection_lines("gbk"))
                missing = os.fsdecode(b"gone-" + name)
                cause = self.run_to_the_end([missing], "C.UTF-8", errors_to_file=True, quiet=0.1)
                self.assertEqual(cause, b"bmp565: gone-" + name + b": No such file or directory\n")
            with self.subTest(name=name, output="pipe"):
                run = self.run_tool(os.fsdecode(name), env=utf8)
                self.assertEqual(run.text, name + NOT_BMP + report(0, 1))
                self.assertEqual(run.err, b"")
                run = self.run_tool(os.fsdecode(b"gone-" + name), env=utf8)
                self.assertEqual(run.text, CANT_OPEN)
                self.assertEqual(run.err, b"bmp565: gone-" + name + b": No such file or directory\n")


if __name__ == "__main__":
    unittest.main()


@unittest.skipIf(on_windows_build() or termios is None, "Windows build: the console is not a POSIX terminal")
class CompanionLinesOnATerminal(ToolTest):
    """What the companions quote of their command line reaches a terminal as
    names do: no byte that drives it; a pipe gets every byte."""

    CASES = [
        (lambda: [EXPORT_PROGRAM, "--name=a\x1b[2Jb", "s.bmp", "o.h"],
         b"bmp565-export: --name: 'a%s[2Jb' is no C identifier\n"),
        (lambda: [EXPORT_PROGRAM, "s.bmp", "o.h", "--compress=x\x1b]0;t\x07"],
         b"bmp565-export: --compress takes rle, not 'x%s]0;t%s'\n"),
        (lambda: [PREVIEW_PROGRAM, "x\x1b[2J.bmp", "o.bmp"],
         b"bmp565-preview: x%s[2J.bmp: cannot open: No such file or directory\n"),
    ]

    def errors(self, command, on_terminal):
        """The first line of standard error, from a terminal or a pipe."""
        master, slave = pty.openpty() if on_terminal else os.pipe()
        try:
            subprocess.run(command, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=slave, env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=30)
            os.close(slave)
            slave = None
            said = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # a terminal whose other side is closed
                    break
                if not chunk:
                    break
                said += chunk
            return said.replace(b"\r\n", b"\n").split(b"\n")[0] + b"\n"
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)

    def test_quoted_names_on_a_terminal_and_in_a_pipe(self):
        if not EXPORT_PROGRAM or not PREVIEW_PROGRAM:
            self.skipTest("the companions are not given")
        self.write("s.bmp", make_bmp(2, 2))
        for command, line in self.CASES:
            with self.subTest(command=command()[1:]):
                marks = line.count(b"%s")
                self.assertEqual(self.errors(command(), True), line % ((b"?",) * marks))
                raw = [b"\x1b", b"\x07"][:marks] if marks == 2 else [b"\x1b"]
                self.assertEqual(self.errors(command(), False), line % tuple(raw))
