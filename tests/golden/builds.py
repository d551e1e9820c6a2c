"""The two builds that the golden check compares: one of a commit, checked
out into a git worktree of its own and built once (kept by its commit's
hash), and one of the work tree as it is, built incrementally. Both are
plain Release builds of the programs alone.
"""

import shutil
import subprocess
from pathlib import Path

PROGRAMS = ("bmp565", "bmp565-export", "bmp565-preview")
# The end of a failed step's log that is shown.
LOG_TAIL_LINES = 40


class BuildError(Exception):
    """A step of a build failed; the message says which and shows the end of its log."""


def git(repo, *args):
    """Runs git in `repo`; its standard output, stripped; BuildError with git's words where it fails."""
    completed = subprocess.run(["git", "-C", str(repo)] + list(args), capture_output=True, text=True)
    if completed.returncode != 0:
        raise BuildError("git %s: %s" % (" ".join(args), completed.stderr.strip()))
    return completed.stdout.strip()


def resolve(repo, commit):
    """The full hash of `commit` (any name git takes); BuildError where it names none."""
    completed = subprocess.run(["git", "-C", str(repo), "rev-parse", "--verify", "--quiet", commit + "^{commit}"],
                               capture_output=True, text=True)
    if completed.returncode != 0:
        raise BuildError("'%s' names no commit of %s" % (commit, repo))
    return completed.stdout.strip()


def describe_work_tree(repo):
    """HEAD's short hash, and whether the work tree differs from it (untracked files too)."""
    head = git(repo, "rev-parse", "--short", "HEAD")
    changed = git(repo, "status", "--porcelain")
    return head + (" with uncommitted changes" if changed else "")


def run_logged(command, log, step):
    """Runs `command`, its output appended to `log`; BuildError naming `step` where it fails."""
    with open(log, "a") as out:
        out.write("$ %s\n" % " ".join(str(c) for c in command))
        out.flush()
        status = subprocess.run([str(c) for c in command], stdout=out, stderr=subprocess.STDOUT).returncode
    if status != 0:
        tail = Path(log).read_text(errors="replace").splitlines()[-LOG_TAIL_LINES:]
        raise BuildError("%s failed (log: %s):\n%s" % (step, log, "\n".join(tail)))


def build_programs(source, build, jobs, log):
    """Configures `build` from `source` where it is not configured yet, and builds the programs in it."""
    if not (build / "CMakeCache.txt").exists():
        run_logged(["cmake", "-S", source, "-B", build], log, "configuring %s" % source)
    run_logged(["cmake", "--build", build, "-j%d" % jobs, "--target"] + list(PROGRAMS), log,
               "building %s" % source)


def programs_in(build):
    return {name: build / name for name in PROGRAMS}


def build_commit(repo, commit, folder, jobs):
    """The programs of `commit` (a full hash), built in folder/HASH/build;
    returns ({name: path}, whether it was built now). A build that finished
    is kept and taken again; one that did not is started afresh from a new
    worktree, which is removed once the programs are built."""
    home = folder / commit
    done = home / "built"
    build = home / "build"
    if done.exists() and all(path.exists() for path in programs_in(build).values()):
        return programs_in(build), False
    shutil.rmtree(home, ignore_errors=True)
    home.mkdir(parents=True)
    source = home / "source"
    git(repo, "worktree", "add", "--detach", "--quiet", str(source), commit)
    try:
        build_programs(source, build, jobs, home / "build.log")
    finally:
        git(repo, "worktree", "remove", "--force", str(source))
    done.write_text(commit + "\n")
    return programs_in(build), True


def build_work_tree(repo, build, jobs):
    """The programs of the work tree as it is, uncommitted changes too, built incrementally in `build`."""
    build.mkdir(parents=True, exist_ok=True)
    log = build / "golden-build.log"
    log.write_text("")
    build_programs(repo, build, jobs, log)
    return programs_in(build)
