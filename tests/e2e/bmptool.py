"""What the end-to-end suites share: the tool's command line, the console
texts, and a fresh directory for each test."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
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


def on_windows_build():
    return TOOL[-1].lower().endswith(".exe")


def posix_only(reason):
    return unittest.skipIf(on_windows_build(), "Windows build: " + reason)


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


class ToolTest(unittest.TestCase):
    """Each test gets a fresh directory to run the tool in."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bmp565-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("cwd", self.dir)
        completed = subprocess.run(TOOL + list(args), stdout=subprocess.PIPE, timeout=60, **kwargs)
        return Run(completed)

    def assertRun(self, run, text, paused=True):
        self.assertEqual(run.text, text)
        self.assertEqual(run.paused, paused)
        self.assertEqual(run.returncode, 0)
