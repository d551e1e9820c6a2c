"""Failures caused for real on a fault-injecting FUSE filesystem (faultfs.py):
a close, a read in the middle of a source, a write in the middle of an
output, and a rename that fail, each with and without an earlier output of
the same name. Each case is checked by everything the user is left with at
once: the console text, the causes on standard error, the files in the
folder, the earlier output's bytes; then, with the fault gone, the same
command must convert as on any disk.

    test_faults.py [unittest options] [--preview PREVIEW] [--export EXPORT] [--unit UNIT_TESTS]
                   --tool EMULATOR... BMP565

Mounting needs /dev/fuse, and root or a set-user-ID fusermount (fuse3), and
the filesystem needs python3-fusepy: without them every case skips and says
which is missing, and the suite exits with SKIPPED (77), which ctest reports
as skipped.
"""

import errno
import os
import re
import subprocess
import sys
import unittest


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import (TOOL, Run, ToolTest, expected_output, make_bmp, on_windows_build, report,  # noqa: E402
                     take_program)

PREVIEW_PROGRAM = take_program("--preview", required=False)
EXPORT_PROGRAM = take_program("--export", required=False)
UNIT_PROGRAM = take_program("--unit", required=False)
from faultfs import FaultFs  # noqa: E402

SKIPPED = 77
EMULATOR = TOOL[:-1]

FAIL_WRITE = b"fail to write the dst file "
FAIL_READ = b"fail to read the src file "
CANT_CREATE = b"cant create the dst file "
TEMPORARY = "bmp565-*.tmp"
LOST = b"written in place; its earlier content is lost"

# A source of 307,254 bytes: the tool reads and writes it in several blocks,
# and the filesystem in calls of 16 KiB, so a fault at byte 70,000 or
# 100,000 comes after bytes that went through.
SOURCE = make_bmp(320, 320, seed=11)
EARLIER = b"an earlier output, to be kept byte for byte\n" * 100

# One line of standard error: the program, the file, the cause.
CAUSE_LINE = re.compile(rb"(?P<program>bmp565(?:-preview)?): (?P<name>.+?): (?P<cause>.+)\Z")


def causes(stderr):
    """Standard error as (program, name, cause) for each line; a line of
    any other form is kept whole, so that it shows in a failed comparison."""
    lines = []
    for line in stderr.splitlines():
        match = CAUSE_LINE.match(line)
        lines.append((match["program"], match["name"], match["cause"]) if match else line)
    return lines


def cause(program, name, error):
    return (program.encode(), name.encode(), os.strerror(error).encode())


def described(data, **known):
    """What a file holds, as a label where it is one of `known` (label: bytes),
    so that a failed comparison stays short."""
    if data is None:
        return None
    for label, value in known.items():
        if data == value:
            return label
    return "%d other bytes" % len(data)


def said(text, name):
    return text + name.encode() + b"\n"


def found(name):
    return name.encode() + b" have found\n"


