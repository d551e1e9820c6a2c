"""Runs one case under each build in turn, in the same fresh folder, and
records what each run left: status, standard output and error, and every
file it made, changed or removed.

Both builds run the case at the same path, under the same program name
(argv[0] is the bare name; only the executable differs) and in the same
environment, so that nothing but the programs' own behaviour can differ.
"""

import hashlib
import os
import shutil
import signal
import stat
import subprocess
from dataclasses import dataclass
from pathlib import Path

from differences import Record, compare

TIMEOUT_SECONDS = 60
# Inputs larger than this (the sparse one) are taken as unchanged where
# their inode, size, mode and modification time are.
HASHED_INPUT_BYTES = 64 << 20
COPY_CHUNK = 1 << 20


@dataclass(frozen=True)
class Setup:
    """Where a case runs: `corpus`, the folder of sources; `runs`, under
    which each case gets its folder; `kept`, under which the records of a
    case that differs are written; `programs`, {build: {program name: path}}."""
    corpus: Path
    runs: Path
    kept: Path
    programs: dict


# ---- laying out a case's folder ----------------------------------------------

def copy_sparse(source, target):
    """Copies the file `source` to `target` with its holes left holes, so
    that a sparse file of a gigabyte costs nothing."""
    with open(source, "rb") as src, open(target, "wb") as dst:
        size = os.fstat(src.fileno()).st_size
        at = 0
        while at < size:
            try:
                data = os.lseek(src.fileno(), at, os.SEEK_DATA)
            except OSError:  # only a hole is left
                break
            hole = os.lseek(src.fileno(), data, os.SEEK_HOLE)
            src.seek(data)
            dst.seek(data)
            while data < hole:
                chunk = src.read(min(COPY_CHUNK, hole - data))
                dst.write(chunk)
                data += len(chunk)
            at = hole
        dst.truncate(size)


def signature(path):
    """What tells a laid input unchanged: its inode, size and mode, and its
    bytes' digest or, for one too large to hash, its modification time."""
    st = os.lstat(path)
    digest = None
    if stat.S_ISREG(st.st_mode) and st.st_size <= HASHED_INPUT_BYTES:
        digest = hashlib.sha256(Path(path).read_bytes()).digest()
    return st.st_ino, st.st_size, st.st_mode, st.st_mtime_ns if digest is None else None, digest


def lay_out(case, folder, corpus):
    """Makes `folder` afresh with the case's inputs; returns {path: signature} of each input, and
    {folder: None} of each folder made for them."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    laid = {}
    for path, name in case.inputs:
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        copy_sparse(corpus / name, target)
        for parent in Path(path).parents:
            if str(parent) != ".":
                laid[str(parent)] = None
        laid[path] = signature(target)
    return laid


# ---- running and recording ------------------------------------------------------

def status_text(returncode):
    if returncode >= 0:
        return "exit %d" % returncode
    return "signal %d (%s)" % (-returncode, signal.Signals(-returncode).name)


def run_program(case, executable, folder, corpus):
    """Runs the case's program as `executable`; returns (status, stdout, stderr)."""
    stdin = open(corpus / case.stdin, "rb") if case.stdin else subprocess.DEVNULL
    environment = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "TMPDIR": str(folder)}
    try:
        completed = subprocess.run((case.program,) + case.args, executable=executable, cwd=folder, stdin=stdin,
                                   capture_output=True, env=environment, timeout=TIMEOUT_SECONDS)
        return status_text(completed.returncode), completed.stdout, completed.stderr
    except subprocess.TimeoutExpired as expired:
        return "timeout after %d s" % TIMEOUT_SECONDS, expired.stdout or b"", expired.stderr or b""
    finally:
        if case.stdin:
            stdin.close()


def entry_of(path):
    """(kind, bytes) of what is at `path`, as a Record holds it."""
    st = os.lstat(path)
    mode = "%04o" % stat.S_IMODE(st.st_mode)
    if stat.S_ISREG(st.st_mode):
        return "file " + mode, Path(path).read_bytes()
    if stat.S_ISDIR(st.st_mode):
        return "dir " + mode, b""
    if stat.S_ISLNK(st.st_mode):
        return "symlink", os.fsencode(os.readlink(path))
    return ("fifo" if stat.S_ISFIFO(st.st_mode) else "other"), b""


def left_behind(folder, laid):
    """{path: (kind, bytes)} of what the run made or changed in `folder`,
    and ("removed", b"") for each input that it took away."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            if relative in laid and (laid[relative] is None or signature(path) == laid[relative]):
                continue
            found[relative] = entry_of(path)
    for relative in laid:
        if not os.path.lexists(folder / relative):
            found[relative] = ("removed", b"")
    return found


def without_build_paths(text, executable):
    """`text` with the build's folder put as <build>, should a program print its own path."""
    return text.replace(os.fsencode(Path(executable).parent), b"<build>")


def record_run(case, executable, folder, corpus):
    """The Record of one run of `case` in a fresh `folder`."""
    laid = lay_out(case, folder, corpus)
    status, stdout, stderr = run_program(case, executable, folder, corpus)
    files = left_behind(folder, laid)
    return Record(status, without_build_paths(stdout, executable), without_build_paths(stderr, executable), files)


def keep_records(folder, records):
    """Writes each build's record under folder/BUILD: status, stdout,
    stderr, and files/ with what the run left (files.txt lists the kinds)."""
    shutil.rmtree(folder, ignore_errors=True)
    for build, record in records.items():
        out = folder / build
        (out / "files").mkdir(parents=True)
        (out / "status").write_text(record.status + "\n")
        (out / "stdout").write_bytes(record.stdout)
        (out / "stderr").write_bytes(record.stderr)
        listing = []
        for path, (kind, data) in sorted(record.files.items()):
            listing.append("%s\t%s\n" % (kind, path))
            if kind.startswith("file "):
                (out / "files" / path).parent.mkdir(parents=True, exist_ok=True)
                (out / "files" / path).write_bytes(data)
        (out / "files.txt").write_text("".join(listing))


def check_case(case, setup):
    """Runs `case` under the base build, then the work tree's, at one path;
    returns (case id, the base run's status, Differences). The records of
    a case that differs are kept under setup.kept."""
    folder = setup.runs / case.id
    records = {build: record_run(case, setup.programs[build][case.program], folder, setup.corpus)
               for build in ("base", "work")}
    shutil.rmtree(folder, ignore_errors=True)
    found = compare(case.id, records["base"], records["work"])
    if found:
        keep_records(setup.kept / case.id, records)
    return case.id, records["base"].status, found
