"""The output side as a user meets it: every kind of output name and every
failure, each checked by its console text, its count, and the files left
afterwards with their bytes, modes and kinds."""

import os
import re
import shutil
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmpfiles import OTHER_PICTURES  # noqa: E402
from bmptool import (NOBODY, TOOL, Run, ToolTest, expected_output, make_bmp,  # noqa: E402
                     no_core_dumps, on_windows_build, posix_only, report, run_companion, take_program,
                     wine_failed)

EXPORT_PROGRAM = take_program("--export", required=False)
PREVIEW_PROGRAM = take_program("--preview", required=False)

# Built with unnamed outputs (Linux's O_TMPFILE), no name of a temporary
# file is ever seen; built without, a short one may be, and never the output's.
UNNAMED = os.environ.get("BMP565_UNNAMED_FILES", "ON") == "ON" and sys.platform.startswith("linux")
TEMPORARY = re.compile(r"bmp565-[a-z]{6}\.tmp\Z")


def said(text, name):
    return text + name.encode() + b"\n"


CANT_CREATE = b"cant create the dst file "
FAIL_WRITE = b"fail to write the dst file "
FAIL_READ = b"fail to read the src file "
IS_SOURCE = b"the dst file is the src file "

# The two states an output name may be in when a conversion starts: whatever
# fails, the first must stay empty and the second keep its bytes.
EARLIER_FILES = (("no earlier file", False), ("an earlier file", True))


def is_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


def limit_file_size(size):
    def apply():
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


class FifoSource:
    """A source fed by the test through a FIFO, so that the tool can be caught
    in the middle of a conversion with its output open."""

    def __init__(self, test, *args, name="src.bmp"):
        self.test, self.name = test, name
        self.data = make_bmp(64, 64, seed=5)
        os.mkfifo(test.path(name))
        self.proc = subprocess.Popen(TOOL + [name] + list(args), cwd=test.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, preexec_fn=no_core_dumps)
        test.addCleanup(self.proc.stdout.close)
        test.addCleanup(self.proc.wait)
        test.addCleanup(self.proc.kill)
        self.writer = open(test.path(name), "wb", buffering=0)
        test.addCleanup(self.writer.close)
        self.writer.write(self.data[:1000])
        self.wait_for_open_output()

    def wait_for_open_output(self):
        fds = "/proc/%d/fd" % self.proc.pid
        deadline = time.monotonic() + 10
        while True:
            for fd in os.listdir(fds):
                try:
                    target = os.readlink(os.path.join(fds, fd))
                except OSError:
                    continue
                if target.startswith(self.test.dir + os.sep) and target != self.test.path(self.name):
                    return
            self.test.assertLess(time.monotonic(), deadline, "the tool never opened its output")
            time.sleep(0.01)

    def finish(self):
        self.writer.write(self.data[1000:])
        self.writer.close()
        out, _ = self.proc.communicate(timeout=30)
        return Run(subprocess.CompletedProcess(self.proc.args, self.proc.returncode, out))

    def others(self):
        """What the folder holds besides the source."""
        return sorted(set(os.listdir(self.test.dir)) - {self.name})


