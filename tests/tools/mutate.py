#!/usr/bin/env python3
"""Mutation run: how many one-line faults in the named sources the named tests catch.

A developer's tool, not a test: ctest never runs it. It lives beside the suite's other tools because what
it measures is the suite itself (which faults get through), not the speed of the programs, which is what
bench/ holds.

    tests/tools/mutate.py --build build --results run.jsonl \\
        --test 'build/tests/bmp565_unit' --test 'ctest --test-dir build -j6 -R "^e2e_pictures$"' \\
        decode/png.cpp decode/jpeg.cpp

Each mutant is one line of one file changed: a relational operator swapped (< and <=, > and >=, == and !=),
&& and || swapped, a "+ 1" or "- 1" dropped, an integer constant moved by one, a "return true/false"
flipped, or a lone call or assignment deleted; in CMake files an if() or elseif() condition negated, a
message(FATAL_ERROR turned into message(STATUS, a one-line list() or string() dropped. For each mutant the
file is written, the build folder rebuilt (cmake --build, -j6), and the test commands run in the order
given, stopping at the first that fails. The original bytes are written back after each mutant, on an
exception and on SIGINT, SIGTERM or SIGHUP, before the run ends.

Outcomes: killed (a test command failed), timeout (a command ran past --timeout; counted as killed, since
the fault was noticed), survived, build (the mutant does not compile; counted nowhere). A "+ 1" is not added
where none is: swapping < and <= is that fault at a bound, and a literal bound moves by one as a constant.

--sample N takes N mutants at random with a fixed --seed, spread over the files in proportion to the square
root of their mutants (at least one each), so that a file of code tables does not take the whole sample;
--not-in RESULTS leaves out what a run already made (a second sample); --only ID... runs the named mutants
(FILE:LINE:N, N its place among the file's mutants, as --list and the results file give them);
--survivors-of RESULTS runs again those that survived a run, once tests are added.
"""

import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

# Operators are matched with the spaces the code's format puts around binary operators, so that template
# brackets, shifts, "->" and include lines are never taken.
SWAPS = [(" <= ", " < "), (" < ", " <= "), (" >= ", " > "), (" > ", " >= "), (" == ", " != "), (" != ", " == "),
         (" && ", " || "), (" || ", " && ")]
INTEGER = re.compile(r"(?<![\w.'\"])(\d+)(?![\w.'\"])")
LONE_CALL = re.compile(r"^\s*[A-Za-z_][\w:.\->\[\]]*\s*\(.*\)\s*;\s*$")
ASSIGNMENT = re.compile(r"^\s*[A-Za-z_][\w.\->\[\]]*\s*(=|\+=|-=|\|=|&=|<<=|>>=|\*=)\s*[^=].*;\s*$")
NOT_STATEMENTS = ("return", "throw", "case", "default", "if", "for", "while", "switch", "else", "delete", "using",
                  "static_assert", "#")


