"""The tool as a person runs it: real files in a fresh directory, standard
input from /dev/null so that every key wait ends, standard output compared
byte for byte."""

import os
import re
import signal
import struct
import socket
import stat
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import (NOT_24, NOT_BMP, TOOL, Run, ToolTest, expected_output, limit_address_space,  # noqa: E402
                     make_bmp, no_core_dumps, on_windows_build, posix_only, report, running_as_root,
                     sanitized_build, stop_and_continue, wait_until_drained, write_sparse_bitmap)
from faultfs import FaultFs  # noqa: E402

CANT_OPEN = b"cant open the src file\npress any key to exit\n"
# The system's own texts: strerror's, or FormatMessage's in the language of
# the Windows installation.
NO_SUCH_FILE = r".+" if on_windows_build() else r"No such file or directory"
DENIED = r".+" if on_windows_build() else r"Permission denied"


def skew_note(width):
    """The note on a converted file whose source rows carry padding."""
    row = (3 * width + 3) // 4 * 4
    return ("rows of %d bytes do not start on a pixel; a display will show this picture skewed"
            r" \(bmp565-export takes any width\)" % row)


# A filesystem whose listing names a file that is not there when the tool
# looks at it, as an entry removed between the listing and the look: its
# lookups fail (ENOENT). Next to it, a file that is there, not a bitmap.
GHOST_FS = r"""
import errno, stat, sys
sys.path.insert(0, sys.argv[2])
from faultfs import end_with_parent, load_fusepy

end_with_parent()
fusepy = load_fusepy()
TEXT = b"not a bitmap"


class Ghost(fusepy.Operations):
    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path == "/text.bmp":
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": len(TEXT)}
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "ghost.bmp", "text.bmp"]

    def read(self, path, size, offset, fh):
        return TEXT[offset:offset + size]


fusepy.FUSE(Ghost(), sys.argv[1], foreground=True, nothreads=True, fsname="ghostfs", attr_timeout=0,
            entry_timeout=0, negative_timeout=0)
"""


class GhostFs(FaultFs):
    """GHOST_FS, mounted and unmounted as a FaultFs is."""

    def start(self):
        os.mkdir(self.mount)
        here = os.path.dirname(os.path.abspath(__file__))
        with open(self.errors, "wb") as err:
            self.process = subprocess.Popen([sys.executable, "-c", GHOST_FS, self.mount, here],
                                            stdin=subprocess.DEVNULL, stdout=err, stderr=err)


def limit_descriptors(count):
    def apply():
        import resource
        resource.setrlimit(resource.RLIMIT_NOFILE, (count, count))
    return apply


