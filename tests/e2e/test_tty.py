"""The key waits on a real terminal, driven through a pseudo-terminal: no
echo, no Enter needed, nothing left behind, Ctrl+C is a key like any other,
and the terminal's settings come back on every path."""

import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import TOOL, ToolTest, make_bmp, no_core_dumps, on_windows_build  # noqa: E402

# Only POSIX has terminals to drive; without them the suite still loads and skips.
try:
    import pty
    import termios
    import tty
except ImportError:
    termios = None

LFLAG = 3


@unittest.skipIf(on_windows_build() or termios is None, "Windows build: the console is not a POSIX terminal")
class TerminalWait(ToolTest):
    def setUp(self):
        super().setUp()
        self.master, self.slave = pty.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)
        self.before = termios.tcgetattr(self.slave)
        self.write("a.bmp", make_bmp(2, 2))
        self.write("text.bmp", b"not a bitmap")
        self.write("eight.bmp", make_bmp(2, 2, bits=8))

    def start(self, *args, env=None, stdout=None, preexec_fn=None):
        self.proc = subprocess.Popen(TOOL + list(args), cwd=self.dir, stdin=self.slave,
                                     stdout=self.slave if stdout is None else stdout, stderr=self.slave, env=env,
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
        tty.setraw(self.slave)
        os.set_blocking(self.slave, False)
        self.assertEqual(select.select([self.slave], [], [], 0.2)[0], [])

    def test_pause_prompt_and_a_key_without_enter_or_echo(self):
        self.start("a.bmp")
        self.wait_until_raw()
        shown = self.screen()
        self.assertTrue(shown.endswith(b"Press any key to continue . . . "), shown)
        os.write(self.master, b"x")
        rest = self.finish()
        self.assertNotIn(b"x", rest)
        self.assertTerminalRestored()

    def test_key_read_after_open_failure_prints_nothing_more(self):
        self.start("missing.bmp")
        self.wait_until_raw()
        # Standard error shares the terminal: the cause comes first.
        self.assertEqual(self.screen().replace(b"\r\n", b"\n"),
                         b"bmp565: missing.bmp: No such file or directory\n"
                         b"cant open the src file\npress any key to exit\n")
        os.write(self.master, b"q")
        self.assertEqual(self.finish(), b"")
        self.assertTerminalRestored()

    def press_at_both_waits(self, keys):
        """Sends `keys` at the report's wait and at the one after an open failure."""
        for args in (["a.bmp"], ["missing.bmp"]):
            with self.subTest(args=args):
                self.start(*args)
                self.wait_until_raw()
                os.write(self.master, keys)
                self.finish()
                self.assertTerminalRestored()

    def test_arrow_key_leaves_no_bytes_behind(self):
        self.press_at_both_waits(b"\x1b[A")
        self.assertNothingLeftToRead()

    def test_ctrl_c_ends_the_wait_with_status_zero(self):
        self.press_at_both_waits(b"\x03")

    def test_terminal_is_restored_when_terminated_mid_wait(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.start("a.bmp", preexec_fn=no_core_dumps)
                self.wait_until_raw()
                self.proc.send_signal(sig)
                self.assertEqual(self.proc.wait(timeout=10), -sig)
                self.assertTerminalRestored()

    def test_ignored_hangup_stays_ignored_during_the_wait(self):
        self.start("a.bmp", preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.wait_until_raw()
        self.proc.send_signal(signal.SIGHUP)
        os.write(self.master, b"k")
        self.finish()
        self.assertTerminalRestored()

    def test_chinese_texts_follow_the_character_set_of_standard_output(self):
        # Whole lines of every Chinese text. Standard input is the terminal
        # throughout, so that only standard output can make the choice.
        sources = (("text.bmp", "不是bmp文件"), ("eight.bmp", "不是24位图像文件"))
        outputs = (("terminal", "C.UTF-8", "utf-8"), ("terminal", "C", "gbk"), ("file", "C.UTF-8", "gbk"))
        for source, why in sources:
            for output, lc_all, encoding in outputs:
                with self.subTest(source=source, output=output, LC_ALL=lc_all):
                    text = source + why + "\n找到的bmp文件总数:0\n非24位文件总数:1\n"
                    shown = self.run_to_the_end(source, lc_all, to_file=output == "file")
                    self.assertEqual(shown, text.encode(encoding) + b"Press any key to continue . . . \n")

    def run_to_the_end(self, source, lc_all, to_file):
        """Everything the tool writes, with a key pressed on the terminal at its wait."""
        with open(self.path("log"), "w+b") as log:
            self.start(source, env=dict(os.environ, LC_ALL=lc_all), stdout=log if to_file else None)
            self.wait_until_raw()
            shown = self.screen()
            os.write(self.master, b"k")
            shown += self.finish()
            log.seek(0)
            return (log.read() if to_file else shown).replace(b"\r\n", b"\n")


if __name__ == "__main__":
    unittest.main()