class Targets(ToolTest):
    """What the output name is, and what becomes of it."""

    def convert(self, *args, text=None, **kwargs):
        run = self.run_tool("a.bmp", *args, **kwargs)
        self.assertRun(run, report(0, 0) if text is None else text)

    def setUp(self):
        super().setUp()
        self.source = make_bmp(5, 4)
        self.converted = expected_output(self.source)
        self.write("a.bmp", self.source)

    def test_existing_output_is_replaced(self):
        self.write("a_s.bmp", b"\xee" * 10000)
        self.convert()
        self.assertEqual(self.read("a_s.bmp"), self.converted)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])

    @posix_only("file modes and the umask are POSIX")
    def test_new_output_gets_the_mode_of_a_new_file(self):
        for mask, mode in [(0o022, 0o644), (0o002, 0o664), (0o077, 0o600)]:
            with self.subTest(umask=oct(mask)):
                self.convert(preexec_fn=lambda m=mask: os.umask(m))
                self.assertEqual(stat.S_IMODE(os.stat(self.path("a_s.bmp")).st_mode), mode)
                os.remove(self.path("a_s.bmp"))

    @posix_only("file modes and owners are POSIX")
    def test_replaced_output_keeps_its_mode_owner_and_group(self):
        for mode in (0o600, 0o640, 0o604, 0o755, 0o2775):
            with self.subTest(mode=oct(mode)):
                self.write("a_s.bmp", b"old")
                owner = (65534, 65534) if is_root() else (os.getuid(), os.getgid())
                os.chown(self.path("a_s.bmp"), *owner)
                os.chmod(self.path("a_s.bmp"), mode)
                self.convert(preexec_fn=lambda: os.umask(0o022))
                st = os.stat(self.path("a_s.bmp"))
                # Set-ID bits are kept only by root (see CarriedOver.test_set_id_bits_are_kept_only_by_root).
                kept = mode if is_root() else mode & 0o777
                self.assertEqual((stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid), (kept,) + owner)
                self.assertEqual(self.read("a_s.bmp"), self.converted)

    @posix_only("hard links are tested on POSIX")
    def test_hard_linked_output_is_detached_from_its_links(self):
        self.write("a_s.bmp", b"old")
        os.link(self.path("a_s.bmp"), self.path("other.raw"))
        self.convert()
        self.assertEqual(self.read("a_s.bmp"), self.converted)
        self.assertEqual(self.read("other.raw"), b"old")
        self.assertEqual(os.stat(self.path("a_s.bmp")).st_nlink, 1)

    @posix_only("symbolic links are POSIX entries")
    def test_links_are_followed_and_stay(self):
        os.mkdir(self.path("sub"))
        cases = [  # (output, links to make, the file that gets the bytes, whether it existed)
            ("out.bmp", [("out.bmp", "real.raw")], "real.raw", True),
            ("out.bmp", [("out.bmp", "made.raw")], "made.raw", False),
            ("out.bmp", [("out.bmp", "mid.bmp"), ("mid.bmp", "end.raw")], "end.raw", True),
            ("out.bmp", [("out.bmp", os.path.join("sub", "t.raw"))], os.path.join("sub", "t.raw"), False),
            (os.path.join("sub", "l.bmp"), [(os.path.join("sub", "l.bmp"), "u.raw")], os.path.join("sub", "u.raw"),
             True),
            ("abs.bmp", [("abs.bmp", self.path("far.raw"))], "far.raw", True),
        ]
        for output, links, target, existed in cases:
            with self.subTest(links=links):
                if existed:
                    self.write(target, b"old")
                    os.chmod(self.path(target), 0o600)
                for link, to in links:
                    os.symlink(to, self.path(link))
                self.convert(output)
                self.assertEqual(self.read(target), self.converted)
                for link, to in links:
                    self.assertEqual(os.readlink(self.path(link)), to)
                if existed:
                    self.assertEqual(stat.S_IMODE(os.stat(self.path(target)).st_mode), 0o600)
                for link, _ in links:
                    os.remove(self.path(link))
                os.remove(self.path(target))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "sub"])

    @posix_only("FIFOs are POSIX entries")
    def test_fifo_output_is_written_directly(self):
        os.mkfifo(self.path("out.bmp"))
        got = []
        reader = threading.Thread(target=lambda: got.append(open(self.path("out.bmp"), "rb").read()), daemon=True)
        reader.start()
        self.convert("out.bmp")
        reader.join(30)
        self.assertEqual(got, [self.converted])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("out.bmp")).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp"])

    @posix_only("device nodes and sockets are POSIX entries")
    def test_device_and_socket_outputs_are_opened_as_they_are(self):
        import socket
        sock = socket.socket(socket.AF_UNIX)
        self.addCleanup(sock.close)
        sock.bind(self.path("sock.bmp"))
        self.convert("sock.bmp", text=said(CANT_CREATE, "sock.bmp") + report(0, 1))
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.path("sock.bmp")).st_mode))
        if not is_root():
            self.skipTest("making a device node needs root")
        # A node of the null device, made inside the test's own folder.
        os.mknod(self.path("null.bmp"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
        self.convert("null.bmp")
        self.assertTrue(stat.S_ISCHR(os.lstat(self.path("null.bmp")).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "null.bmp", "sock.bmp"])

    def test_output_naming_the_source_is_refused(self):
        os.link(self.path("a.bmp"), self.path("twin.bmp"))
        names = ["a.bmp", os.path.join(".", "a.bmp"), self.path("a.bmp"), "twin.bmp"]
        if not on_windows_build():
            os.symlink("a.bmp", self.path("sym.bmp"))
            names.append("sym.bmp")
        for dst in names:
            with self.subTest(dst=dst):
                self.convert(dst, text=said(IS_SOURCE, dst) + report(0, 1))
                self.assertEqual(self.read("a.bmp"), self.source)
        self.assertEqual(len(os.listdir(self.dir)), len(names) - 2)

    @posix_only("hard and symbolic links are tested on POSIX")
    def test_derived_name_that_leads_to_the_source_is_refused(self):
        for make in (os.link, os.symlink):
            with self.subTest(link=make.__name__):
                make("a.bmp" if make is os.symlink else self.path("a.bmp"), self.path("a_s.bmp"))
                self.assertRun(self.run_tool("a.bmp"), said(IS_SOURCE, "a_s.bmp") + report(0, 1))
                self.assertEqual(self.read("a.bmp"), self.source)
                os.remove(self.path("a_s.bmp"))

    @posix_only("folder permissions are POSIX")
    def test_output_in_a_folder_closed_to_new_files_is_written_in_place(self):
        os.mkdir(self.path("locked"))
        out, new = os.path.join("locked", "out.bmp"), os.path.join("locked", "new.bmp")
        self.write(out, b"old")
        as_user = self.unprivileged()
        os.chmod(self.path("locked"), 0o555)
        self.addCleanup(os.chmod, self.path("locked"), 0o755)
        before = os.stat(self.path(out)).st_ino
        self.convert(out, **as_user)
        self.assertEqual(self.read(out), self.converted)
        self.assertEqual(os.stat(self.path(out)).st_ino, before)
        self.convert(new, text=said(CANT_CREATE, new) + report(0, 1), **as_user)
        self.assertEqual(os.listdir(self.path("locked")), ["out.bmp"])

    def test_output_naming_a_directory_cannot_be_created(self):
        os.mkdir(self.path("out.bmp"))
        self.convert("out.bmp", text=said(CANT_CREATE, "out.bmp") + report(0, 1))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp"])
        self.assertEqual(os.listdir(self.path("out.bmp")), [])

    @posix_only("sticky folders are POSIX")
    def test_file_in_a_sticky_folder_that_is_not_ours_is_written_in_place(self):
        os.mkdir(self.path("shared"))
        out = os.path.join("shared", "o.bmp")
        self.write(out, b"old")
        as_user = self.unprivileged()
        if is_root():
            os.chown(self.path(out), 0, 0)
            os.chown(self.path("shared"), 0, 0)
        os.chmod(self.path(out), 0o666)
        os.chmod(self.path("shared"), 0o1777)
        self.convert(out, **as_user)
        self.assertEqual(self.read(out), self.converted)
        self.assertEqual(os.listdir(self.path("shared")), ["o.bmp"])

    @posix_only("sticky folders and link protection are Linux's")
    def test_another_users_link_in_a_sticky_folder_is_followed_only_where_the_system_would(self):
        if not is_root():
            self.skipTest("a link of another user is made as root")
        with open("/proc/sys/fs/protected_symlinks") as f:
            protected = f.read().strip() != "0"
        os.mkdir(self.path("shared"))
        os.mkdir(self.path("mine"))
        self.write(os.path.join("mine", "file.raw"), b"precious")
        os.symlink(self.path(os.path.join("mine", "file.raw")), self.path(os.path.join("shared", "o.bmp")))
        as_user = self.unprivileged()
        os.chown(self.path(os.path.join("shared", "o.bmp")), 1234, 1234, follow_symlinks=False)
        os.chmod(self.path("shared"), 0o1777)
        out = os.path.join("shared", "o.bmp")
        # What the system does when the same user opens the link for writing.
        probe = subprocess.run(["sh", "-c", ": >> " + out], cwd=self.dir, stderr=subprocess.DEVNULL, **as_user)
        self.assertEqual(probe.returncode != 0, protected)
        self.write(os.path.join("mine", "file.raw"), b"precious")
        os.chown(self.path(os.path.join("mine", "file.raw")), 65534, 65534)
        if protected:
            self.convert(out, text=said(CANT_CREATE, out) + report(0, 1), **as_user)
            self.assertEqual(self.read(os.path.join("mine", "file.raw")), b"precious")
        else:
            self.convert(out, **as_user)
            self.assertEqual(self.read(os.path.join("mine", "file.raw")), self.converted)

    def test_names_that_no_file_can_have_cannot_be_created(self):
        for dst in (os.path.join("nowhere", "a.bmp"), "", "new" + os.sep, os.path.join("a.bmp", "x.bmp")):
            with self.subTest(dst=dst):
                self.convert(dst, text=said(CANT_CREATE, dst) + report(0, 1))
                self.assertEqual(os.listdir(self.dir), ["a.bmp"])

    @posix_only("the length of a name part is checked as Linux checks it")
    def test_a_name_too_long_is_refused_before_the_conversion(self):
        dst = "n" * 252 + ".bmp"
        run = self.run_tool("a.bmp", dst)
        self.assertRun(run, said(CANT_CREATE, dst) + report(0, 1))
        self.assertCauses(run, (dst, "File name too long"))
        self.assertEqual(os.listdir(self.dir), ["a.bmp"])

    def test_derived_name_keeps_the_directory_part(self):
        os.mkdir(self.path("sub"))
        self.write(os.path.join("sub", "ab"), self.source)
        self.assertRun(self.run_tool(os.path.join("sub", "ab")), report(0, 0))
        self.assertEqual(self.read(os.path.join("sub", "ab_s.bmp")), self.converted)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "sub"])

    def test_existing_output_that_may_not_be_written_is_kept(self):
        self.write("a.bmp", make_bmp(2, 2))
        self.write("a_s.bmp", b"keep me")
        os.chmod(self.path("a_s.bmp"), 0o444)
        run = self.run_tool("a.bmp", **self.unprivileged())
        self.assertRun(run, b"cant create the dst file a_s.bmp\n" + report(0, 1))
        self.assertEqual(self.read("a_s.bmp"), b"keep me")