class SingleFile(ToolTest):
    def test_valid_bitmap_prints_only_the_report(self):
        source = make_bmp(5, 3)
        self.write("sky.bmp", source)
        self.assertRun(self.run_tool("sky.bmp"), report(0, 0))
        self.assertEqual(self.read("sky_s.bmp"), expected_output(source))

    def test_rejections_name_the_source_and_create_nothing(self):
        cases = [
            ("text.bmp", b"hello, this is not a bitmap at all" * 3, NOT_BMP),
            ("lower.bmp", b"bm" + make_bmp(2, 2)[2:], NOT_BMP),
            ("short.bmp", make_bmp(2, 2)[:40], NOT_BMP),
            ("empty.bmp", b"", NOT_BMP),
            ("eight.bmp", make_bmp(4, 4, bits=8), NOT_24),
            ("sixteen.bmp", make_bmp(4, 4, bits=16), NOT_24),
            ("thirtytwo.bmp", make_bmp(4, 4, bits=32), NOT_24),
        ]
        for name, data, line in cases:
            with self.subTest(name):
                self.write(name, data)
                run = self.run_tool(name)
                self.assertRun(run, name.encode() + line + report(0, 1))
                # The line on standard output is the cause.
                self.assertCauses(run)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(c[0] for c in cases))

    def test_unopenable_names_wait_for_a_key_without_report(self):
        self.write("a.bmp", make_bmp(1, 1))
        for name in ["missing.bmp", "", "*.bmp", "?.bmp"]:
            with self.subTest(name=name):
                run = self.run_tool(name)
                self.assertRun(run, CANT_OPEN, paused=False)
                self.assertCauses(run, (name, NO_SUCH_FILE))

    def test_any_openable_name_is_converted(self):
        source = make_bmp(2, 1)
        cases = [("picture", "pic_s.bmp"), (".hidden.bmp", ".hidden_s.bmp"), ("ab", "ab_s.bmp"),
                 (".bmp", "_s.bmp"), ("photo.jpeg", "photo._s.bmp"), ("x_s.bmp", "x_s_s.bmp")]
        for name, output in cases:
            with self.subTest(name):
                self.write(name, source)
                self.assertRun(self.run_tool(name), report(0, 0))
                self.assertEqual(self.read(output), expected_output(source))

    def test_second_argument_names_the_output_and_a_third_changes_nothing(self):
        source = make_bmp(3, 3)
        self.write("a.bmp", source)
        self.assertRun(self.run_tool("a.bmp", "out.raw", "third.bmp"), report(0, 0))
        self.assertEqual(self.read("out.raw"), expected_output(source))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.raw"])

    def test_source_path_keeps_its_directory(self):
        os.mkdir(self.path("pics"))
        source = make_bmp(2, 2)
        self.write(os.path.join("pics", "a.bmp"), source)
        self.assertRun(self.run_tool(os.path.join("pics", "a.bmp")), report(0, 0))
        self.assertEqual(self.read(os.path.join("pics", "a_s.bmp")), expected_output(source))

    def test_output_layout_edges(self):
        cases = [("headers only", make_bmp(1, 1)[:54]),
                 ("one fill byte a row", make_bmp(1, 2)),
                 ("three plus one", make_bmp(1, 1)[:54] + bytes(range(4))),
                 ("three plus two", make_bmp(1, 1)[:54] + bytes(range(5))),
                 ("pixel data at 138", make_bmp(3, 2, offset=138, info_size=124))]
        for what, source in cases:
            with self.subTest(what):
                self.write("e.bmp", source)
                self.assertRun(self.run_tool("e.bmp"), report(0, 0))
                out = self.read("e_s.bmp")
                self.assertEqual(len(out), 54 + 2 * ((len(source) - 54) // 3))
                self.assertEqual(out, expected_output(source))

    def test_longest_names_work(self):
        stem = "n" * 249
        source = make_bmp(2, 2)
        self.write(stem + ".bmp", source)
        self.assertRun(self.run_tool(stem + ".bmp"), report(0, 0))
        self.assertEqual(self.read(stem + "_s.bmp"), expected_output(source))

    def test_percent_signs_are_printed_literally(self):
        self.write("100%d%s.bmp", b"not a bitmap")
        self.assertRun(self.run_tool("100%d%s.bmp"), b"100%d%s.bmp" + NOT_BMP + report(0, 1))


class DirectoryMode(ToolTest):
    def test_sources_are_announced_converted_and_counted(self):
        good, eight = make_bmp(3, 2), make_bmp(3, 2, bits=8)
        self.write("a.bmp", good)
        self.write("b.bmp", eight)
        self.write("c.txt", good)
        run = self.run_tool()
        a = b"a.bmp have found\n"
        b = b"b.bmp have found\nb.bmp" + NOT_24
        self.assertIn(run.text, [a + b + report(2, 1), b + a + report(2, 1)])
        self.assertTrue(run.paused)
        self.assertEqual(self.read("a_s.bmp"), expected_output(good))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp", "b.bmp", "c.txt"])

    def test_nothing_eligible(self):
        self.assertRun(self.run_tool(), b"cant find bmp file\n")
        self.write("notes.txt", b"x")
        self.write("done_s.bmp", make_bmp(1, 1))
        self.write(".hidden.bmp", make_bmp(1, 1))
        os.mkdir(self.path("pics.bmp"))
        self.assertRun(self.run_tool(), b"cant find bmp file\n")
        self.assertEqual(sorted(os.listdir(self.dir)), [".hidden.bmp", "done_s.bmp", "notes.txt", "pics.bmp"])

    @posix_only("links, FIFOs, sockets, devices and byte-string names are POSIX entries")
    def test_special_entries_are_passed_over(self):
        def unix_socket(path):
            with socket.socket(socket.AF_UNIX) as s:
                s.bind(path)

        def device(kind, major, minor):
            def make(path):
                if not running_as_root():
                    self.skipTest("only root may make a device node")
                os.mknod(path, kind | 0o600, os.makedev(major, minor))
            return make

        def bitmap(path):
            with open(path, "wb") as f:
                f.write(make_bmp(1, 1))

        self.write("real.txt", make_bmp(1, 1))
        cases = [("link.bmp", lambda path: os.symlink(os.path.join("..", "real.txt"), path)),
                 ("pipe.bmp", os.mkfifo),
                 ("socket.bmp", unix_socket),
                 ("character.bmp", device(stat.S_IFCHR, 1, 3)),
                 ("block.bmp", device(stat.S_IFBLK, 7, 0)),
                 (b"\x81_s.bmp", bitmap)]
        for i, (name, make) in enumerate(cases):
            with self.subTest(name):
                folder = self.path("case%d" % i)
                os.mkdir(folder)
                make(os.path.join(os.fsencode(folder), os.fsencode(name)))
                self.assertRun(self.run_tool(cwd=folder), b"cant find bmp file\n")

    @unittest.skipUnless(on_windows_build(), "needs the attribute bits of a Windows file system")
    def test_hidden_and_system_files_are_passed_over(self):
        for name, flag in (("h.bmp", "+h"), ("s.bmp", "+s"), ("ra.bmp", "+r")):
            self.write(name, make_bmp(2, 2))
            subprocess.run(TOOL[:-1] + ["cmd", "/c", "attrib", flag, name], cwd=self.dir, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.assertRun(self.run_tool(), b"ra.bmp have found\n" + report(1, 0))

    def test_read_only_source_is_selected(self):
        source = make_bmp(2, 3)
        self.write("ro.bmp", source)
        os.chmod(self.path("ro.bmp"), 0o444)
        self.assertRun(self.run_tool(), b"ro.bmp have found\n" + report(1, 0))
        self.assertEqual(self.read("ro_s.bmp"), expected_output(source))

    @posix_only("the open is made to fail with a POSIX descriptor limit")
    def test_source_that_cannot_be_opened(self):
        self.write("x.bmp", make_bmp(1, 1))
        # Descriptors 0-2 are the standard streams and 3 the listing: no open can succeed.
        run = self.run_tool(preexec_fn=limit_descriptors(4))
        self.assertRun(run, b"x.bmp have found\nbut fail to open it\n" + report(1, 1))
        self.assertCauses(run, ("x.bmp", r"Too many open files"))

    @posix_only("the entry is closed to the tool with POSIX permissions")
    def test_source_closed_to_the_user(self):
        self.write("x.bmp", make_bmp(4, 1))
        os.chmod(self.path("x.bmp"), 0)
        run = self.run_tool(**self.unprivileged())
        self.assertRun(run, b"x.bmp have found\nbut fail to open it\n" + report(1, 1))
        self.assertCauses(run, ("x.bmp", DENIED))

    @posix_only("the listing is served by a FUSE filesystem")
    def test_entry_gone_before_its_look_is_passed_over(self):
        fs = GhostFs.mount_for(self, self.dir)
        run = self.run_tool(cwd=fs.mount)
        self.assertRun(run, b"text.bmp have found\ntext.bmp" + NOT_BMP + report(1, 1))
        self.assertCauses(run)

    def closed_folder(self):
        """A folder, holding a source, that the tool may enter but not list."""
        folder = self.path("closed")
        os.mkdir(folder)
        self.write(os.path.join("closed", "a.bmp"), make_bmp(4, 1))
        as_user = self.unprivileged()
        os.chmod(folder, 0o311)
        self.addCleanup(os.chmod, folder, 0o700)
        return folder, as_user

    @posix_only("the folder is closed to the tool with POSIX permissions")
    def test_listing_that_cannot_start_finds_nothing_and_waits(self):
        folder, as_user = self.closed_folder()
        self.assertRun(self.run_tool(cwd=folder, **as_user), b"cant find bmp file\n")
        # Opened again to be listed here, where the suite is not root's.
        os.chmod(folder, 0o700)
        self.assertEqual(os.listdir(folder), ["a.bmp"])

    @posix_only("the folder is closed to the tool with POSIX permissions")
    def test_listing_that_cannot_start_tells_its_cause(self):
        folder, as_user = self.closed_folder()
        self.assertCauses(self.run_tool(cwd=folder, **as_user), (".", DENIED))

    @posix_only("descriptors are limited with a POSIX resource limit")
    def test_every_source_is_closed_before_the_next_is_opened(self):
        # Three times more rejected sources than descriptors: one left open
        # each time would make the later sources, valid ones too, fail to open.
        rejected = {}
        for i in range(24):
            rejected["text%02d.bmp" % i] = (b"not a bitmap", NOT_BMP)
            rejected["eight%02d.bmp" % i] = (make_bmp(2, 2, bits=8), NOT_24)
        valid = {"v%d.bmp" % i: make_bmp(3, 2, seed=i) for i in range(4)}
        lines = [name.encode() + b" have found" for name in list(rejected) + list(valid)]
        for name, (data, why) in rejected.items():
            self.write(name, data)
            lines.append(name.encode() + why.rstrip(b"\n"))
        for name, data in valid.items():
            self.write(name, data)
        run = self.run_tool(preexec_fn=limit_descriptors(16))
        counts = report(len(rejected) + len(valid), len(rejected))
        self.assertTrue(run.text.endswith(counts), run.text)
        self.assertEqual(sorted(run.text[: -len(counts)].splitlines()), sorted(lines))
        for name, data in valid.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))

    def test_second_run_converts_the_same_sources_again(self):
        first, second = make_bmp(2, 2, seed=1), make_bmp(3, 1, seed=2)
        self.write("p.bmp", first)
        self.write("q.BMP", second)
        runs = [self.run_tool(), self.run_tool()]
        for run in runs:
            self.assertTrue(run.text.endswith(report(2, 0)))
            self.assertEqual(sorted(run.text.splitlines()[:2]), [b"p.bmp have found", b"q.BMP have found"])
        self.assertEqual(self.read("p_s.bmp"), expected_output(first))
        self.assertEqual(self.read("q_s.bmp"), expected_output(second))
        self.assertEqual(len(os.listdir(self.dir)), 4)

    def test_every_source_rule_holds_in_directory_mode(self):
        good = make_bmp(2, 2)
        long_name = "m" * 249 + ".bmp"
        self.write(long_name, good)
        self.write("50%s.bmp", good)
        self.write("short.bmp", b"BM" + bytes(20))
        run = self.run_tool()
        lines = sorted(run.text[: -len(report(3, 1))].splitlines())
        self.assertEqual(lines, sorted([long_name.encode() + b" have found", b"50%s.bmp have found",
                                        b"short.bmp have found", b"short.bmp" + NOT_BMP.rstrip(b"\n")]))
        self.assertTrue(run.text.endswith(report(3, 1)))
        self.assertEqual(self.read("m" * 249 + "_s.bmp"), expected_output(good))
        self.assertEqual(self.read("50%s_s.bmp"), expected_output(good))
        self.assertFalse(os.path.exists(self.path("short_s.bmp")))


class SkewNote(ToolTest):
    """A converted file whose rows will skew on a display gets one note on
    standard error; nothing else of the run changes."""

    WIDTHS = range(1, 9)

    def expected_causes(self, outputs):
        return [(output, skew_note(width)) for output, width in outputs if width % 4]

    def test_single_file_of_each_width(self):
        for width in self.WIDTHS:
            for given in ([], ["out.raw"]):
                with self.subTest(width=width, output=given):
                    source = make_bmp(width, 3, seed=width)
                    self.write("w.bmp", source)
                    run = self.run_tool("w.bmp", *given)
                    self.assertRun(run, report(0, 0))
                    output = given[0] if given else "w_s.bmp"
                    self.assertEqual(self.read(output), expected_output(source))
                    self.assertCauses(run, *self.expected_causes([(output, width)]))

    def test_no_note_where_the_width_is_not_above_0(self):
        for width in (0, -4, -5):
            with self.subTest(width=width):
                source = bytearray(make_bmp(5, 3, seed=1))
                struct.pack_into("<i", source, 18, width)
                self.write("w.bmp", bytes(source))
                run = self.run_tool("w.bmp")
                self.assertRun(run, report(0, 0))
                self.assertEqual(self.read("w_s.bmp"), expected_output(bytes(source)))
                self.assertEqual(run.err, b"")

    def test_directory_of_every_width(self):
        sources = {"w%d.bmp" % width: make_bmp(width, 2, seed=width) for width in self.WIDTHS}
        for name, data in sources.items():
            self.write(name, data)
        # A source whose header is cut short comes after a width that skews
        # in some listing orders: it gets its rejection, and no note.
        self.write("short.bmp", make_bmp(1, 2)[:40])
        run = self.run_tool()
        counts = report(len(sources) + 1, 1)
        self.assertTrue(run.text.endswith(counts), run.text)
        found = [name.encode() + b" have found" for name in list(sources) + ["short.bmp"]]
        self.assertEqual(sorted(run.text[: -len(counts)].splitlines()),
                         sorted(found + [b"short.bmp" + NOT_BMP.rstrip(b"\n")]))
        for name, data in sources.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))
        notes = sorted(run.err.decode().splitlines())
        expected = self.expected_causes([(name[:-4] + "_s.bmp", int(name[1:-4])) for name in sources])
        self.assertEqual(len(notes), len(expected), notes)
        for line, (output, note) in zip(notes, sorted(expected)):
            self.assertRegex(line, r"\Abmp565: " + re.escape(output) + ": " + note + r"\Z")

    def test_no_note_without_a_converted_file(self):
        self.write("w1.bmp", make_bmp(1, 2))
        self.write("short.bmp", make_bmp(1, 2)[:40])
        os.mkdir(self.path("folder"))
        run = self.run_tool("w1.bmp", "folder")
        self.assertRun(run, b"cant create the dst file folder\n" + report(0, 1))
        self.assertCauses(run, ("folder", r".+"))
        run = self.run_tool("short.bmp")
        self.assertRun(run, b"short.bmp" + NOT_BMP + report(0, 1))
        self.assertCauses(run)


