"""The golden check's own parts, on records and programs made here: what a
run is recorded as leaving, how two records differ, and which differences
the list of intended ones names. A fault in any of them would hide a
difference from the check, or invent one."""

import os
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import differences  # noqa: E402
import golden  # noqa: E402
import runs  # noqa: E402
from cases import Case  # noqa: E402
from differences import Difference, Record, compare, parse_intended, sort_out  # noqa: E402


class Folder(unittest.TestCase):
    def setUp(self):
        made = tempfile.TemporaryDirectory(prefix="golden-test-")
        self.addCleanup(made.cleanup)
        self.dir = Path(made.name)


class Comparing(unittest.TestCase):
    def test_each_part_that_differs_is_named_in_order(self):
        base = Record("exit 0", b"same\n", b"a note\n", {"out.h": ("file 0644", b"abc"), "gone": ("removed", b"")})
        self.assertEqual(compare("set/x", base, base), [])
        work = Record("exit 1", b"same\n", b"a nose\n", {"out.h": ("file 0755", b"abd"), "new.raw": ("file 0644", b"")})
        found = compare("set/x", base, work)
        self.assertEqual([d.part for d in found], ["status", "stderr", "file=gone", "file=new.raw", "file=out.h"])
        detail = {d.part: d.detail for d in found}
        self.assertEqual(detail["status"], "base: exit 0, work: exit 1")
        self.assertIn("first difference at byte 4 (base 7 bytes, work 7 bytes)", detail["stderr"])
        self.assertIn("-a note\n+a nose", detail["stderr"])
        self.assertEqual(detail["file=gone"], "only the base build removed it (removed, 0 bytes)")
        self.assertEqual(detail["file=new.raw"], "only the work build left it (file 0644, 0 bytes)")
        self.assertTrue(detail["file=out.h"].startswith("base: file 0644, work: file 0755\nfirst difference at byte 2"))

    def test_a_text_diff_counts_lines_from_the_start_of_the_text(self):
        a = b"".join(b"line %d\n" % i for i in range(5000))
        b = a.replace(b"line 3000\n", b"line 3OOO\n")
        detail = differences.bytes_detail(a, b)
        self.assertEqual(detail[0], "first difference at byte %d (base %d bytes, work %d bytes)" % (
            a.index(b"line 3000") + 6, len(a), len(b)))
        self.assertEqual(detail[3:8], ["@@ -2999,5 +2999,5 @@", " line 2998", " line 2999", "-line 3000",
                                       "+line 3OOO"])

    def test_binary_data_shows_the_offset_and_the_bytes_around_it(self):
        a = bytes(range(40)) + b"\0"
        b = a[:20] + b"\xff" + a[21:] + b"more"
        self.assertEqual(differences.bytes_detail(a, b), [
            "first difference at byte 20 (base 41 bytes, work 45 bytes)",
            "base: " + bytes(range(12, 28)).hex(" "), "work: " + (bytes(range(12, 20)) + b"\xff" +
                                                                  bytes(range(21, 28))).hex(" ")])

    def test_the_first_difference(self):
        for a, b, offset in ((b"abc", b"abc", None), (b"abc", b"abd", 2), (b"ab", b"abc", 2), (b"", b"a", 0),
                             (b"x" * 100000 + b"y", b"x" * 100001, 100000), (b"a" * 7, b"b" * 7, 0)):
            with self.subTest(a=a[:8], b=b[:8]):
                self.assertEqual(differences.first_difference(a, b), offset)