class Failures(ToolTest):
    """Whatever fails, the failure is said and counted, and an earlier output stays."""

    def hold_conversion(self, previous):
        """A conversion into out.bmp caught midway, with or without an earlier out.bmp."""
        if previous:
            self.write("out.bmp", b"previous")
        return FifoSource(self, "out.bmp")

    @posix_only("a directory opens as a stream only on POSIX")
    def test_read_error_publishes_nothing(self):
        os.mkdir(self.path("pics.bmp"))
        for label, previous in EARLIER_FILES:
            with self.subTest(label):
                if previous:
                    self.write("pics_s.bmp", b"previous")
                self.assertRun(self.run_tool("pics.bmp"), said(FAIL_READ, "pics.bmp") + report(0, 1))
                self.assertEqual(sorted(os.listdir(self.dir)), ["pics.bmp"] + (["pics_s.bmp"] if previous else []))
                if previous:
                    self.assertEqual(self.read("pics_s.bmp"), b"previous")

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_failed_write_leaves_no_partial_output(self):
        self.write("a.bmp", make_bmp(40, 30))
        for label, previous in EARLIER_FILES:
            for args, text in ((["a.bmp"], b""), ([], b"a.bmp have found\n")):
                with self.subTest(label, args=args):
                    if previous:
                        self.write("a_s.bmp", b"previous")
                    run = self.run_tool(*args, preexec_fn=limit_file_size(1000))
                    found = 0 if args else 1
                    self.assertRun(run, text + said(FAIL_WRITE, "a_s.bmp") + report(found, 1))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp"] + (["a_s.bmp"] if previous else []))
                    if previous:
                        self.assertEqual(self.read("a_s.bmp"), b"previous")

    @posix_only("FIFOs and /proc are POSIX")
    def test_no_name_of_the_output_is_seen_before_it_is_whole(self):
        for label, previous in EARLIER_FILES:
            with self.subTest(label):
                feed = self.hold_conversion(previous)
                midway = feed.others()
                temporary = [n for n in midway if TEMPORARY.match(n)]
                self.assertEqual([n for n in midway if n != "out.bmp"], [] if UNNAMED else temporary)
                # A replacing file is private until it is published.
                for name in temporary if previous else []:
                    self.assertEqual(stat.S_IMODE(os.stat(self.path(name)).st_mode), 0o600)
                self.assertEqual(previous, "out.bmp" in midway)
                if previous:
                    self.assertEqual(self.read("out.bmp"), b"previous")
                self.assertRun(feed.finish(), report(0, 0))
                self.assertEqual(self.read("out.bmp"), expected_output(feed.data))
                self.assertEqual(feed.others(), ["out.bmp"])
                os.remove(self.path("src.bmp"))

    @posix_only("FIFOs and /proc are POSIX")
    def test_failed_publishing_is_reported(self):
        for label, previous in EARLIER_FILES:
            with self.subTest(label):
                feed = self.hold_conversion(previous)
                if previous:
                    os.remove(self.path("out.bmp"))
                # Something that no file may be renamed over takes the name meanwhile.
                os.mkdir(self.path("out.bmp"))
                self.write(os.path.join("out.bmp", "inside"), b"x")
                self.assertRun(feed.finish(), said(FAIL_WRITE, "out.bmp") + report(0, 1))
                self.assertEqual(feed.others(), ["out.bmp"])
                self.assertEqual(os.listdir(self.path("out.bmp")), ["inside"])
                os.remove(self.path(os.path.join("out.bmp", "inside")))
                os.rmdir(self.path("out.bmp"))
                os.remove(self.path("src.bmp"))

    @posix_only("signals are POSIX")
    def test_signals_during_a_conversion_leave_nothing_behind(self):
        import signal
        signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                   signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGXCPU, signal.SIGPWR,
                   signal.SIGRTMIN + 3]
        if UNNAMED:
            signals.append(signal.SIGKILL)
        for sig in signals:
            for label, previous in EARLIER_FILES:
                with self.subTest(label, signal=signal.Signals(sig).name if sig in signal.Signals._value2member_map_
                                  else int(sig)):
                    feed = self.hold_conversion(previous)
                    feed.proc.send_signal(sig)
                    self.assertEqual(feed.proc.wait(timeout=10), -sig)
                    self.assertEqual(feed.others(), ["out.bmp"] if previous else [])
                    if previous:
                        self.assertEqual(self.read("out.bmp"), b"previous")
                        os.remove(self.path("out.bmp"))
                    os.remove(self.path("src.bmp"))

    @posix_only("signals are POSIX")
    def test_file_size_signal_does_not_end_the_run(self):
        import signal
        feed = FifoSource(self, "out.bmp")
        feed.proc.send_signal(signal.SIGXFSZ)
        self.assertRun(feed.finish(), report(0, 0))
        self.assertEqual(self.read("out.bmp"), expected_output(feed.data))

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_file_size_limit_fails_one_output_and_the_run_goes_on(self):
        self.write("big.bmp", make_bmp(40, 30))
        small = make_bmp(2, 2)
        self.write("small.bmp", small)
        run = self.run_tool(preexec_fn=limit_file_size(1000))
        lines = sorted(run.text[: -len(report(2, 1))].splitlines())
        self.assertEqual(lines, [b"big.bmp have found", FAIL_WRITE + b"big_s.bmp", b"small.bmp have found"])
        self.assertRun(run, run.text[: -len(report(2, 1))] + report(2, 1))
        self.assertEqual(self.read("small_s.bmp"), expected_output(small))
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.bmp", "small.bmp", "small_s.bmp"])

    @posix_only("a small tmpfs is mounted on Linux")
    def test_full_disk_fails_the_output_and_keeps_the_previous_one(self):
        if not is_root():
            self.skipTest("mounting a small tmpfs needs root")
        os.mkdir(self.path("small"))
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.path("small")], check=True)
        self.addCleanup(subprocess.run, ["umount", self.path("small")], check=True)
        self.write("a.bmp", make_bmp(200, 200))
        out = os.path.join("small", "out.bmp")
        for label, previous in EARLIER_FILES:
            with self.subTest(label):
                if previous:
                    self.write(out, b"previous")
                self.assertRun(self.run_tool("a.bmp", out), said(FAIL_WRITE, out) + report(0, 1))
                self.assertEqual(os.listdir(self.path("small")), ["out.bmp"] if previous else [])
                if previous:
                    self.assertEqual(self.read(out), b"previous")

    @posix_only("a pipe without a reader is tested on POSIX")
    def test_closed_report_pipe_does_not_stop_the_conversions(self):
        sources = {"p%d.bmp" % i: make_bmp(3 + i, 2, seed=i) for i in range(4)}
        for name, data in sources.items():
            self.write(name, data)
        for args in ([], ["p0.bmp", "one.bmp"]):
            with self.subTest(args=args):
                reader, writer = os.pipe()
                os.close(reader)
                proc = subprocess.run(TOOL + args, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=writer,
                                      timeout=60)
                os.close(writer)
                self.assertEqual(proc.returncode, 0)
        for name, data in sources.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))
        self.assertEqual(self.read("one.bmp"), expected_output(sources["p0.bmp"]))

    def test_two_runs_at_once_never_report_a_false_failure(self):
        source = make_bmp(300, 200)
        self.write("a.bmp", source)
        for round in range(4):
            runs = [subprocess.Popen(TOOL + ["a.bmp"] + (["out.bmp"] if i % 2 else []), cwd=self.dir,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE) for i in range(6)]
            for proc in runs:
                out, _ = proc.communicate(timeout=60)
                completed = subprocess.CompletedProcess(proc.args, proc.returncode, out)
                if wine_failed(completed):
                    completed = run_companion(proc.args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.PIPE, timeout=60)
                self.assertRun(Run(completed), report(0, 0))
        self.assertEqual(self.read("a_s.bmp"), expected_output(source))
        self.assertEqual(self.read("out.bmp"), expected_output(source))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp", "out.bmp"])

    @posix_only("the path limit is POSIX's")
    def test_output_near_the_path_limit_can_be_replaced(self):
        limit = os.pathconf(self.dir, "PC_PATH_MAX")
        self.write("a.bmp", make_bmp(2, 2))
        # A short name at the end of a long folder: a temporary name made by
        # prefixing the folder would pass the limit where the output does not.
        parts = []
        while len(os.path.join("", *parts)) < limit - 250:
            parts.append("d" * 200)
        parts.append("e" * (limit - 1 - len("o.bmp") - 1 - len(os.path.join(*parts)) - 1))
        folder = os.path.join(*parts)
        name = os.path.join(folder, "o.bmp")
        self.assertEqual(len(name), limit - 1)
        top = os.open(self.dir, os.O_RDONLY)
        self.addCleanup(os.close, top)
        for depth in range(1, len(parts) + 1):
            os.mkdir(os.path.join(*parts[:depth]), dir_fd=top)
        for attempt in ("create", "replace"):
            with self.subTest(attempt):
                self.assertRun(self.run_tool("a.bmp", name), report(0, 0))
                # Relative to the test's folder: its absolute path is longer than the limit.
                with open(os.open(name, os.O_RDONLY, dir_fd=top), "rb") as f:
                    self.assertEqual(f.read(), expected_output(make_bmp(2, 2)))
        inner = os.open(folder, os.O_RDONLY, dir_fd=top)
        self.addCleanup(os.close, inner)
        self.assertEqual(os.listdir(inner), ["o.bmp"])