class KeyWaitsOnAFile(ToolTest):
    def test_each_wait_takes_one_byte_of_standard_input(self):
        self.write("a.bmp", make_bmp(2, 2))
        self.write("keys", b"xyz")
        os.mkdir(self.path("empty"))
        cases = [("one file", ["a.bmp"], self.dir, report(0, 0), True),
                 ("open failure", ["missing.bmp"], self.dir, CANT_OPEN, False),
                 ("directory", [], self.dir, b"a.bmp have found\n" + report(1, 0), True),
                 ("nothing to convert", [], self.path("empty"), b"cant find bmp file\n", True)]
        for what, args, cwd, text, paused in cases:
            with self.subTest(what):
                keys = os.open(self.path("keys"), os.O_RDONLY)
                self.addCleanup(os.close, keys)
                self.assertRun(self.run_tool(*args, cwd=cwd, stdin=keys), text, paused)
                self.assertEqual(os.lseek(keys, 0, os.SEEK_CUR), 1)


TEMPORARY = re.compile(r"bmp565-[a-z]{6}\.tmp\Z")


class BothStreamsInOneLog(ToolTest):
    """`bmp565 </dev/null >log 2>&1`: where both streams are buffered into one
    file, the causes come first, each on a line of its own, and the closing
    wait's prompt last."""

    def test_causes_come_before_the_last_line(self):
        self.write("w1.bmp", make_bmp(1, 2))
        note = b"bmp565: w1_s\\.bmp: " + skew_note(1).encode() + b"\n"
        missing = b"bmp565: missing\\.bmp: " + NO_SUCH_FILE.encode() + b"\n"
        prompt = rb"Press any key to continue[ .]*\n?"
        cases = [("report", ["w1.bmp"], note + re.escape(report(0, 0)) + prompt),
                 ("directory", [], note + re.escape(b"w1.bmp have found\n" + report(1, 0)) + prompt),
                 ("open failure", ["missing.bmp"], missing + re.escape(CANT_OPEN))]
        for what, args, expected in cases:
            with self.subTest(what):
                with open(self.path("log"), "w+b") as log:
                    run = subprocess.run(TOOL + args, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=log, timeout=60)
                    log.seek(0)
                    shown = log.read().replace(b"\r\n", b"\n")
                self.assertEqual(run.returncode, 0)
                self.assertRegex(shown, b"\\A" + expected + b"\\Z")
                os.remove(self.path("log"))


