"""Runs one end-to-end suite for ctest: unittest's own command line, and exit
status 77 (ctest's SKIP_RETURN_CODE) when nothing of the suite ran but skips,
so that a suite that cannot run here (the Windows suite on Linux, the terminal
suite on Windows, a suite without ImageMagick) is reported skipped, not passed.

    run_suite.py SUITE.py [--part=own|shared] [unittest options] [suite options]

With --part, only the suite's cases that need ../shared (marked with
sharedfiles.needs_shared) run, or only the others: ctest runs the two parts
of such a suite as two tests, so that the part that needs ../shared shows as
skipped beside a plain clone, whatever the other part does.
"""

import importlib.util
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sharedfiles import uses_shared  # noqa: E402

ALL_SKIPPED = 77
PARTS = ("own", "shared")


class CountingResult(unittest.TextTestResult):
    """Counts what passed: whole tests and the subtests of the others, so that
    a test with one skipped subtest and others that passed counts as run."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.passed += 1


class CountingRunner(unittest.TextTestRunner):
    resultclass = CountingResult


class PartLoader(unittest.TestLoader):
    """Loads the cases of one part: those that need ../shared, or the others."""

    def __init__(self, part):
        super().__init__()
        self.part = part

    def loadTestsFromModule(self, module, *args, **kwargs):
        return self.kept(super().loadTestsFromModule(module, *args, **kwargs))

    def loadTestsFromNames(self, names, module=None):
        return self.kept(super().loadTestsFromNames(names, module))

    def kept(self, suite):
        part = unittest.TestSuite()
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                part.addTest(self.kept(test))
            elif uses_shared(test) == (self.part == "shared"):
                part.addTest(test)
        return part


def take_part(argv):
    """The --part=PART option, taken off `argv`; None where it is not given."""
    for at, argument in enumerate(argv):
        if argument.startswith("--part="):
            part = argument[len("--part="):]
            if part not in PARTS:
                sys.exit("--part takes %s, not '%s'" % (" or ".join(PARTS), part))
            del argv[at]
            return part
    return None


def load_suite(path):
    """Imports the suite under its own name, so that its __main__ block stays out."""
    name = os.path.splitext(os.path.basename(path))[0]
    located = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(located)
    sys.modules[name] = module
    located.loader.exec_module(module)
    return module


def exit_status(result):
    if not result.wasSuccessful():
        return 1
    return ALL_SKIPPED if result.skipped and result.passed == 0 else 0


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: %s SUITE.py [unittest options] [suite options]" % sys.argv[0])
    suite = os.path.abspath(sys.argv[1])
    part = take_part(sys.argv)
    # The suite takes its own options off sys.argv as it loads; unittest gets the rest.
    sys.argv = [suite] + sys.argv[2:]
    sys.path.insert(0, os.path.dirname(suite))
    loader = PartLoader(part) if part else unittest.defaultTestLoader
    program = unittest.main(module=load_suite(suite), testRunner=CountingRunner, testLoader=loader, exit=False)
    status = exit_status(program.result)
    if status == ALL_SKIPPED:
        print("every test of %s%s was skipped" % (os.path.basename(suite), " (part %s)" % part if part else ""))
    sys.exit(status)


if __name__ == "__main__":
    main()
