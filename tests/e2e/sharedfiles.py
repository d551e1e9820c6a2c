"""The real clients and data of ../shared, the folder beside the clone (LVGL,
the bitmap test suite), and the mark of the cases that need them. A marked
case skips, saying why, where its folder is missing; the runner keeps the
marked cases of a suite apart (run_suite.py --part=shared), so that ctest
reports them as a test of their own, e2e_SUITE_shared, skipped beside a
plain clone rather than passed with the suite's other cases."""

import os
import unittest

SHARED = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared"))


def needs_shared(path, what):
    """Marks a test class or method as one that needs `path`, a folder in
    ../shared that holds `what`: it skips where the folder is missing."""
    def mark(test):
        test.needs_shared = True
        return unittest.skipUnless(os.path.isdir(path), "%s is missing: %s not in this clone" % (path, what))(test)
    return mark


def uses_shared(test):
    """Whether a test case is marked, on its method or on its class."""
    method = getattr(test, getattr(test, "_testMethodName", ""), None)
    return bool(getattr(method, "needs_shared", False) or getattr(type(test), "needs_shared", False))