class DirectoryOutputs(ToolTest):
    def directory_run_text(self, run, found, rejected):
        """The lines before the report, in any order."""
        self.assertTrue(run.text.endswith(report(found, rejected)), run.text)
        return sorted(run.text[: -len(report(found, rejected))].splitlines())

    def test_runs_at_once_over_one_folder_report_no_false_failure(self):
        sources = {"f%03d.bmp" % i: make_bmp(4 + i % 5, 2, seed=i) for i in range(150)}
        for name, data in sources.items():
            self.write(name, data)
        for round in range(3):
            runs = [subprocess.Popen(TOOL, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
                    for _ in range(3)]
            for proc in runs:
                out, _ = proc.communicate(timeout=120)
                run = Run(subprocess.CompletedProcess(proc.args, proc.returncode, out))
                self.assertEqual(self.directory_run_text(run, 150, 0),
                                 sorted(said(b"", n + " have found").rstrip(b"\n") for n in sources))
        for name, data in sources.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))

    @posix_only("folder permissions are POSIX; Windows names are not case-sensitive")
    def test_output_written_earlier_is_kept_where_it_would_be_written_in_place(self):
        first, second = make_bmp(3, 2, seed=1), make_bmp(4, 2, seed=2)
        self.write("a.bmp", first)
        self.write("a.BMP", second)
        self.write("a_s.bmp", b"")
        os.chmod(self.path("a_s.bmp"), 0o666)
        as_user = self.unprivileged()
        os.chmod(self.dir, 0o555)
        self.addCleanup(os.chmod, self.dir, 0o755)
        run = self.run_tool(**as_user)
        self.assertIn(CANT_CREATE + b"a_s.bmp", self.directory_run_text(run, 2, 1))
        first_name = run.text.split(b" have found\n")[0].decode()
        self.assertEqual(self.read("a_s.bmp"), expected_output(first if first_name == "a.bmp" else second))

    @unittest.skipIf(on_windows_build(), "Windows names are not case-sensitive")
    def test_output_written_earlier_in_the_run_is_kept(self):
        first, second = make_bmp(3, 2, seed=1), make_bmp(4, 2, seed=2)
        self.write("a.bmp", first)
        self.write("a.BMP", second)
        run = self.run_tool()
        first_name = run.text.split(b" have found\n")[0].decode()
        other = "a.BMP" if first_name == "a.bmp" else "a.bmp"
        self.assertRun(run, said(b"", first_name + " have found") + said(b"", other + " have found")
                       + said(CANT_CREATE, "a_s.bmp") + report(2, 1))
        self.assertEqual(self.read("a_s.bmp"), expected_output(first if first_name == "a.bmp" else second))



class DroppedPictures(ToolTest):
    """Pictures dropped onto the tool arrive as SRC and DST: a second argument
    that holds a picture is never overwritten."""

    def test_a_whole_picture_as_the_output_is_kept(self):
        first, second, third = make_bmp(4, 4, seed=1), make_bmp(5, 3, seed=2), make_bmp(8, 2, seed=3)
        top_down = make_bmp(6, -2, seed=4)
        for name, data in [("a.bmp", first), ("b.bmp", second), ("c.bmp", third), ("t.bmp", top_down)]:
            self.write(name, data)
        for args in (["a.bmp", "b.bmp"], ["a.bmp", "b.bmp", "c.bmp"], ["a.bmp", "t.bmp"]):
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertRun(run, said(CANT_CREATE, args[1]) + report(0, 1))
                self.assertCauses(run, (args[1], "a whole picture, not a converted file; not overwritten: "
                                                 "drop one picture at a time"))
        self.assertEqual([self.read(n) for n in ("a.bmp", "b.bmp", "c.bmp", "t.bmp")],
                         [first, second, third, top_down])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "b.bmp", "c.bmp", "t.bmp"])

    def test_pictures_of_every_kind_are_kept(self):
        self.write("a.bmp", make_bmp(4, 4, seed=1))
        for kind, data in OTHER_PICTURES.items():
            with self.subTest(kind=kind):
                self.write("out.bmp", data)
                run = self.run_tool("a.bmp", "out.bmp")
                self.assertRun(run, said(CANT_CREATE, "out.bmp") + report(0, 1))
                self.assertCauses(run, ("out.bmp", "a whole picture, not a converted file; not overwritten: "
                                                   "drop one picture at a time"))
                self.assertEqual(self.read("out.bmp"), data)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp"])

    @posix_only("file modes are POSIX")
    def test_an_output_that_cannot_be_read_to_judge_it_is_kept(self):
        self.write("a.bmp", make_bmp(4, 4, seed=1))
        self.write("out.bmp", b"may be a picture")
        as_user = self.unprivileged()
        os.chmod(self.path("out.bmp"), 0o200)
        run = self.run_tool("a.bmp", "out.bmp", **as_user)
        self.assertRun(run, said(CANT_CREATE, "out.bmp") + report(0, 1))
        self.assertCauses(run, ("out.bmp", "Permission denied"))
        os.chmod(self.path("out.bmp"), 0o600)
        self.assertEqual(self.read("out.bmp"), b"may be a picture")

    def test_converted_files_and_derived_names_are_replaced(self):
        source, other = make_bmp(4, 4, seed=1), make_bmp(8, 4, seed=2)
        self.write("a.bmp", source)
        # What is no picture: a converted file, a 24-bit file cut short,
        # files that start as no picture format.
        cut = other[:-1]
        for previous in (expected_output(other), cut, b"BA" + other[2:], b"\x89PNX", b"GIF90a", b""):
            with self.subTest(previous=previous[:30]):
                self.write("out.bmp", previous)
                self.assertRun(self.run_tool("a.bmp", "out.bmp"), report(0, 0))
                self.assertEqual(self.read("out.bmp"), expected_output(source))
        # A derived name is replaced whatever it holds.
        self.write("a_s.bmp", other)
        self.assertRun(self.run_tool("a.bmp"), report(0, 0))
        self.assertEqual(self.read("a_s.bmp"), expected_output(source))


@unittest.skipIf(EXPORT_PROGRAM is None, "no --export PROGRAM given")
class ExportOutputs(ToolTest):
    """bmp565-export replaces no picture but a 16-bit bitmap, which is what
    it writes itself, whatever format it is asked for."""

    KEPT = b"bmp565-export: out.x: is a picture, not an export of this tool; not overwritten: name another output\n"

    export_program = EXPORT_PROGRAM

    def unprivileged(self):
        as_user = super().unprivileged()
        if as_user:
            self.export_program = self.program_copy_for_nobody(EXPORT_PROGRAM)
        return as_user

    def export(self, *args, **kwargs):
        done = run_companion(TOOL[:-1] + [self.export_program] + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, **kwargs)
        done.stderr = done.stderr.replace(b"\r\n", b"\n")
        return done

    def exported(self, fmt):
        """What the export writes in `fmt` to out.x where no file was."""
        os.mkdir(self.path("fresh"))
        self.assertEqual(self.export("--format=" + fmt, "a.bmp", os.path.join("fresh", "out.x")).returncode, 0)
        data = self.read(os.path.join("fresh", "out.x"))
        shutil.rmtree(self.path("fresh"))
        return data

    def setUp(self):
        super().setUp()
        self.write("a.bmp", make_bmp(4, 4, seed=1))

    def test_other_pictures_are_kept_whatever_the_format(self):
        pictures = dict(OTHER_PICTURES, **{"24-bit bitmap": make_bmp(2, 2), "converted file": expected_output(
            make_bmp(2, 2))})
        del pictures["16-bit bitmap"]
        for kind, data in pictures.items():
            for fmt in ("bmp", "raw", "c"):
                with self.subTest(kind=kind, format=fmt):
                    self.write("out.x", data)
                    done = self.export("--format=" + fmt, "a.bmp", "out.x")
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", self.KEPT))
                    self.assertEqual(self.read("out.x"), data)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.x"])

    def test_its_own_bitmaps_and_files_of_no_picture_are_replaced(self):
        own = self.exported("bmp")
        for previous in (own, make_bmp(3, 3, bits=16), b"BA" + own[2:], b"notes", b"RIFF\x04\0\0\0WAVE", b""):
            for fmt in ("bmp", "raw", "c"):
                with self.subTest(previous=previous[:20], format=fmt):
                    self.write("out.x", previous)
                    done = self.export("--format=" + fmt, "a.bmp", "out.x")
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(self.read("out.x"), self.exported(fmt))

    @posix_only("file modes are POSIX")
    def test_an_output_that_cannot_be_read_to_judge_it_is_kept(self):
        self.write("out.x", b"may be a picture")
        as_user = self.unprivileged()
        os.chmod(self.path("out.x"), 0o200)
        done = self.export("--format=raw", "a.bmp", "out.x", **as_user)
        self.assertEqual((done.returncode, done.stderr), (1, b"bmp565-export: out.x: Permission denied\n"))
        os.chmod(self.path("out.x"), 0o600)
        self.assertEqual(self.read("out.x"), b"may be a picture")


