#!/usr/bin/python3
"""The golden check: the programs of the base commit and of the work tree
(uncommitted changes too) run the same corpus through the same cases, and
every difference in exit status, standard output, standard error or the
files left is listed.

    tests/golden/golden.py [--base COMMIT] [-j N] [--scratch DIR] [--only GLOB]... [--list]
    tests/golden/golden.py --rebase COMMIT

The base commit is in `base` beside this script; the differences that the
work since then intends are listed in `intended` (its head says how).
--rebase COMMIT makes COMMIT the base and empties the list.

Exit status: 0 when every difference is intended, 1 when one is not, 2 on
wrong arguments, a build that fails or a scratch folder in use.
"""

import argparse
import collections
import fcntl
import fnmatch
import functools
import multiprocessing
import os
import shutil
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
SHARED = ROOT.parent / "shared"
BASE_FILE = HERE / "base"
INTENDED_FILE = HERE / "intended"
sys.path.insert(0, str(HERE))

import builds  # noqa: E402
import cases  # noqa: E402
import differences  # noqa: E402
import runs  # noqa: E402

# Differences not intended that are shown with their detail; the others get
# a line each. The report file in the scratch folder has every detail.
SHOWN_IN_FULL = 40
# Intended differences named for each entry, at most.
SHOWN_PER_ENTRY = 5


class Failure(Exception):
    """The check cannot run: a build that fails, a list that cannot be read, a scratch folder in use."""


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="golden.py", description="Compares the programs of a base commit and of the work tree on a fixed corpus.")
    parser.add_argument("--base", metavar="COMMIT", help="the commit to compare with (default: the one in %s)" %
                        BASE_FILE.relative_to(ROOT))
    parser.add_argument("-j", "--jobs", type=int, default=6, help="builds and runs side by side (default 6)")
    parser.add_argument("--scratch", type=Path, default=ROOT / "build-golden",
                        help="the folder of the builds, the corpus and the runs (default build-golden)")
    parser.add_argument("--only", metavar="GLOB", action="append",
                        help="only the cases whose id matches GLOB (may be given more than once)")
    parser.add_argument("--list", action="store_true", help="list the case ids and exit")
    parser.add_argument("--rebase", metavar="COMMIT",
                        help="make COMMIT the base, empty the list of intended differences, and exit")
    args = parser.parse_args(argv)
    if args.jobs < 1:
        parser.error("--jobs takes a number from 1 on")
    if args.rebase and (args.base or args.only or args.list):
        parser.error("--rebase goes alone")
    return args


# ---- the base file and the list of intended differences -----------------------

def leading_comments(path):
    """The comment lines at the head of the file at `path`, up to its first other line."""
    head = []
    for line in path.read_text().splitlines(keepends=True):
        if line.strip() and not line.startswith("#"):
            break
        head.append(line)
    return "".join(head).rstrip("\n") + "\n"


def read_base():
    """The commit named in the base file: its first line that is no comment."""
    for line in BASE_FILE.read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            return line.strip()
    raise Failure("%s names no commit" % BASE_FILE)


def rebase(commit):
    """Writes `commit`'s full hash into the base file and empties the list
    of intended differences, both keeping their heads."""
    full = builds.resolve(ROOT, commit)
    BASE_FILE.write_text(leading_comments(BASE_FILE) + full + "\n")
    INTENDED_FILE.write_text(leading_comments(INTENDED_FILE))
    print("golden: the base is now %s; %s lists no difference" % (full, INTENDED_FILE.relative_to(ROOT)))


def read_intended():
    try:
        return differences.parse_intended(INTENDED_FILE.read_text(), str(INTENDED_FILE.relative_to(ROOT)))
    except ValueError as error:
        raise Failure(str(error))


# ---- the run ---------------------------------------------------------------------

def corpus_module():
    """The corpus's makers, which need Pillow; Failure where it is missing."""
    try:
        import corpus
    except ImportError as error:
        raise Failure("the corpus needs Pillow (Debian's python3-pil): %s" % error)
    return corpus


def lock(scratch):
    """Holds the scratch folder for this run; Failure where another run holds it."""
    scratch.mkdir(parents=True, exist_ok=True)
    handle = open(scratch / "lock", "w")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise Failure("another golden run is using %s" % scratch)
    return handle


def build_both(commit, scratch, jobs):
    """{build: {program: path}} of the base commit and of the work tree; prints what was built."""
    full = builds.resolve(ROOT, commit)
    base, built_now = builds.build_commit(ROOT, full, scratch / "base", jobs)
    work = builds.build_work_tree(ROOT, scratch / "work", jobs)
    print("golden: base %s (%s), work tree %s" % (full[:12], "built now" if built_now else "built before",
                                                  builds.describe_work_tree(ROOT)))
    return {"base": base, "work": work}


def selected(all_cases, globs):
    return [case for case in all_cases if not globs or any(fnmatch.fnmatchcase(case.id, g) for g in globs)]


def considered(entries, chosen, globs):
    """The entries that may name a difference of this run: all of them, or
    with --only those whose glob matches a chosen case."""
    if not globs:
        return entries
    return [e for e in entries if any(fnmatch.fnmatchcase(case.id, e.case_glob) for case in chosen)]