def fifo_run(test, args, data, between, preexec_fn=None):
    """Runs the tool on `args`, whose source src.bmp is a FIFO fed with
    `data`: once it has taken the first 1000 bytes and waits for more,
    `between(proc)` runs. Gives the run, or None where `between` ended it."""
    os.mkfifo(test.path("src.bmp"))
    proc = subprocess.Popen(TOOL + args, cwd=test.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, process_group=0, preexec_fn=preexec_fn)
    test.addCleanup(proc.kill)
    try:
        with open(test.path("src.bmp"), "wb", buffering=0) as writer:
            writer.write(data[:1000])
            wait_until_drained(test, proc.pid, writer)
            if not between(proc):
                proc.communicate(timeout=30)
                return None
            writer.write(data[1000:])
        out, err = proc.communicate(timeout=30)
        return Run(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))
    finally:
        os.remove(test.path("src.bmp"))


@posix_only("job control is POSIX")
class JobControl(ToolTest):
    """Ctrl+Z and fg while the tool waits for more of its source: the
    conversion goes on as cat's copy would."""

    def test_a_fifo_source_is_read_on_after_two_stops(self):
        data = make_bmp(64, 64, seed=5)
        for args, output in ((["src.bmp"], "src_s.bmp"), (["src.bmp", "out.bmp"], "out.bmp")):
            with self.subTest(args=args):
                run = fifo_run(self, args, data, lambda proc: stop_and_continue(self, proc.pid) or True)
                self.assertRun(run, report(0, 0))
                self.assertCauses(run)
                self.assertEqual(self.read(output), expected_output(data))
                os.remove(self.path(output))