@posix_only("symbolic links are POSIX entries")
class LinksAtDerivedNames(ToolTest):
    """A link at a name that the tool derived is followed only to a file that
    is no picture: it may have been left there to aim the output at one."""

    KEPT = "a link to a picture, not to a converted file; not overwritten"

    def setUp(self):
        super().setUp()
        self.a, self.b = make_bmp(4, 4, seed=1), make_bmp(8, 3, seed=2)
        self.write("a.bmp", self.a)

    def test_a_link_to_a_picture_keeps_the_picture(self):
        for kind, data in dict(OTHER_PICTURES, **{"24-bit bitmap": self.b}).items():
            with self.subTest(kind=kind):
                self.write("p.raw", data)
                os.symlink("p.raw", self.path("a_s.bmp"))
                try:
                    run = self.run_tool("a.bmp")
                    self.assertRun(run, said(CANT_CREATE, "a_s.bmp") + report(0, 1))
                    self.assertCauses(run, ("a_s.bmp", self.KEPT))
                    self.assertEqual(self.read("p.raw"), data)
                    self.assertEqual(os.readlink(self.path("a_s.bmp")), "p.raw")
                finally:
                    os.remove(self.path("a_s.bmp"))

    def test_the_picture_a_link_leads_to_is_converted_unharmed_in_directory_mode(self):
        self.write("b.bmp", self.b)
        os.symlink("b.bmp", self.path("a_s.bmp"))
        run = self.run_tool()
        self.assertTrue(run.text.endswith(report(2, 1)), run.text)
        self.assertEqual(sorted(run.text[: -len(report(2, 1))].splitlines()),
                         sorted([b"a.bmp have found", CANT_CREATE + b"a_s.bmp", b"b.bmp have found"]))
        self.assertCauses(run, ("a_s.bmp", self.KEPT))
        self.assertEqual(self.read("b.bmp"), self.b)
        self.assertEqual(self.read("b_s.bmp"), expected_output(self.b))
        self.assertEqual(os.readlink(self.path("a_s.bmp")), "b.bmp")

    def test_a_link_to_no_picture_is_followed(self):
        for previous in (expected_output(self.b), self.b[:-1], b"notes", b"", None):
            with self.subTest(previous=previous and previous[:20]):
                if previous is not None:
                    self.write("p.raw", previous)
                os.symlink("p.raw", self.path("a_s.bmp"))
                self.assertRun(self.run_tool("a.bmp"), report(0, 0))
                self.assertEqual(self.read("p.raw"), expected_output(self.a))
                self.assertEqual(os.readlink(self.path("a_s.bmp")), "p.raw")
                os.remove(self.path("a_s.bmp"))
                os.remove(self.path("p.raw"))


@posix_only("FIFOs and /proc are Linux's")
class SlowFifoReaders(ToolTest):
    """A FIFO output gets every byte however long its reader waits: the
    tool's writes block, and go on after a signal that comes meanwhile."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(200, 200, seed=4)  # more than a FIFO holds
        self.write("a.bmp", self.source)

    def open_reader(self, name):
        """The FIFO's reader, open before the tool opens it for writing."""
        os.mkfifo(self.path(name))
        fd = os.open(self.path(name), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fd)
        return fd

    def start(self, *args):
        proc = subprocess.Popen(TOOL + list(args), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return proc

    def blocked(self, proc, fd, switches=None):
        """Waits until the FIFO is full and the tool sleeps with no signal
        pending, having run since `switches`; its count of voluntary switches
        then, or None once it has ended."""
        import fcntl
        import termios
        deadline = time.monotonic() + 30
        while proc.poll() is None:
            held = int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)
            with open("/proc/%d/status" % proc.pid) as f:
                status = dict(line.split(":", 1) for line in f)
            now = int(status["voluntary_ctxt_switches"])
            quiet = int(status["SigPnd"], 16) == 0 and int(status["ShdPnd"], 16) == 0
            if held >= 65536 and status["State"].split()[0] == "S" and quiet and now != switches:
                return now
            self.assertLess(time.monotonic(), deadline, "the tool neither filled the FIFO nor ended")
            time.sleep(0.01)
        return None

    def read_all(self, fd):
        os.set_blocking(fd, True)
        chunks = []
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)

    def test_a_fifo_at_a_derived_name_is_written_whole(self):
        fd = self.open_reader("a_s.bmp")
        proc = self.start()
        self.blocked(proc, fd)
        self.assertEqual(self.read_all(fd), expected_output(self.source))
        out, err = proc.communicate(timeout=60)
        self.assertRun(Run(subprocess.CompletedProcess([], proc.returncode, out, err)),
                       b"a.bmp have found\n" + report(1, 0))

    def test_a_write_goes_on_after_a_continue_signal(self):
        import signal
        fd = self.open_reader("out.bmp")
        proc = self.start("a.bmp", "out.bmp")
        switches = self.blocked(proc, fd)
        for _ in range(3):  # the first may end a write that had begun, the next ones one that had not
            if switches is None:
                break
            proc.send_signal(signal.SIGCONT)
            switches = self.blocked(proc, fd, switches)
        self.assertEqual(self.read_all(fd), expected_output(self.source))
        out, err = proc.communicate(timeout=60)
        self.assertRun(Run(subprocess.CompletedProcess([], proc.returncode, out, err)), report(0, 0))
        self.assertEqual(err, b"")


