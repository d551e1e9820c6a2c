"""The output side: every kind of output name and every failure, with the
console text, the counter, and the files, bytes and modes left afterwards."""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmptool import (TOOL, ToolTest, expected_output, make_bmp,  # noqa: E402
                     on_windows_build, posix_only, report)


def limit_file_size(size):
    def apply():
        import resource
        import signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


class Outputs(ToolTest):
    def test_existing_output_is_replaced(self):
        source = make_bmp(4, 4)
        self.write("a.bmp", source)
        self.write("a_s.bmp", b"\xee" * 10000)
        self.assertRun(self.run_tool("a.bmp"), report(0, 0))
        self.assertEqual(self.read("a_s.bmp"), expected_output(source))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])

    def test_output_naming_the_source_is_refused(self):
        source = make_bmp(4, 4)
        self.write("a.bmp", source)
        os.link(self.path("a.bmp"), self.path("twin.bmp"))
        for dst in ["a.bmp", os.path.join(".", "a.bmp"), self.path("a.bmp"), "twin.bmp"]:
            with self.subTest(dst=dst):
                run = self.run_tool("a.bmp", dst)
                self.assertRun(run, b"the dst file is the src file " + dst.encode() + b"\n" + report(0, 1))
                self.assertEqual(self.read("a.bmp"), source)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "twin.bmp"])

    def test_output_naming_a_directory_fails_and_leaves_no_temporary(self):
        self.write("a.bmp", make_bmp(2, 2))
        os.mkdir(self.path("out.bmp"))
        self.assertRun(self.run_tool("a.bmp", "out.bmp"), b"fail to write the dst file out.bmp\n" + report(0, 1))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp"])
        self.assertEqual(os.listdir(self.path("out.bmp")), [])

    @unittest.skipIf(not on_windows_build() and os.geteuid() == 0, "root may write any file")
    def test_existing_output_that_may_not_be_written_is_kept(self):
        self.write("a.bmp", make_bmp(2, 2))
        self.write("a_s.bmp", b"keep me")
        os.chmod(self.path("a_s.bmp"), 0o444)
        self.assertRun(self.run_tool("a.bmp"), b"cant create the dst file a_s.bmp\n" + report(0, 1))
        self.assertEqual(self.read("a_s.bmp"), b"keep me")

    def test_derived_output_linked_to_the_source_replaces_only_the_link(self):
        source = make_bmp(3, 3)
        self.write("a.bmp", source)
        os.link(self.path("a.bmp"), self.path("a_s.bmp"))
        self.assertRun(self.run_tool("a.bmp"), report(0, 0))
        self.assertEqual(self.read("a.bmp"), source)
        self.assertEqual(self.read("a_s.bmp"), expected_output(source))

    def test_output_that_cannot_be_created(self):
        self.write("a.bmp", make_bmp(2, 2))
        dst = os.path.join("nowhere", "a.bmp")
        self.assertRun(self.run_tool("a.bmp", dst),
                       b"cant create the dst file " + dst.encode() + b"\n" + report(0, 1))
        self.assertEqual(os.listdir(self.dir), ["a.bmp"])

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_failed_write_leaves_no_partial_output(self):
        self.write("a.bmp", make_bmp(40, 30))
        run = self.run_tool("a.bmp", preexec_fn=limit_file_size(1000))
        self.assertRun(run, b"fail to write the dst file a_s.bmp\n" + report(0, 1))
        self.assertEqual(os.listdir(self.dir), ["a.bmp"])

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_failed_write_keeps_the_previous_output(self):
        self.write("a.bmp", make_bmp(40, 30))
        self.write("a_s.bmp", b"previous")
        for args, text in ((["a.bmp"], b""), ([], b"a.bmp have found\n")):
            with self.subTest(args=args):
                run = self.run_tool(*args, preexec_fn=limit_file_size(1000))
                found = 0 if args else 1
                self.assertRun(run, text + b"fail to write the dst file a_s.bmp\n" + report(found, 1))
                self.assertEqual(self.read("a_s.bmp"), b"previous")
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])

    @posix_only("file modes and the umask are POSIX")
    def test_output_gets_the_mode_of_a_new_file(self):
        self.write("a.bmp", make_bmp(2, 2))
        for mask, mode in [(0o022, 0o644), (0o002, 0o664), (0o077, 0o600)]:
            with self.subTest(umask=oct(mask)):
                self.assertRun(self.run_tool("a.bmp", preexec_fn=lambda m=mask: os.umask(m)), report(0, 0))
                self.assertEqual(stat.S_IMODE(os.stat(self.path("a_s.bmp")).st_mode), mode)


if __name__ == "__main__":
    unittest.main()
