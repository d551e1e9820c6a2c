"""The runner of the end-to-end suites, run_suite.py, as ctest meets it: its
exit status for a suite that passed, failed or only skipped (77, ctest's
SKIP_RETURN_CODE), and the two parts of a suite whose cases need ../shared,
each run on its own, so that the part that needs ../shared shows as skipped
beside a plain clone whatever the other part does.

    test_runner.py [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_SUITE = os.path.join(HERE, "run_suite.py")
SKIPPED = 77

# A suite of one case of its own and one that needs a folder of ../shared;
# FAIL makes the first fail.
SUITE = '''import os
import unittest
from sharedfiles import needs_shared


class Own(unittest.TestCase):
    def test_own(self):
        self.assertNotIn("FAIL", os.environ)


@needs_shared(%r, "the data is")
class Shared(unittest.TestCase):
    def test_with_the_folder(self):
        self.assertTrue(os.path.isdir(%r))
'''

ONLY_SKIPS = '''import unittest


class Skipping(unittest.TestCase):
    def test_skips(self):
        self.skipTest("not here")
'''


class Runner(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bmp565-runner-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.folder = os.path.join(self.dir, "shared", "data")
        with open(os.path.join(self.dir, "test_parts.py"), "w") as f:
            f.write(SUITE % (self.folder, self.folder))
        with open(os.path.join(self.dir, "test_skips.py"), "w") as f:
            f.write(ONLY_SKIPS)

    def run_suite(self, suite, *args, fail=False):
        env = dict(os.environ)
        env.pop("FAIL", None)
        if fail:
            env["FAIL"] = "1"
        done = subprocess.run([sys.executable, RUN_SUITE, os.path.join(self.dir, suite)] + list(args),
                              capture_output=True, text=True, env=env, timeout=60)
        return done.returncode, done.stdout + done.stderr

    def test_the_part_that_needs_shared_is_skipped_without_it(self):
        # (arguments, exit status, a line of the report)
        cases = [((), 0, "OK (skipped=1)"), (("--part=own",), 0, "Ran 1 test"),
                 (("--part=shared",), SKIPPED, "every test of test_parts.py (part shared) was skipped"),
                 (("-v", "--part=shared"), SKIPPED, "skipped '%s is missing: the data is not in this clone'"
                  % self.folder)]
        for args, status, said in cases:
            with self.subTest(args=args):
                got, report = self.run_suite("test_parts.py", *args)
                self.assertEqual(got, status, report)
                self.assertIn(said, report)

    def test_each_part_runs_its_own_cases(self):
        os.makedirs(self.folder)
        for args, ran in [((), 2), (("--part=own",), 1), (("--part=shared",), 1)]:
            with self.subTest(args=args):
                status, report = self.run_suite("test_parts.py", *args)
                self.assertEqual(status, 0, report)
                self.assertIn("Ran %d test" % ran, report)
                self.assertNotIn("skipped", report)

    def test_a_failure_fails_its_part_alone(self):
        for args, status in [((), 1), (("--part=own",), 1), (("--part=shared",), SKIPPED)]:
            with self.subTest(args=args):
                self.assertEqual(self.run_suite("test_parts.py", *args, fail=True)[0], status)

    def test_a_suite_that_only_skipped_is_reported_skipped(self):
        status, report = self.run_suite("test_skips.py")
        self.assertEqual(status, SKIPPED, report)
        self.assertIn("every test of test_skips.py was skipped", report)

    def test_an_unknown_part_is_refused(self):
        status, report = self.run_suite("test_parts.py", "--part=mine")
        self.assertNotIn(status, (0, SKIPPED))
        self.assertIn("--part takes own or shared, not 'mine'", report)


if __name__ == "__main__":
    unittest.main()