@posix_only("/proc descriptor links are Linux's")
class OpenFileLinks(ToolTest):
    """A name that stands for a file already open (/proc/self/fd/N, and links
    to it) is opened as open(2) opens it, and written where it stands."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(4, 4)
        self.write("a.bmp", self.source)
        os.symlink("/proc/self/fd/1", self.path("out.bmp"))

    def test_a_pipe_gets_the_converted_bytes(self):
        for name in ("/proc/self/fd/1", "out.bmp"):
            with self.subTest(name=name):
                run = self.run_tool("a.bmp", name)
                self.assertTrue(run.raw.startswith(expected_output(self.source)), run.raw[:80])
                self.assertRun(Run(subprocess.CompletedProcess([], 0, run.raw[len(expected_output(self.source)):])),
                               report(0, 0))
                self.assertEqual(run.err, b"")
        self.assertTrue(os.path.islink(self.path("out.bmp")))

    def test_standard_output_is_written_through_it(self):
        """A name for the process's own standard output (descriptor 1, or a
        copy of it) writes there: after what the file held, before the report."""
        self.write("run.sh", b'exec 3>&1; exec "$@"')
        names = [("out.bmp", []), ("/dev/stdout", []), ("/proc/self/fd/1", []),
                 ("/proc/self/fd/3", ["sh", self.path("run.sh")])]
        for mode, prefix in (("wb", b""), ("ab", b"earlier lines\n")):
            for name, shell in names:
                with self.subTest(mode=mode, name=name):
                    self.write("log.txt", prefix)
                    with open(self.path("log.txt"), mode) as f:
                        completed = subprocess.run(shell + TOOL + ["a.bmp", name], cwd=self.dir,
                                                   stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE,
                                                   timeout=60)
                    self.assertEqual((completed.returncode, completed.stderr), (0, b""))
                    data = self.read("log.txt")
                    head = prefix + expected_output(self.source)
                    self.assertEqual(data[:len(head)], head)
                    self.assertRun(Run(subprocess.CompletedProcess([], 0, data[len(head):])), report(0, 0))

    def test_the_companions_write_standard_output_through_it(self):
        if not EXPORT_PROGRAM or not PREVIEW_PROGRAM:
            self.skipTest("the companions are not given")
        self.write("log.txt", b"earlier\n")
        with open(self.path("log.txt"), "ab") as f:
            completed = subprocess.run(TOOL[:-1] + [EXPORT_PROGRAM, "--format=raw", "a.bmp", "/dev/stdout"], cwd=self.dir,
                                       stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        values = expected_output(self.source)[54:]  # 4 x 4: rows of 8 bytes, bottom-up as the source has them
        top_down = b"".join(values[y * 8:(y + 1) * 8] for y in reversed(range(4)))
        self.assertEqual(self.read("log.txt"), b"earlier\n" + top_down)
        converted = expected_output(make_bmp(5, 2))
        self.write("w5_s.bmp", converted)
        with open(self.path("pv.bmp"), "wb") as f:
            completed = subprocess.run(TOOL[:-1] + [PREVIEW_PROGRAM, "w5_s.bmp", "/dev/stdout"], cwd=self.dir,
                                       stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(completed.returncode, 0)
        self.assertTrue(completed.stderr.startswith(b"bmp565-preview: w5_s.bmp: rows of 16 bytes"), completed.stderr)
        self.assertEqual(self.read("pv.bmp")[:2], b"BM")
        self.assertEqual(len(self.read("pv.bmp")), 66 + 2 * 12)

    def test_an_open_file_is_emptied_and_written_in_place(self):
        with open(self.path("open.raw"), "w+b") as f:
            f.write(b"\xee" * 5000)
            f.flush()
            name = "/proc/self/fd/%d" % f.fileno()
            run = self.run_tool("a.bmp", name, pass_fds=[f.fileno()])
        self.assertRun(run, report(0, 0))
        self.assertEqual(run.err, b"")
        self.assertEqual(self.read("open.raw"), expected_output(self.source))

    def test_what_the_run_printed_before_the_output_comes_before_it(self):
        # In directory mode the line that announces a source is printed
        # before its output, here a derived name that leads to standard output.
        os.mkdir(self.path("scan"))
        self.write(os.path.join("scan", "a.bmp"), self.source)
        os.symlink("/proc/self/fd/1", self.path(os.path.join("scan", "a_s.bmp")))
        with open(self.path("log.txt"), "wb") as f:
            completed = subprocess.run(TOOL, cwd=self.path("scan"), stdin=subprocess.DEVNULL, stdout=f,
                                       stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        data = self.read("log.txt")
        head = b"a.bmp have found\n" + expected_output(self.source)
        self.assertEqual(data[:len(head)], head)
        self.assertRun(Run(subprocess.CompletedProcess([], 0, data[len(head):])), report(1, 0))

    def test_a_socket_cannot_be_opened(self):
        import socket
        left, right = socket.socketpair()
        self.addCleanup(left.close)
        self.addCleanup(right.close)
        name = "/proc/self/fd/%d" % left.fileno()
        run = self.run_tool("a.bmp", name, pass_fds=[left.fileno()])
        self.assertRun(run, said(CANT_CREATE, name) + report(0, 1))
        self.assertCauses(run, (name, "No such device or address"))

    def test_the_source_however_named_is_refused(self):
        with open(self.path("a.bmp"), "rb") as f:
            name = "/proc/self/fd/%d" % f.fileno()
            run = self.run_tool("a.bmp", name, pass_fds=[f.fileno()])
        self.assertRun(run, said(IS_SOURCE, name) + report(0, 1))
        self.assertEqual(self.read("a.bmp"), self.source)


@posix_only("symbolic links are POSIX entries")
class LinkChains(ToolTest):
    """Links are followed as the kernel follows them."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(4, 4)
        self.write("a.bmp", self.source)

    def chain(self, count):
        """l0.bmp -> l1.bmp -> ... -> l<count-1>.bmp -> end.raw: `count` links."""
        for i in range(count):
            os.symlink("l%d.bmp" % (i + 1) if i + 1 < count else "end.raw", self.path("l%d.bmp" % i))

    def test_forty_links_are_followed_and_the_forty_first_is_refused(self):
        for count, followed in ((40, True), (41, False)):
            with self.subTest(links=count):
                self.chain(count)
                run = self.run_tool("a.bmp", "l0.bmp")
                if followed:
                    self.assertRun(run, report(0, 0))
                    self.assertEqual(self.read("end.raw"), expected_output(self.source))
                    os.remove(self.path("end.raw"))
                else:
                    self.assertRun(run, said(CANT_CREATE, "l0.bmp") + report(0, 1))
                    self.assertCauses(run, ("l0.bmp", "Too many levels of symbolic links"))
                    self.assertFalse(os.path.lexists(self.path("end.raw")))
                for i in range(count):
                    os.remove(self.path("l%d.bmp" % i))

    def test_links_to_folders_count_toward_the_limit(self):
        # d -> . ; l0 -> end.raw ; l<i> -> d/l<i-1>: "d/l<n>" takes 2n + 2 links, "l<n>" 2n + 1.
        os.symlink(".", self.path("d"))
        for i in range(30):
            os.symlink("d/l%d" % (i - 1) if i else "end.raw", self.path("l%d" % i))
        for name, links in (("d/l19", 40), ("l20", 41), ("d/l29", 60)):
            with self.subTest(name=name, links=links):
                probe = subprocess.run(["sh", "-c", ": >> " + name], cwd=self.dir, stderr=subprocess.DEVNULL)
                self.assertEqual(probe.returncode == 0, links <= 40)
                run = self.run_tool("a.bmp", name)
                if links <= 40:
                    self.assertRun(run, report(0, 0))
                    self.assertEqual(self.read("end.raw"), expected_output(self.source))
                    os.remove(self.path("end.raw"))
                else:
                    self.assertRun(run, said(CANT_CREATE, name) + report(0, 1))
                    self.assertCauses(run, (name, "Too many levels of symbolic links"))
                    self.assertFalse(os.path.lexists(self.path("end.raw")))

    def test_a_link_to_itself_is_refused_and_stays(self):
        os.symlink("self.bmp", self.path("self.bmp"))
        run = self.run_tool("a.bmp", "self.bmp")
        self.assertRun(run, said(CANT_CREATE, "self.bmp") + report(0, 1))
        self.assertCauses(run, ("self.bmp", "Too many levels of symbolic links"))
        self.assertEqual(os.readlink(self.path("self.bmp")), "self.bmp")

    def test_a_link_past_the_path_limit_when_joined_is_followed(self):
        limit = os.pathconf(self.dir, "PC_PATH_MAX")
        top = os.open(self.dir, os.O_RDONLY)
        self.addCleanup(os.close, top)
        parts = []
        while len(os.path.join("", *parts)) < limit - 100:
            parts.append("d" * 200)
            os.mkdir(os.path.join(*parts), dir_fd=top)
        folder = os.path.join(*parts)
        target = "t" * 250
        # The link's name is within the limit; its folder and target joined are not.
        self.assertGreater(len(folder) + 1 + len(target), limit)
        os.symlink(target, os.path.join(folder, "l.bmp"), dir_fd=top)
        name = os.path.join(folder, "l.bmp")
        self.assertRun(self.run_tool("a.bmp", name), report(0, 0))
        inner = os.open(folder, os.O_RDONLY, dir_fd=top)
        self.addCleanup(os.close, inner)
        with open(os.open(target, os.O_RDONLY, dir_fd=inner), "rb") as f:
            self.assertEqual(f.read(), expected_output(self.source))
        self.assertTrue(os.path.islink(os.path.join("/proc/self/fd/%d" % inner, "l.bmp")))


def needs_root(test, why):
    if not is_root():
        test.skipTest(why + " needs root")