@unittest.skipIf(on_windows_build(), "Windows build: the fault-injecting filesystem is FUSE, on Linux")
class FaultTest(ToolTest):
    """Each test gets a FaultFs of its own, mounted in its own folder."""

    maxDiff = None

    def setUp(self):
        super().setUp()
        self.fs = FaultFs.mount_for(self, self.dir)

    def run_in_mount(self, command):
        """Runs `command` in the mount, its messages in the C locale, as
        strerror's texts are in this process."""
        env = dict(os.environ, LC_ALL="C")
        completed = subprocess.run(command, cwd=self.fs.mount, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, timeout=120)
        return Run(completed), completed.stderr

    def contents(self, name):
        path = self.fs.backing_path(name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def fired(self):
        return sorted({op for op, _, _ in self.fs.injected()})


class Conversions(FaultTest):
    """`bmp565 src.bmp`, writing src_s.bmp, while one call fails."""

    def check(self, rules, said_text, blamed, error, injected):
        """Sets `rules` ((op, names, errno, at) each) and converts src.bmp, with
        and without an earlier src_s.bmp. The run must say `said_text` about
        `blamed`, give the cause `error` on standard error, leave the earlier
        output as it was (or none) and no temporary file, and the faults in
        `injected` must be the ones that happened."""
        for earlier in (False, True):
            with self.subTest(earlier=earlier):
                self.fs.fresh_folder(dict({"src.bmp": SOURCE}, **({"src_s.bmp": EARLIER} if earlier else {})))
                for op, names, code, at in rules:
                    self.fs.fail(op, names, code, at=at)
                run, stderr = self.run_in_mount(TOOL + ["src.bmp"])
                self.assertEqual(self.outcome(run, stderr), {
                    "stdout": said(said_text, blamed) + report(0, 1), "paused": True, "status": 0,
                    "stderr": [cause("bmp565", blamed, error)],
                    "files": ["src.bmp", "src_s.bmp"] if earlier else ["src.bmp"],
                    "src_s.bmp": "earlier" if earlier else None,
                    "faults": injected})
                self.check_converts_without_faults()

    def outcome(self, run, stderr):
        return {"stdout": run.text, "paused": run.paused, "status": run.returncode, "stderr": causes(stderr),
                "files": self.fs.listing(), "src_s.bmp": described(self.contents("src_s.bmp"), earlier=EARLIER),
                "faults": self.fired()}

    def check_converts_without_faults(self):
        """What a failure left behind does not stand in the way of the next run."""
        self.fs.clear()
        run, stderr = self.run_in_mount(TOOL + ["src.bmp"])
        self.assertEqual((run.text, run.returncode, stderr, self.fs.listing()),
                         (report(0, 0), 0, b"", ["src.bmp", "src_s.bmp"]))
        self.assertEqual(self.contents("src_s.bmp"), expected_output(SOURCE))

    def test_failed_close_leaves_no_temporary_file_and_keeps_the_earlier_output(self):
        # A filesystem that cannot write back at close fails close(2), which
        # is its flush; the release after it reaches nobody.
        self.check([("flush", TEMPORARY, errno.EIO, None), ("release", TEMPORARY, errno.EIO, None)],
                   FAIL_WRITE, "src_s.bmp", errno.EIO, ["flush", "release"])

    def test_read_error_in_the_middle_of_the_source_publishes_nothing(self):
        self.check([("read", "src.bmp", errno.EIO, 100000)], FAIL_READ, "src.bmp", errno.EIO, ["read"])

    def test_full_disk_in_the_middle_of_the_output_leaves_nothing(self):
        self.check([("write", TEMPORARY, errno.ENOSPC, 70000)], FAIL_WRITE, "src_s.bmp", errno.ENOSPC, ["write"])

    def test_permissions_that_cannot_be_carried_over_publish_nothing(self):
        # Only a replacing file takes the old one's permissions and user
        # attributes: a new one has those of a new file from the start.
        for op, code in (("chmod", errno.EPERM), ("setxattr", errno.EIO)):
            with self.subTest(op=op):
                self.fs.fresh_folder({"src.bmp": SOURCE, "src_s.bmp": EARLIER})
                os.setxattr(self.fs.backing_path("src_s.bmp"), "user.note", b"kept")
                self.fs.fail(op, TEMPORARY, code)
                run, stderr = self.run_in_mount(TOOL + ["src.bmp"])
                self.assertEqual(self.outcome(run, stderr), {
                    "stdout": said(FAIL_WRITE, "src_s.bmp") + report(0, 1), "paused": True, "status": 0,
                    "stderr": [cause("bmp565", "src_s.bmp", code)],
                    "files": ["src.bmp", "src_s.bmp"], "src_s.bmp": "earlier", "faults": [op]})
                self.assertEqual(os.getxattr(self.fs.backing_path("src_s.bmp"), "user.note"), b"kept")
                self.check_converts_without_faults()
                self.assertEqual(os.getxattr(self.fs.backing_path("src_s.bmp"), "user.note"), b"kept")

    def test_failed_rename_removes_the_temporary_file_and_keeps_the_earlier_output(self):
        self.check([("rename", "src_s.bmp", errno.EIO, None)], FAIL_WRITE, "src_s.bmp", errno.EIO, ["rename"])


class DirectoryMode(FaultTest):
    """`bmp565` alone in a folder with one source that fails and one that does not."""

    GOOD = make_bmp(64, 48, seed=3)

    def check(self, rule, said_text, blamed, error):
        for earlier in (False, True):
            with self.subTest(earlier=earlier):
                files = {"bad.bmp": SOURCE, "good.bmp": self.GOOD}
                if earlier:
                    files["bad_s.bmp"] = EARLIER
                self.fs.fresh_folder(files)
                self.fs.fail(*rule)
                run, stderr = self.run_in_mount(TOOL)
                bad, good = found("bad.bmp") + said(said_text, blamed), found("good.bmp")
                order = bad + good if run.text.startswith(found("bad.bmp")) else good + bad
                self.assertEqual({
                    "stdout": run.text, "paused": run.paused, "status": run.returncode, "stderr": causes(stderr),
                    "files": self.fs.listing(), "bad_s.bmp": described(self.contents("bad_s.bmp"), earlier=EARLIER),
                    "good_s.bmp": described(self.contents("good_s.bmp"), converted=expected_output(self.GOOD)),
                    "faults": self.fired()}, {
                    "stdout": order + report(2, 1), "paused": True, "status": 0,
                    "stderr": [cause("bmp565", blamed, error)],
                    "files": sorted(files) + ["good_s.bmp"], "bad_s.bmp": "earlier" if earlier else None,
                    "good_s.bmp": "converted", "faults": [rule[0]]})

    def test_a_source_that_cannot_be_read_does_not_stop_the_scan(self):
        self.check(("read", "bad.bmp", errno.EIO, 100000), FAIL_READ, "bad.bmp", errno.EIO)

    def test_an_output_that_cannot_be_published_does_not_stop_the_scan(self):
        self.check(("rename", "bad_s.bmp", errno.EIO), FAIL_WRITE, "bad_s.bmp", errno.EIO)


class InPlace(FaultTest):
    """An earlier output beside which the filesystem lets no temporary file be
    made is written in place; every failure once that has begun, a failed
    read of the source included, says that the earlier content is lost. A
    read fault at byte 280,000 of SOURCE comes after bmp565 has written its
    first block."""

    CONVERTED = expected_output(SOURCE)

    def convert(self, rules, earlier="src_s.bmp"):
        self.fs.fresh_folder({"src.bmp": SOURCE, earlier: EARLIER})
        for rule in rules:
            self.fs.fail(*rule)
        return self.run_in_mount(TOOL + ["src.bmp"])

    def test_a_refused_temporary_file_means_writing_in_place(self):
        for error in (errno.EACCES, errno.EPERM):
            with self.subTest(error=errno.errorcode[error]):
                self.fs.fresh_folder({"src.bmp": SOURCE, "src_s.bmp": EARLIER})
                before = os.stat(self.fs.backing_path("src_s.bmp")).st_ino
                self.fs.fail("create", TEMPORARY, error)
                run, stderr = self.run_in_mount(TOOL + ["src.bmp"])
                self.assertEqual((run.text, stderr, self.fs.listing(), self.fired()),
                                 (report(0, 0), b"", ["src.bmp", "src_s.bmp"], ["create"]))
                self.assertEqual(self.contents("src_s.bmp"), self.CONVERTED)
                self.assertEqual(os.stat(self.fs.backing_path("src_s.bmp")).st_ino, before)

    def test_a_failed_close_says_the_earlier_content_is_lost(self):
        run, stderr = self.convert([("create", TEMPORARY, errno.EACCES), ("flush", "src_s.bmp", errno.EIO)])
        self.assertEqual((run.text, causes(stderr), self.fired()),
                         (said(FAIL_WRITE, "src_s.bmp") + report(0, 1),
                          [(b"bmp565", b"src_s.bmp", os.strerror(errno.EIO).encode() + b"; " + LOST)],
                          ["create", "flush"]))

    def test_a_failed_read_says_the_earlier_content_is_lost(self):
        # The tool writes blocks of 256 KiB: its first one is written
        # long before byte 800,000 of this source is read.
        source = make_bmp(600, 600, seed=12)
        self.fs.fresh_folder({"src.bmp": source, "src_s.bmp": EARLIER})
        self.fs.fail("create", TEMPORARY, errno.EACCES)
        self.fs.fail("read", "src.bmp", errno.EIO, 800000)
        run, stderr = self.run_in_mount(TOOL + ["src.bmp"])
        self.assertEqual((run.text, causes(stderr), self.fired()),
                         (said(FAIL_READ, "src.bmp") + report(0, 1),
                          [cause("bmp565", "src.bmp", errno.EIO), (b"bmp565", b"src_s.bmp", LOST)],
                          ["create", "read"]))
        self.assertNotIn(self.contents("src_s.bmp"), (EARLIER, expected_output(source)))

    @unittest.skipIf(EXPORT_PROGRAM is None, "no --export PROGRAM given")
    def test_a_failed_read_of_the_export_says_the_earlier_content_is_lost(self):
        # The export writes blocks of 256 KiB: its first one is written
        # long before byte 800,000 of this source is read.
        self.fs.fresh_folder({"src.bmp": make_bmp(600, 600, seed=12), "out.raw": EARLIER})
        self.fs.fail("create", TEMPORARY, errno.EACCES)
        self.fs.fail("read", "src.bmp", errno.EIO, at=800000)
        run, stderr = self.run_in_mount(EMULATOR + [EXPORT_PROGRAM, "--rows=bottom-up", "src.bmp", "out.raw"])
        self.assertEqual((run.returncode, stderr.splitlines(), self.fired()),
                         (1, [b"bmp565-export: src.bmp: cannot read: " + os.strerror(errno.EIO).encode(),
                              b"bmp565-export: out.raw: " + LOST], ["create", "read"]))
        self.assertNotIn(self.contents("out.raw"), (EARLIER, None))


class UnreadableOutputs(FaultTest):
    """An existing output that cannot be read to judge whether it is a
    picture is kept, with the system's error."""

    def test_bmp565_keeps_it(self):
        self.fs.fresh_folder({"src.bmp": SOURCE, "out.bmp": EARLIER})
        self.fs.fail("read", "out.bmp", errno.EIO)
        run, stderr = self.run_in_mount(TOOL + ["src.bmp", "out.bmp"])
        self.assertEqual((run.text, causes(stderr), self.contents("out.bmp"), self.fs.listing(), self.fired()),
                         (said(CANT_CREATE, "out.bmp") + report(0, 1), [cause("bmp565", "out.bmp", errno.EIO)],
                          EARLIER, ["out.bmp", "src.bmp"], ["read"]))

    @unittest.skipIf(EXPORT_PROGRAM is None, "no --export PROGRAM given")
    def test_the_export_keeps_it(self):
        self.fs.fresh_folder({"src.bmp": SOURCE, "out.raw": EARLIER})
        self.fs.fail("read", "out.raw", errno.EIO)
        run, stderr = self.run_in_mount(EMULATOR + [EXPORT_PROGRAM, "src.bmp", "out.raw"])
        self.assertEqual((run.returncode, stderr, self.contents("out.raw"), self.fs.listing(), self.fired()),
                         (1, b"bmp565-export: out.raw: " + os.strerror(errno.EIO).encode() + b"\n", EARLIER,
                          ["out.raw", "src.bmp"], ["read"]))


@unittest.skipIf(UNIT_PROGRAM is None, "no --unit PROGRAM given")
class NamedTemporaryFiles(FaultTest):
    """A FUSE folder takes no unnamed file, so that every build makes its
    temporary files there under a name: the unit test of entries planted at
    that name runs there too."""

    def test_an_entry_at_a_temporary_name_is_never_taken(self):
        with self.assertRaises(OSError):
            os.close(os.open(self.fs.mount, os.O_TMPFILE | os.O_RDWR, 0o600))
        done = subprocess.run([UNIT_PROGRAM, "--gtest_filter=OutputFile.NeverTakesAnEntryAtATemporaryName"],
                              env=dict(os.environ, TMPDIR=self.fs.mount), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        self.assertIn(b"[  PASSED  ] 1 test.", done.stdout)


@unittest.skipIf(PREVIEW_PROGRAM is None, "no --preview PROGRAM given")
class PreviewPicture(FaultTest):
    """`bmp565-preview a_s.bmp p.bmp` while the picture's close or a write fails."""

    CONVERTED = expected_output(SOURCE)

    def preview(self):
        return self.run_in_mount(EMULATOR + [PREVIEW_PROGRAM, "a_s.bmp", "p.bmp"])

    def check(self, rule, error):
        for earlier in (False, True):
            with self.subTest(earlier=earlier):
                files = dict({"a_s.bmp": self.CONVERTED}, **({"p.bmp": EARLIER} if earlier else {}))
                self.fs.fresh_folder(files)
                self.fs.fail(*rule)
                run, stderr = self.preview()
                self.assertEqual({
                    "stdout": run.raw, "status": run.returncode, "stderr": causes(stderr),
                    "files": self.fs.listing(), "p.bmp": described(self.contents("p.bmp"), earlier=EARLIER),
                    "faults": self.fired()}, {
                    "stdout": b"", "status": 1, "stderr": [cause("bmp565-preview", "p.bmp", error)],
                    "files": sorted(files), "p.bmp": "earlier" if earlier else None, "faults": [rule[0]]})
                self.check_writes_without_faults()

    def check_writes_without_faults(self):
        """The picture, with the fault gone, is the one written on a plain disk."""
        self.fs.clear()
        run, stderr = self.preview()
        self.assertEqual((run.raw, run.returncode, stderr, self.fs.listing()), (b"", 0, b"", ["a_s.bmp", "p.bmp"]))
        self.assertEqual(self.contents("p.bmp"), self.picture_on_a_plain_disk())

    def picture_on_a_plain_disk(self):
        plain = self.path("plain")
        if not os.path.isdir(plain):
            os.mkdir(plain)
            with open(os.path.join(plain, "a_s.bmp"), "wb") as f:
                f.write(self.CONVERTED)
            subprocess.run(EMULATOR + [PREVIEW_PROGRAM, "a_s.bmp", "p.bmp"], cwd=plain, check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
        with open(os.path.join(plain, "p.bmp"), "rb") as f:
            return f.read()

    def test_failed_close_leaves_no_partial_picture(self):
        self.check(("flush", TEMPORARY, errno.EIO), errno.EIO)

    def test_full_disk_leaves_no_partial_picture(self):
        self.check(("write", TEMPORARY, errno.ENOSPC, 70000), errno.ENOSPC)


def main():
    """As unittest.main, but a run in which every case skipped says so to ctest."""
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.testsRun and len(result.skipped) == result.testsRun else 0)


if __name__ == "__main__":
    main()
