"""The key waits on a real terminal, driven through a pseudo-terminal: no
echo, no Enter needed, nothing left behind, Ctrl+C is a key like any other,
and the terminal's settings come back on every path."""

import os
import pty
import select
import signal
import subprocess
import sys
import termios
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import NOT_BMP, TOOL, ToolTest, make_bmp, on_windows_build  # noqa: E402

LFLAG = 3


@unittest.skipIf(on_windows_build(), "Windows build: the console is not a POSIX terminal")
class TerminalWait(ToolTest):
    def setUp(self):
        super().setUp()
        self.master, self.slave = pty.openpty()
        self.addCleanup(os.close, self.master)
        self.addCleanup(os.close, self.slave)
        self.before = termios.tcgetattr(self.slave)
        self.write("a.bmp", make_bmp(2, 2))
        self.write("text.bmp", b"not a bitmap")

    def start(self, *args, env=None):
        self.proc = subprocess.Popen(TOOL + list(args), cwd=self.dir, stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, env=env)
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
        self.assertEqual(self.screen().replace(b"\r\n", b"\n"),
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
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.start("a.bmp")
                self.wait_until_raw()
                self.proc.send_signal(sig)
                self.assertEqual(self.proc.wait(timeout=10), -sig)
                self.assertTerminalRestored()

    def test_chinese_texts_follow_the_terminal_character_set(self):
        for lc_all, line in (("C.UTF-8", "不是bmp文件\n".encode("utf-8")), ("C", NOT_BMP)):
            with self.subTest(LC_ALL=lc_all):
                self.start("text.bmp", env=dict(os.environ, LC_ALL=lc_all))
                self.wait_until_raw()
                shown = self.screen().replace(b"\r\n", b"\n")
                os.write(self.master, b"k")
                self.finish()
                self.assertTrue(shown.startswith(b"text.bmp" + line), shown)

    def test_chinese_texts_stay_gbk_when_output_is_not_a_terminal(self):
        run = self.run_tool("text.bmp", env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertTrue(run.text.startswith(b"text.bmp" + NOT_BMP))


if __name__ == "__main__":
    unittest.main()