def run_as_root(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@posix_only("mounts, file attributes and permissions are POSIX")
class WrittenInPlace(ToolTest):
    """Files that no other file may be renamed over are written where they
    stand, and a failure there says that the earlier content is lost."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(300, 300, seed=3)  # more than one block of the conversion
        self.write("a.bmp", self.source)

    def test_a_mount_point_is_written_in_place(self):
        needs_root(self, "a bind mount")
        self.write("real.raw", b"old")
        self.write("out.bmp", b"")
        run_as_root("mount", "--bind", self.path("real.raw"), self.path("out.bmp"))
        self.addCleanup(run_as_root, "umount", self.path("out.bmp"))
        run = self.run_tool("a.bmp", "out.bmp")
        self.assertRun(run, report(0, 0))
        self.assertEqual(run.err, b"")
        self.assertEqual(self.read("out.bmp"), expected_output(self.source))
        with open("/proc/self/mountinfo") as f:
            self.assertIn(self.path("out.bmp"), [line.split()[4] for line in f])

    def test_an_append_only_output_is_refused_before_any_work(self):
        needs_root(self, "chattr +a")
        self.write("out.bmp", b"old")
        if subprocess.run(["chattr", "+a", self.path("out.bmp")], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("the test folder's file system has no append-only attribute")
        self.addCleanup(subprocess.run, ["chattr", "-a", self.path("out.bmp")])
        run = self.run_tool("a.bmp", "out.bmp")
        self.assertRun(run, said(CANT_CREATE, "out.bmp") + report(0, 1))
        self.assertCauses(run, ("out.bmp", "is append-only: it can be neither emptied nor replaced"))
        self.assertEqual(self.read("out.bmp"), b"old")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp"])

    def folder_with_attribute(self, flag):
        """A folder "locked" holding out.bmp, given the attribute `flag` (a, i)."""
        os.mkdir(self.path("locked"))
        self.write(os.path.join("locked", "out.bmp"), b"old")
        if subprocess.run(["chattr", "+" + flag, self.path("locked")], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("the test folder's file system has no attribute +" + flag)
        self.addCleanup(subprocess.run, ["chattr", "-" + flag, self.path("locked")])

    def test_a_folder_that_refuses_removing_is_written_in_place_without_a_temporary_file(self):
        needs_root(self, "chattr")
        out, new = os.path.join("locked", "out.bmp"), os.path.join("locked", "new.bmp")
        for flag, takes_new_files in (("a", True), ("i", False)):
            with self.subTest(attribute=flag):
                self.folder_with_attribute(flag)
                before = os.stat(self.path(out)).st_ino
                for _ in range(2):
                    run = self.run_tool("a.bmp", out)
                    self.assertRun(run, report(0, 0))
                    self.assertEqual(run.err, b"")
                    self.assertEqual(self.read(out), expected_output(self.source))
                    self.assertEqual(os.stat(self.path(out)).st_ino, before)
                run = self.run_tool("a.bmp", new)
                if takes_new_files:
                    self.assertRun(run, report(0, 0))
                    self.assertEqual(self.read(new), expected_output(self.source))
                else:
                    self.assertRun(run, said(CANT_CREATE, new) + report(0, 1))
                    self.assertCauses(run, (new, "Operation not permitted"))
                self.assertEqual(sorted(os.listdir(self.path("locked"))),
                                 ["new.bmp", "out.bmp"] if takes_new_files else ["out.bmp"])
                run_as_root("chattr", "-" + flag, self.path("locked"))
                shutil.rmtree(self.path("locked"))

    def test_a_new_output_in_a_folder_that_refuses_removing_appears_whole_or_not_at_all(self):
        # A file made there could never be removed again: a new output has
        # no name until it is whole, where the system makes files without one.
        needs_root(self, "chattr")
        self.folder_with_attribute("a")
        new = os.path.join("locked", "new.bmp")
        run = self.run_tool("a.bmp", new, preexec_fn=limit_file_size(4096))
        self.assertRun(run, said(FAIL_WRITE, new) + report(0, 1))
        self.assertCauses(run, (new, "File too large"))
        self.assertEqual(self.read(os.path.join("locked", "out.bmp")), b"old")
        if not UNNAMED:
            return  # made under its own name, which stays
        self.assertEqual(os.listdir(self.path("locked")), ["out.bmp"])
        # A file that appears at the name meanwhile stays as it came, and no
        # temporary name is left beside it.
        fifo = FifoSource(self, new)
        self.write(new, b"appeared")
        run = fifo.finish()
        self.assertRun(run, said(FAIL_WRITE, new) + report(0, 1))
        self.assertEqual(sorted(os.listdir(self.path("locked"))), ["new.bmp", "out.bmp"])
        self.assertEqual(self.read(new), b"appeared")

    def locked_folder_with(self, old):
        os.mkdir(self.path("locked"))
        out = os.path.join("locked", "out.bmp")
        self.write(out, old)
        as_user = self.unprivileged()
        os.chmod(self.path("locked"), 0o555)
        self.addCleanup(os.chmod, self.path("locked"), 0o755)
        return out, as_user

    def test_a_longer_earlier_file_is_emptied_once_at_the_first_write(self):
        out, as_user = self.locked_folder_with(b"\xee" * 2000000)
        before = os.stat(self.path(out)).st_ino
        run = self.run_tool("a.bmp", out, **as_user)
        self.assertRun(run, report(0, 0))
        self.assertEqual(self.read(out), expected_output(self.source))
        self.assertEqual(os.stat(self.path(out)).st_ino, before)

    def test_a_failure_in_place_says_the_earlier_content_is_lost(self):
        out, as_user = self.locked_folder_with(b"old")
        run = self.run_tool("a.bmp", out, preexec_fn=limit_file_size(100000), **as_user)
        self.assertRun(run, said(FAIL_WRITE, out) + report(0, 1))
        self.assertCauses(run, (out, "File too large; written in place; its earlier content is lost"))
        self.assertEqual(os.listdir(self.path("locked")), ["out.bmp"])

    def test_a_protected_regular_file_is_refused_as_opening_it_would_be(self):
        with open("/proc/sys/fs/protected_regular") as f:
            if f.read().strip() == "0":
                self.skipTest("fs.protected_regular is 0 on this machine")
        needs_root(self, "a file of another user")
        os.mkdir(self.path("shared"))
        out = os.path.join("shared", "o.bmp")
        self.write(out, b"old")
        as_user = self.unprivileged()
        os.chown(self.path(out), 1234, 1234)
        os.chmod(self.path(out), 0o666)
        os.chown(self.path("shared"), 0, 0)
        os.chmod(self.path("shared"), 0o1777)
        probe = subprocess.run(["sh", "-c", ": >> " + out], cwd=self.dir, stderr=subprocess.DEVNULL, **as_user)
        run = self.run_tool("a.bmp", out, **as_user)
        if probe.returncode == 0:
            self.assertRun(run, report(0, 0))
        else:
            self.assertRun(run, said(CANT_CREATE, out) + report(0, 1))
            self.assertEqual(self.read(out), b"old")


    def test_a_protected_fifo_is_refused_as_opening_it_would_be(self):
        with open("/proc/sys/fs/protected_fifos") as f:
            if f.read().strip() == "0":
                self.skipTest("fs.protected_fifos is 0 on this machine")
        needs_root(self, "a FIFO of another user")
        os.mkdir(self.path("shared"))
        out = os.path.join("shared", "o.bmp")
        os.mkfifo(self.path(out))
        as_user = self.unprivileged()
        os.chown(self.path(out), 1234, 1234)
        os.chmod(self.path(out), 0o666)
        os.chown(self.path("shared"), 0, 0)
        os.chmod(self.path("shared"), 0o1777)
        # With no reader the open would wait; the kernel refuses it before that.
        run = self.run_tool("a.bmp", out, **as_user)
        self.assertRun(run, said(CANT_CREATE, out) + report(0, 1))
        self.assertCauses(run, (out, "Permission denied"))


@posix_only("owners, modes, access lists and extended attributes are POSIX")
class CarriedOver(ToolTest):
    """What a replaced output had stays with its name."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(4, 4)
        self.write("a.bmp", self.source)
        self.write("a_s.bmp", b"old")

    def test_access_list_and_user_attributes_are_kept(self):
        needs_root(self, "an access list naming another user")
        try:
            os.setxattr(self.path("a_s.bmp"), "user.origin", b"camera 2")
        except OSError:
            self.skipTest("the test folder's file system takes no user.* attributes")
        os.chmod(self.path("a_s.bmp"), 0o644)
        run_as_root("setfacl", "-m", "u:%d:---" % 65534, self.path("a_s.bmp"))
        acl = os.getxattr(self.path("a_s.bmp"), "system.posix_acl_access")
        self.assertRun(self.run_tool("a.bmp"), report(0, 0))
        self.assertEqual(self.read("a_s.bmp"), expected_output(self.source))
        self.assertEqual(os.getxattr(self.path("a_s.bmp"), "system.posix_acl_access"), acl)
        self.assertEqual(os.getxattr(self.path("a_s.bmp"), "user.origin"), b"camera 2")
        # The folder lets NOBODY through, and a file of the same mode without
        # the list is open to it: only the list keeps it out of the output.
        os.chmod(self.dir, 0o711)
        os.chmod(self.path("a.bmp"), 0o644)
        as_nobody = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "user": NOBODY, "group": NOBODY,
                     "extra_groups": []}
        readable = {name: subprocess.run(["cat", self.path(name)], **as_nobody).returncode == 0
                    for name in ("a.bmp", "a_s.bmp")}
        self.assertEqual(readable, {"a.bmp": True, "a_s.bmp": False})

    def test_a_default_access_list_of_the_folder_gives_a_replaced_file_no_reader(self):
        needs_root(self, "an access list naming another user")
        os.mkdir(self.path("d"))
        run_as_root("setfacl", "-d", "-m", "u:1234:rwx", self.path("d"))
        for name in ("a.bmp", "a_s.bmp", "touched.raw"):
            self.write(os.path.join("d", name), self.source if name == "a.bmp" else b"old")
        old = self.path(os.path.join("d", "a_s.bmp"))
        run_as_root("setfacl", "-b", old)
        os.chmod(old, 0o640)
        self.assertRun(self.run_tool("a.bmp", cwd=self.path("d")), report(0, 0))
        self.assertEqual(self.read(os.path.join("d", "a_s.bmp")), expected_output(self.source))
        self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o640)
        with self.assertRaises(OSError):
            os.getxattr(old, "system.posix_acl_access")
        denied = subprocess.run(["cat", old], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, user=1234)
        self.assertNotEqual(denied.returncode, 0)
        # A new file takes the folder's list, as every new file there does.
        os.remove(old)
        self.assertRun(self.run_tool("a.bmp", cwd=self.path("d")), report(0, 0))
        self.assertEqual(os.getxattr(old, "system.posix_acl_access"),
                         os.getxattr(self.path(os.path.join("d", "touched.raw")), "system.posix_acl_access"))

    def test_an_attribute_that_the_owner_cannot_read_is_kept_by_writing_in_place(self):
        try:
            os.setxattr(self.path("a_s.bmp"), "user.origin", b"camera 2")
        except OSError:
            self.skipTest("the test folder's file system takes no user.* attributes")
        as_user = self.unprivileged()
        os.chmod(self.path("a_s.bmp"), 0o200)
        before = os.stat(self.path("a_s.bmp")).st_ino
        run = self.run_tool("a.bmp", **as_user)
        self.assertRun(run, report(0, 0))
        self.assertEqual(run.err, b"")
        st = os.stat(self.path("a_s.bmp"))
        self.assertEqual((st.st_ino, stat.S_IMODE(st.st_mode)), (before, 0o200))
        os.chmod(self.path("a_s.bmp"), 0o600)  # readable again, also where this test is not root
        self.assertEqual(os.getxattr(self.path("a_s.bmp"), "user.origin"), b"camera 2")
        self.assertEqual(self.read("a_s.bmp"), expected_output(self.source))

    def test_set_id_bits_are_kept_only_by_root(self):
        for mode in (0o4755, 0o2775, 0o6755):
            with self.subTest(mode=oct(mode)):
                self.write("a_s.bmp", b"old")
                os.chmod(self.path("a_s.bmp"), mode)
                kwargs = self.unprivileged()
                os.chmod(self.path("a_s.bmp"), mode)
                self.assertRun(self.run_tool("a.bmp", **kwargs), report(0, 0))
                # The tool runs as a user other than root: NOBODY where the
                # suite runs as root. Root's own run keeps them (see
                # test_replaced_output_keeps_its_mode_owner_and_group).
                self.assertEqual(stat.S_IMODE(os.stat(self.path("a_s.bmp")).st_mode), mode & 0o777)


