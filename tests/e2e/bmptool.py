"""What the end-to-end suites share: the tool's command line, bitmaps made
byte by byte, the expected output worked out independently of the tool, and
the console texts."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest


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


NOT_BMP = "不是bmp文件\n".encode("gbk")
NOT_24 = "不是24位图像文件\n".encode("gbk")
FOUND = "找到的bmp文件总数:".encode("gbk")
REJECTED = "非24位文件总数:".encode("gbk")


def report(found, rejected):
    return FOUND + b"%d\n" % found + REJECTED + b"%d\n" % rejected


def make_bmp(width, height, bits=24, offset=54, info_size=40, seed=0):
    row = (width * bits + 31) // 32 * 4
    pixels = bytes((seed + 7 * i) & 0xFF for i in range(row * height))
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    info += bytes(info_size - 40)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return (head + info).ljust(offset, b"\0") + pixels


def expected_output(source):
    """54 header bytes, then for each whole group b, g, r from byte 54 on the
    16-bit value rrrrrggggggbbbbb, low byte first."""
    out = bytearray(source[:54])
    body = source[54:]
    for i in range(0, len(body) - 2, 3):
        b, g, r = body[i], body[i + 1], body[i + 2]
        out += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
    return bytes(out)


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