def by_default(sig):
    """For preexec_fn: `sig` with its default action whatever the caller set, and no core file."""
    def apply():
        signal.signal(sig, signal.SIG_DFL)
        no_core_dumps()
    return apply


@posix_only("signals and FUSE filesystems are Linux's")
class EndingSignalsWithANamedTemporaryFile(ToolTest):
    """On a filesystem without unnamed files (FUSE) the output is written
    under a temporary name: a signal that ends the run removes it, whatever
    the build."""

    def test_the_temporary_file_goes_with_the_run(self):
        fs = FaultFs.mount_for(self, self.dir)
        output = os.path.join("mnt", "out.bmp")
        data = make_bmp(64, 64, seed=5)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGRTMAX):
            for previous in (False, True):
                with self.subTest(signal=sig, previous=previous):
                    if previous:
                        with open(fs.backing_path("out.bmp"), "wb") as f:
                            f.write(b"previous")

                    def end_it(proc):
                        self.assertEqual(len([n for n in fs.listing() if TEMPORARY.match(n)]), 1, fs.listing())
                        proc.send_signal(sig)
                        self.assertEqual(proc.wait(timeout=10), -sig)

                    self.assertIsNone(fifo_run(self, ["src.bmp", output], data, end_it, by_default(sig)))
                    self.assertEqual(fs.listing(), ["out.bmp"] if previous else [])
                    if previous:
                        self.assertEqual(self.read(output), b"previous")
                        os.remove(fs.backing_path("out.bmp"))


@posix_only("address-space limits are POSIX")
class MemoryLimit(ToolTest):
    def test_a_row_larger_than_memory_converts(self):
        # 200,000,000 pixels a row, 600 MB, under `ulimit -v 800000`: the
        # conversion holds a few blocks, never a row. Its 400 MB go to a
        # FIFO read here, not to the disk.
        if sanitized_build():
            self.skipTest("AddressSanitizer reserves more address space than the limit")
        header = write_sparse_bitmap(self.path("wide.bmp"), 200000000)
        os.mkfifo(self.path("out.bmp"))
        received = {}

        def read_all():
            with open(self.path("out.bmp"), "rb") as f:
                received["head"] = f.read(54)
                received["size"] = 54 + sum(len(block) for block in iter(lambda: f.read(1 << 20), b""))

        reader = threading.Thread(target=read_all)
        reader.start()
        run = self.run_tool("wide.bmp", "out.bmp", preexec_fn=limit_address_space(800000))
        reader.join(timeout=60)
        self.assertRun(run, report(0, 0))
        self.assertCauses(run)
        self.assertEqual(received, {"head": header, "size": 54 + 400000000})


if __name__ == "__main__":
    unittest.main()