@posix_only("sticky folders, owners and groups are POSIX")
class SharedFolders(ToolTest):
    def setUp(self):
        super().setUp()
        self.source = make_bmp(4, 4)
        self.write("a.bmp", self.source)
        os.mkdir(self.path("shared"))
        self.out = os.path.join("shared", "o.bmp")
        self.write(self.out, b"old")

    def test_root_renames_over_another_users_file_in_a_sticky_folder(self):
        needs_root(self, "a file of another user")
        os.link(self.path(self.out), self.path("twin.raw"))
        os.chown(self.path(self.out), 1234, 1234)
        # Neither the file nor the folder is root's: only root's own right lets it rename.
        os.chown(self.path("shared"), 4321, 4321)
        os.chmod(self.path("shared"), 0o1777)
        self.assertRun(self.run_tool("a.bmp", self.out), report(0, 0))
        self.assertEqual(self.read(self.out), expected_output(self.source))
        self.assertEqual(self.read("twin.raw"), b"old")

    def test_a_file_of_our_group_in_a_group_sticky_folder_is_written_in_place(self):
        needs_root(self, "a folder of another owner")
        as_user = self.unprivileged()
        os.chown(self.path(self.out), 0, NOBODY)
        os.chmod(self.path(self.out), 0o664)
        os.chown(self.path("shared"), 0, NOBODY)
        os.chmod(self.path("shared"), 0o1770)
        before = os.stat(self.path(self.out)).st_ino
        self.assertRun(self.run_tool("a.bmp", self.out, **as_user), report(0, 0))
        self.assertEqual(self.read(self.out), expected_output(self.source))
        self.assertEqual(os.stat(self.path(self.out)).st_ino, before)

    def test_the_group_is_kept_where_the_owner_cannot_be(self):
        needs_root(self, "a file of another owner")
        group = 1234
        as_user = self.unprivileged()
        as_user["extra_groups"] = [group]
        os.chown(self.path(self.out), 4321, group)
        os.chmod(self.path(self.out), 0o664)
        self.assertRun(self.run_tool("a.bmp", self.out, **as_user), report(0, 0))
        st = os.stat(self.path(self.out))
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (NOBODY, group, 0o664))
        self.assertEqual(self.read(self.out), expected_output(self.source))


@posix_only("descriptor limits, tmpfs mounts and FIFOs are POSIX")
class FailedOutputsLetGo(ToolTest):
    """A failed output gives back what it held before the next source."""

    def test_descriptors_are_given_back(self):
        for i in range(10):
            self.write("s%d.bmp" % i, make_bmp(40, 30, seed=i))

        def limits():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (10, 10))
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))
        run = self.run_tool(preexec_fn=limits)
        lines = sorted(run.text[: -len(report(10, 10))].splitlines())
        self.assertEqual(lines, sorted([b"s%d.bmp have found" % i for i in range(10)] +
                                       [FAIL_WRITE + b"s%d_s.bmp" % i for i in range(10)]))

    def test_every_output_gives_back_its_descriptors(self):
        # Ten conversions under a limit of ten descriptors, each derived name
        # leading into another folder, whose handle the output holds too.
        os.mkdir(self.path("outs"))
        for i in range(10):
            self.write("s%d.bmp" % i, make_bmp(40, 30, seed=i))
            os.symlink(os.path.join("outs", "s%d.raw" % i), self.path("s%d_s.bmp" % i))

        def limits():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (10, 10))
        run = self.run_tool(preexec_fn=limits)
        self.assertEqual(sorted(run.text[: -len(report(10, 0))].splitlines()),
                         sorted(b"s%d.bmp have found" % i for i in range(10)))
        self.assertEqual(run.err, b"")
        for i in range(10):
            self.assertEqual(self.read(os.path.join("outs", "s%d.raw" % i)), expected_output(make_bmp(40, 30, seed=i)))
            self.assertTrue(os.path.islink(self.path("s%d_s.bmp" % i)))

    def test_disk_space_is_given_back(self):
        needs_root(self, "mounting a small tmpfs")
        os.mkdir(self.path("small"))
        # Room for the sources and half of the big one's output.
        run_as_root("mount", "-t", "tmpfs", "-o", "size=420k", "tmpfs", self.path("small"))
        self.addCleanup(run_as_root, "umount", self.path("small"))
        small = make_bmp(8, 8)
        # tmpfs lists the newest entry first: the big source comes first.
        with open(os.path.join(self.path("small"), "small.bmp"), "wb") as f:
            f.write(small)
        with open(os.path.join(self.path("small"), "big.bmp"), "wb") as f:
            f.write(make_bmp(300, 300))
        run = self.run_tool(cwd=self.path("small"))
        self.assertIn(FAIL_WRITE + b"big_s.bmp", run.text)
        with open(os.path.join(self.path("small"), "small_s.bmp"), "rb") as f:
            self.assertEqual(f.read(), expected_output(small))

    def test_a_fifo_at_a_derived_name_never_holds_the_scan(self):
        self.write("a.bmp", make_bmp(4, 4))
        self.write("b.bmp", make_bmp(8, 4))
        os.mkfifo(self.path("a_s.bmp"))
        run = self.run_tool()
        self.assertIn(CANT_CREATE + b"a_s.bmp", run.text.splitlines())
        self.assertTrue(run.text.endswith(report(2, 1)))
        self.assertCauses(run, ("a_s.bmp", "a FIFO with no reader"))
        self.assertEqual(self.read("b_s.bmp"), expected_output(make_bmp(8, 4)))
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("a_s.bmp")).st_mode))


@unittest.skipIf(on_windows_build(), "Windows build: the console is not a POSIX terminal")
class NamesOnATerminal(ToolTest):
    def test_control_bytes_in_names_are_shown_harmless_on_a_terminal_only(self):
        import pty
        name = b"x\x1b]0;owned\x07\x1b[2J\r.bmp"
        with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
            f.write(b"not a bitmap")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen(TOOL + [os.fsdecode(name)], cwd=self.dir, stdin=subprocess.DEVNULL, stdout=slave,
                                env=dict(os.environ, LC_ALL="C"))
        self.assertEqual(proc.wait(timeout=30), 0)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        self.assertTrue(shown.startswith(b"x?]0;owned??[2J?.bmp" + "不是bmp文件".encode("gbk")), shown)
        piped = self.run_tool(os.fsdecode(name))
        self.assertTrue(piped.text.startswith(name + "不是bmp文件".encode("gbk")))


if __name__ == "__main__":
    unittest.main()