def run_cases(chosen, setup, pool):
    """The Differences of every case, in the order of the cases, and a
    Counter of how the base build's runs ended (which shows a check that
    ran nothing, all its runs failing alike)."""
    found, endings = {}, collections.Counter()
    for case_id, status, case_differences in pool.imap_unordered(
            functools.partial(runs.check_case, setup=setup), chosen, chunksize=4):
        found[case_id] = case_differences
        endings[status] += 1
    return [d for case in chosen for d in found[case.id]], endings


# ---- the report --------------------------------------------------------------------

def indented(text):
    return "".join("    " + line + "\n" for line in text.splitlines())


def report(unintended, intended, stale, source):
    """What is shown of the differences: those not intended (the first
    SHOWN_IN_FULL with their detail), the intended ones by entry, the stale
    entries. `source` names the list's file."""
    lines = []
    for number, d in enumerate(unintended):
        lines.append("DIFFERS   %s  %s\n%s" % (d.case, d.part, indented(d.detail) if number < SHOWN_IN_FULL else ""))
    for entry, found in intended.items():
        shown = ", ".join("%s %s" % (d.case, d.part) for d in found[:SHOWN_PER_ENTRY])
        more = " and %d more" % (len(found) - SHOWN_PER_ENTRY) if len(found) > SHOWN_PER_ENTRY else ""
        lines.append("INTENDED  %s:%d: %s\n    %d difference%s: %s%s\n" % (
            source, entry.line, entry, len(found), "" if len(found) == 1 else "s", shown, more))
    for entry in stale:
        lines.append("STALE     %s:%d: %s\n    names no difference of this run\n" % (source, entry.line, entry))
    return "".join(lines)


def by_set(found):
    """How many of `found` each option set has, and in which parts, largest first."""
    counts = collections.Counter(d.case.split("/")[0] for d in found)
    parts = collections.defaultdict(set)
    for d in found:
        parts[d.case.split("/")[0]].add(d.part)
    return ", ".join("%s %d (%s)" % (name, count, " ".join(sorted(parts[name])))
                     for name, count in sorted(counts.items(), key=lambda item: (-item[1], item[0])))


def full_report(all_differences, intended):
    """Every difference with its detail, each intended one with its entry's reason."""
    reasons = {id(d): entry for entry, found in intended.items() for d in found}
    out = []
    for d in all_differences:
        entry = reasons.get(id(d))
        head = "INTENDED (%s)" % entry.reason if entry else "DIFFERS"
        out.append("%s  %s  %s\n%s" % (head, d.case, d.part, indented(d.detail)))
    return "".join(out)


def summary(found, unintended, intended, stale, scratch):
    count = sum(len(f) for f in intended.values())
    lines = ["golden: %d difference%s: %d not intended, %d intended; %d stale entr%s" % (
        len(found), "" if len(found) == 1 else "s", len(unintended), count, len(stale),
        "y" if len(stale) == 1 else "ies")]
    if unintended:
        lines.append("golden: not intended, by option set: " + by_set(unintended))
    if found:
        lines.append("golden: every difference is in %s, the records of each case in %s" % (
            scratch / "report.txt", scratch / "differences"))
    return "\n".join(lines) + "\n"


def check(args):
    """Runs the check as `args` ask; returns the exit status."""
    entries = read_intended()
    commit = args.base or read_base()
    scratch = args.scratch.resolve()
    with lock(scratch), multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        notes = corpus_module().make(scratch / "corpus", SHARED, pool)
        names = sorted(os.listdir(scratch / "corpus"))
        chosen = selected(cases.all_cases(names), args.only)
        if args.list:
            print("\n".join(case.id for case in chosen))
            return 0
        programs = build_both(commit, scratch, args.jobs)
        for note in notes:
            print("golden: note: " + note)
        for folder in ("runs", "differences"):
            shutil.rmtree(scratch / folder, ignore_errors=True)
        setup = runs.Setup(scratch / "corpus", scratch / "runs", scratch / "differences", programs)
        started = time.monotonic()
        found, endings = run_cases(chosen, setup, pool)
        seconds = time.monotonic() - started
    unintended, intended, stale = differences.sort_out(found, considered(entries, chosen, args.only))
    print("golden: %d cases over a corpus of %d files, %d runs in %.1f s" % (len(chosen), len(names),
                                                                           2 * len(chosen), seconds))
    print("golden: the base build's runs: " + ", ".join("%s %d" % item for item in sorted(endings.items())))
    print(report(unintended, intended, stale, str(INTENDED_FILE.relative_to(ROOT))), end="")
    (scratch / "report.txt").write_text(full_report(found, intended))
    print(summary(found, unintended, intended, stale, scratch), end="")
    return 1 if unintended else 0


def main(argv):
    args = parse_arguments(argv)
    try:
        if args.rebase:
            rebase(args.rebase)
            return 0
        return check(args)
    except (Failure, builds.BuildError, OSError) as error:
        print("golden: %s" % error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