class Intended(unittest.TestCase):
    LIST = ("# head\n\n"
            "c-big/*.png stdout -- issue 31: big values\n"
            "  raw/* file=*.raw -- issue 32: the raw writer\n"
            "*/png-* -- issue 33: PNG\n"
            "usage/* file -- issue 34: usage leaves files\n")

    def test_entries_and_their_lines(self):
        entries = parse_intended(self.LIST)
        self.assertEqual([(e.line, e.case_glob, e.part, e.reason) for e in entries], [
            (3, "c-big/*.png", "stdout", "issue 31: big values"),
            (4, "raw/*", "file=*.raw", "issue 32: the raw writer"),
            (5, "*/png-*", None, "issue 33: PNG"), (6, "usage/*", "file", "issue 34: usage leaves files")])

    def test_lines_that_are_no_entry_are_refused_by_their_line(self):
        for line, problem in (("c/*", "no ' -- REASON'"), ("c/* stdout --", "no ' -- REASON'"),
                              ("c/* stdout -- ", "no ' -- REASON'"),
                              ("c/* stdout stderr -- why", "expected CASE-GLOB [PART] before ' -- '"),
                              (" -- why", "expected CASE-GLOB [PART] before ' -- '"),
                              ("c/* output -- why", "'output' is no part"), ("c/* file= -- why", "'file=' is no part")):
            with self.subTest(line):
                with self.assertRaisesRegex(ValueError, "^list:2: " + problem.replace("[", r"\[").replace("]", r"\]")):
                    parse_intended("# head\n" + line + "\n", "list")

    def test_which_differences_an_entry_names(self):
        stdout, raw_file, h_file, png = parse_intended(self.LIST)
        cases = [
            (stdout, Difference("c-big/png-ct2-8.png", "stdout", ""), True),
            (stdout, Difference("c-big/png-ct2-8.png", "stderr", ""), False),
            (stdout, Difference("c-big/jpeg-grey.jpg", "stdout", ""), False),
            (raw_file, Difference("raw/a/b.png", "file=out.raw", ""), True),
            (raw_file, Difference("raw/x", "file=out.h", ""), False),
            (raw_file, Difference("raw/x", "status", ""), False),
            (h_file, Difference("table-c/png-x.png", "status", ""), True),
            (h_file, Difference("c/jpeg-x.jpg", "status", ""), False),
            (png, Difference("usage/help", "file=o.h", ""), True),
            (png, Difference("usage/help", "stdout", ""), False),
        ]
        for entry, difference, named in cases:
            with self.subTest(entry=str(entry), case=difference.case, part=difference.part):
                self.assertEqual(entry.matches(difference), named)

    def test_sorting_out_keeps_every_difference_and_finds_the_stale_entries(self):
        entries = parse_intended(self.LIST)
        found = [Difference("c-big/a.png", "stdout", ""), Difference("c/a.jpg", "stdout", ""),
                 Difference("c-big/png-b.png", "stdout", ""), Difference("bmp/png-c.png", "status", "")]
        unintended, intended, stale = sort_out(found, entries)
        self.assertEqual(unintended, [found[1]])
        self.assertEqual(intended, {entries[0]: [found[0], found[2]], entries[2]: [found[3]]})
        self.assertEqual(stale, [entries[1], entries[3]])

    def test_only_some_cases_consider_only_the_entries_that_reach_them(self):
        entries = parse_intended(self.LIST)
        chosen = [Case("raw/png-x.png", "bmp565-export", ())]
        self.assertEqual(golden.considered(entries, chosen, ["raw/*"]), [entries[1], entries[2]])
        self.assertEqual(golden.considered(entries, chosen, None), entries)

    def test_a_rebase_keeps_the_head_of_the_list_alone(self):
        with tempfile.TemporaryDirectory(prefix="golden-test-") as folder:
            path = Path(folder) / "intended"
            path.write_text(self.LIST + "# a later comment\n")
            self.assertEqual(golden.leading_comments(path), "# head\n")