def code_part(line):
    """The line without its comment and with string and character literals blanked, same length."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("__")
                i += 2
                continue
            out.append(c if c == quote else "_")
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def balanced(text):
    return text.count("(") == text.count(")")


def cpp_mutants(lines):
    in_block_comment = False
    previous_end = ";"
    for n, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        code = code_part(line)
        body = code.strip()
        if not body or body.startswith("#"):
            continue
        for old, new in SWAPS:
            start = 0
            while (i := code.find(old, start)) >= 0:
                yield n, "swap %s->%s" % (old.strip(), new.strip()), line[:i] + new + line[i + len(old):]
                start = i + len(old)
        for sign in (" + 1", " - 1"):
            start = 0
            while (i := code.find(sign, start)) >= 0:
                after = i + len(sign)
                if after >= len(code) or not (code[after].isalnum() or code[after] in "._'"):
                    yield n, "drop%s" % sign, line[:i] + line[after:]
                start = after
        for m in INTEGER.finditer(code):
            if code[:m.start()].rstrip().endswith(("[", "<")) and "std::array" in code:
                continue
            value = int(m.group(1))
            for moved in (value + 1, value - 1):
                if moved >= 0:
                    yield n, "const %d->%d" % (value, moved), line[:m.start()] + str(moved) + line[m.end():]
        for old, new in (("return false;", "return true;"), ("return true;", "return false;")):
            i = code.find(old)
            if i >= 0:
                yield n, "flip %s" % old, line[:i] + new + line[i + len(old):]
        first_word = re.match(r"\s*([#\w]+)", body)
        if (previous_end in (";", "{", "}", ")") and balanced(body) and body.endswith(";")
                and not (first_word and first_word.group(1) in NOT_STATEMENTS)
                and (LONE_CALL.match(code) or ASSIGNMENT.match(code))):
            indent = line[:len(line) - len(line.lstrip())]
            yield n, "delete statement", indent + ";\n"
        if body:
            previous_end = body[-1]


def cmake_mutants(lines):
    for n, line in enumerate(lines):
        code = line.split("#", 1)[0] if '"' not in line.split("#", 1)[0] else line
        body = code.strip()
        m = re.match(r"(\s*)(if|elseif)\((.*)\)\s*$", code.rstrip("\n"))
        if m and balanced(m.group(3)):
            yield n, "negate %s" % m.group(2), "%s%s(NOT (%s))\n" % (m.group(1), m.group(2), m.group(3))
        if "message(FATAL_ERROR" in code:
            yield n, "fatal->status", line.replace("message(FATAL_ERROR", "message(STATUS", 1)
        if re.match(r"(list|string)\(", body) and balanced(body) and body.endswith(")"):
            yield n, "drop %s" % body.split("(")[0], "\n"


def mutants_of(path):
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    make = cmake_mutants if path.endswith(".cmake") or os.path.basename(path) == "CMakeLists.txt" else cpp_mutants
    found = []
    for n, kind, new_line in make(lines):
        if not new_line.endswith("\n"):
            new_line += "\n"
        if new_line == lines[n]:
            continue
        found.append({"id": "%s:%d:%d" % (path, n + 1, len(found)), "file": path,
                      "line": n + 1, "kind": kind, "original": lines[n].rstrip("\n"),
                      "mutant": new_line.rstrip("\n")})
    return found


class Restorer:
    """Holds the original bytes of the file being mutated and writes them back on every way out."""

    def __init__(self):
        self.path, self.original = None, None
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, self.on_signal)

    def mutate(self, path, line, text):
        with open(path, "rb") as f:
            self.original = f.read()
        self.path = path
        lines = self.original.decode("utf-8").splitlines(keepends=True)
        lines[line - 1] = text + "\n"
        with open(path, "wb") as f:
            f.write("".join(lines).encode("utf-8"))

    def restore(self):
        if self.path is not None:
            with open(self.path, "wb") as f:
                f.write(self.original)
            self.path, self.original = None, None

    def on_signal(self, signum, _frame):
        if RUNNING:
            os.killpg(RUNNING[0], signal.SIGKILL)
        self.restore()
        sys.stderr.write("mutate.py: stopped by signal %d; the file is restored\n" % signum)
        os._exit(128 + signum)


RUNNING = []  # the process group of the command that runs, ended with the run on a signal


def run(command, timeout, log):
    """0 for a pass, 1 for a failure, 2 for a timeout; the command's process group is ended on a timeout."""
    proc = subprocess.Popen(command, shell=True, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    RUNNING[:] = [proc.pid]
    try:
        return 0 if proc.wait(timeout=timeout) == 0 else 1
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return 2
    finally:
        RUNNING.clear()


def choose(all_mutants, sample, seed):
    rng = random.Random(seed)
    by_file = {}
    for m in all_mutants:
        by_file.setdefault(m["file"], []).append(m)
    if sample is None or sample >= len(all_mutants):
        return all_mutants
    chosen = []
    total = sum(len(ms) ** 0.5 for ms in by_file.values())
    for path, ms in by_file.items():
        share = max(1, round(sample * len(ms) ** 0.5 / total))
        chosen += rng.sample(ms, min(share, len(ms)))
    return chosen


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("files", nargs="+")
    p.add_argument("--build", default="build", help="the build folder, rebuilt for each mutant")
    p.add_argument("--test", action="append", default=[], help="a test command (shell); in order, first failure kills")
    p.add_argument("--timeout", type=float, default=300, help="seconds for one test command")
    p.add_argument("--sample", type=int, help="this many mutants, stratified over the files")
    p.add_argument("--seed", type=int, default=32)
    p.add_argument("--only", nargs="*", help="run exactly these mutant ids")
    p.add_argument("--survivors-of", metavar="RESULTS", help="run again the mutants that survived in a results file")
    p.add_argument("--not-in", metavar="RESULTS", action="append", default=[],
                   help="leave out the mutants that a results file holds (a second sample)")
    p.add_argument("--list", action="store_true", help="list the mutants and stop")
    p.add_argument("--results", default="mutants.jsonl", help="one JSON line per mutant run (appended)")
    p.add_argument("--log", default=os.devnull, help="where the builds' and tests' output goes")
    args = p.parse_args()

    all_mutants = [m for path in args.files for m in mutants_of(path)]
    done = set()
    for results in args.not_in:
        with open(results) as f:
            done |= {(r["file"], r["line"], r["mutant"]) for r in map(json.loads, f)}
    all_mutants = [m for m in all_mutants if (m["file"], m["line"], m["mutant"]) not in done]
    if args.only:
        wanted = set(args.only)
        chosen = [m for m in all_mutants if m["id"] in wanted]
        missing = wanted - {m["id"] for m in chosen}
        if missing:
            sys.exit("mutate.py: no such mutant: %s" % ", ".join(sorted(missing)))
    elif args.survivors_of:
        with open(args.survivors_of) as f:
            runs = [json.loads(line) for line in f]
        wanted = {(r["file"], r["line"], r["mutant"]) for r in runs if r["outcome"] == "survived"}
        chosen = [m for m in all_mutants if (m["file"], m["line"], m["mutant"]) in wanted]
        if len(chosen) != len(wanted):
            sys.exit("mutate.py: %d survivors of %s are no longer mutants of these files"
                     % (len(wanted) - len(chosen), args.survivors_of))
    else:
        chosen = choose(all_mutants, args.sample, args.seed)
    if args.list:
        for m in chosen:
            print("%s\t%s" % (m["id"], m["mutant"].strip()))
        return
    if not args.test:
        sys.exit("mutate.py: no --test command")

    restorer = Restorer()
    counts = {}
    with open(args.log, "a") as log, open(args.results, "a") as results:
        print("%d mutants of %d in %d files" % (len(chosen), len(all_mutants), len(args.files)), flush=True)
        try:
            for k, m in enumerate(chosen, 1):
                started = time.time()
                restorer.mutate(m["file"], m["line"], m["mutant"])
                try:
                    built = run("cmake --build %s -j6" % args.build, 900, log) == 0
                    outcome = "build"
                    if built:
                        outcome = "survived"
                        for command in args.test:
                            status = run(command, args.timeout, log)
                            if status:
                                outcome = "killed" if status == 1 else "timeout"
                                break
                finally:
                    restorer.restore()
                counts[outcome] = counts.get(outcome, 0) + 1
                record = dict(m, outcome=outcome, seconds=round(time.time() - started, 1))
                results.write(json.dumps(record) + "\n")
                results.flush()
                print("[%d/%d] %-8s %s  %s" % (k, len(chosen), outcome, m["id"], m["mutant"].strip()), flush=True)
        finally:
            restorer.restore()
            # The tree is the original again; bring the build back to it.
            run("cmake --build %s -j6" % args.build, 900, log)
    print(json.dumps(counts))


if __name__ == "__main__":
    main()