class Recording(Folder):
    def corpus(self, files):
        """A corpus folder of {name: bytes}."""
        corpus = self.dir / "corpus"
        corpus.mkdir(exist_ok=True)
        for name, data in files.items():
            (corpus / name).write_bytes(data)
        return corpus

    def lay(self, names):
        """The run folder laid with the corpus files `names`, and what lay_out says it laid."""
        case = Case("set/x", "sh", (), tuple((name, name) for name in names))
        folder = self.dir / "run"
        return folder, runs.lay_out(case, folder, self.dir / "corpus")

    def test_what_a_run_made_changed_or_removed(self):
        files = {"kept.bmp": b"kept", "changed.bmp": b"1234", "removed.bmp": b"x", "touched.bmp": b"same"}
        self.corpus(files)
        folder, laid = self.lay(files)
        # Rewritten in place, same size, within the same clock tick most likely.
        with open(folder / "changed.bmp", "r+b") as f:
            f.write(b"4321")
        os.remove(folder / "removed.bmp")
        (folder / "new").mkdir()
        (folder / "new" / "out.h").write_bytes(b"made")
        os.symlink("kept.bmp", folder / "link")
        os.chmod(folder / "touched.bmp", 0o600)
        self.assertEqual(runs.left_behind(folder, laid), {
            "changed.bmp": ("file 0644", b"4321"), "removed.bmp": ("removed", b""), "new": ("dir 0755", b""),
            "new/out.h": ("file 0644", b"made"), "link": ("symlink", b"kept.bmp"),
            "touched.bmp": ("file 0600", b"same")})

    def test_a_sparse_input_is_laid_sparse_and_known_unchanged_by_its_inode(self):
        """Too large to be hashed: its modification time tells it changed."""
        size = runs.HASHED_INPUT_BYTES + 1
        os.truncate(self.corpus({"vast.png": b"\x89PNG"}) / "vast.png", size)
        folder, laid = self.lay(["vast.png"])
        st = os.stat(folder / "vast.png")
        self.assertEqual(st.st_size, size)
        self.assertLess(st.st_blocks * 512, 1 << 20)
        self.assertEqual(runs.left_behind(folder, laid), {})
        time.sleep(0.01)
        with open(folder / "vast.png", "r+b") as f:
            f.write(b"\x89PNh")
        self.assertEqual(list(runs.left_behind(folder, laid)), ["vast.png"])

    def test_a_run_sees_its_bare_name_and_never_the_build_s_path(self):
        corpus = self.corpus({"in.txt": b"from stdin"})
        script = 'echo "$0"; echo /bin/x >&2; cat > out.txt; kill -9 $$'
        case = Case("set/x", "sh", ("-c", script), stdin="in.txt")
        record = runs.record_run(case, "/bin/sh", self.dir / "run", corpus)
        self.assertEqual(record, Record("signal 9 (SIGKILL)", b"sh\n", b"<build>/x\n",
                                        {"out.txt": ("file 0644", b"from stdin")}))

    def test_a_case_under_two_builds_that_differ(self):
        corpus, runs_folder, kept = self.corpus({}), self.dir / "runs", self.dir / "kept"
        programs = {}
        for build, text in (("base", "a"), ("work", "b")):
            (self.dir / build).mkdir()
            program = self.dir / build / "tool"
            program.write_text("#!/bin/sh\necho %s > out.txt\n" % text)
            program.chmod(0o755)
            programs[build] = {"tool": program}
        case = Case("set/x", "tool", ())
        setup = runs.Setup(corpus, runs_folder, kept, programs)
        case_id, status, found = runs.check_case(case, setup)
        self.assertEqual((case_id, status, [d.part for d in found]), ("set/x", "exit 0", ["file=out.txt"]))
        self.assertEqual((kept / "set/x/base/files/out.txt").read_bytes(), b"a\n")
        self.assertEqual((kept / "set/x/work/files/out.txt").read_bytes(), b"b\n")
        self.assertEqual((kept / "set/x/work/files.txt").read_text(), "file 0644\tout.txt\n")
        self.assertFalse((runs_folder / "set/x").exists())


if __name__ == "__main__":
    unittest.main()
