"""What one case left under each build, how two such records differ, and
the list of differences that a change intends.

A record is what a run leaves a user: its status, its standard output and
error, and every file of its folder that it made, changed or removed. Two
records are compared part by part; each part that differs is one
Difference, named "status", "stdout", "stderr" or "file=NAME".

The list of intended differences has one entry a line:

    CASE-GLOB [PART] -- REASON

CASE-GLOB is a shell pattern over case ids (`*` also crosses `/`); PART, if
given, is status, stdout, stderr, file (any file) or file=NAME-GLOB; the
reason says which change intends it. Blank lines and lines starting with #
are comments.
"""

import difflib
import fnmatch
from dataclasses import dataclass, field

# Lines of context around a difference in a text, and lines shown at most.
CONTEXT_LINES = 2
SHOWN_LINES = 16
# Bytes shown either side of the first difference in binary data.
SHOWN_BYTES = 8
# Lines of each text around the first difference that the unified diff looks at,
# so that a diff of two large outputs stays quick.
WINDOW_LINES = 200

PARTS = ("status", "stdout", "stderr")


@dataclass(frozen=True)
class Record:
    """What one run left: `status` as words ("exit 0", "signal 11",
    "timeout after 60 s"), the two streams, and `files`, each file of the
    run's folder that the run made, changed or removed, by its path
    relative to the folder, as (kind, bytes): kind is "file 0644",
    "dir 0755", "symlink" (bytes: the target), "fifo", "other" or "removed"."""
    status: str
    stdout: bytes
    stderr: bytes
    files: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Difference:
    """One part of one case that differs between the builds; `detail` says how, in lines of text."""
    case: str
    part: str
    detail: str


@dataclass(frozen=True)
class Intended:
    """One entry of the list of intended differences; `line` is its line in the file."""
    line: int
    case_glob: str
    part: str
    reason: str

    def matches(self, difference):
        """Whether this entry names `difference`: its case id matches the
        glob and its part is the entry's part (all parts where none is given)."""
        if not fnmatch.fnmatchcase(difference.case, self.case_glob):
            return False
        if self.part is None or self.part == difference.part:
            return True
        if not difference.part.startswith("file="):
            return False
        if self.part == "file":
            return True
        return self.part.startswith("file=") and fnmatch.fnmatchcase(difference.part[5:], self.part[5:])

    def __str__(self):
        return "%s%s -- %s" % (self.case_glob, " " + self.part if self.part else "", self.reason)


# ---- comparing two records --------------------------------------------------

def first_difference(a, b):
    """The offset of the first byte at which `a` and `b` differ (the shorter
    one's length where one starts the other); None where they are equal."""
    if a == b:
        return None
    a, b = memoryview(a), memoryview(b)
    low, high = 0, min(len(a), len(b))
    if a[:high] == b[:high]:
        return high
    # The first half that differs, halved until one byte is left.
    while high - low > 1:
        middle = (low + high) // 2
        if a[low:middle] != b[low:middle]:
            high = middle
        else:
            low = middle
    return low


def looks_like_text(data):
    """Text is shown as lines: no NUL byte in its first 8 KiB."""
    return b"\0" not in data[:8192]


def text_diff(a, b, offset):
    """A short unified diff of the lines around the first difference, at `offset`."""
    start = max(0, a.count(b"\n", 0, offset) - CONTEXT_LINES)
    a_lines = a.decode("utf-8", "backslashreplace").splitlines()[start:start + WINDOW_LINES]
    b_lines = b.decode("utf-8", "backslashreplace").splitlines()[start:start + WINDOW_LINES]
    lines = list(difflib.unified_diff(a_lines, b_lines, "base", "work", n=CONTEXT_LINES, lineterm=""))
    # The hunk headers count from the window's start.
    lines = [shift_hunk(line, start) if line.startswith("@@") else line for line in lines]
    if len(lines) > SHOWN_LINES:
        lines = lines[:SHOWN_LINES] + ["... (%d more lines of diff)" % (len(lines) - SHOWN_LINES)]
    return lines


def shift_hunk(header, start):
    """A hunk header "@@ -A,B +C,D @@" with its line numbers moved on by `start`."""
    def moved(field):
        sign, rest = field[0], field[1:]
        first, _, count = rest.partition(",")
        return sign + str(int(first) + start) + ("," + count if count else "")
    at, old, new, *rest = header.split(" ")
    return " ".join([at, moved(old), moved(new)] + rest)


def bytes_detail(a, b):
    """How two byte strings differ: the first differing offset and the sizes,
    then a unified diff for text or the bytes around the offset in hex."""
    offset = first_difference(a, b)
    lines = ["first difference at byte %d (base %d bytes, work %d bytes)" % (offset, len(a), len(b))]
    if looks_like_text(a) and looks_like_text(b):
        return lines + text_diff(a, b, offset)
    around = slice(max(0, offset - SHOWN_BYTES), offset + SHOWN_BYTES)
    return lines + ["base: %s" % a[around].hex(" "), "work: %s" % b[around].hex(" ")]


def file_detail(a, b):
    """How one file differs between the records; a or b is (kind, bytes) or None where the record has no entry."""
    if a is None or b is None:
        kind, data = a or b
        return ["only the %s build %s it (%s, %d bytes)" % ("base" if b is None else "work",
                                                            "removed" if kind == "removed" else "left", kind,
                                                            len(data))]
    if a[0] != b[0]:
        return ["base: %s, work: %s" % (a[0], b[0])] + (bytes_detail(a[1], b[1]) if a[1] != b[1] else [])
    return bytes_detail(a[1], b[1])


def compare(case, base, work):
    """The Differences of `work` from `base`, two Records of `case`, in a
    fixed order: status, stdout, stderr, then the files by name."""
    found = []
    if base.status != work.status:
        found.append(Difference(case, "status", "base: %s, work: %s" % (base.status, work.status)))
    for part in ("stdout", "stderr"):
        a, b = getattr(base, part), getattr(work, part)
        if a != b:
            found.append(Difference(case, part, "\n".join(bytes_detail(a, b))))
    for name in sorted(set(base.files) | set(work.files)):
        a, b = base.files.get(name), work.files.get(name)
        if a != b:
            found.append(Difference(case, "file=" + name, "\n".join(file_detail(a, b))))
    return found


# ---- the list of intended differences ----------------------------------------

def parse_intended(text, source="intended"):
    """The entries of a list of intended differences; ValueError, naming
    `source` and the line, for a line that is not one."""
    entries = []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        head, separator, reason = line.rstrip().partition(" -- ")
        fields = head.split()
        problem = None
        if not separator or not reason.strip():
            problem = "no ' -- REASON'"
        elif not 1 <= len(fields) <= 2:
            problem = "expected CASE-GLOB [PART] before ' -- '"
        elif len(fields) == 2 and not valid_part(fields[1]):
            problem = "'%s' is no part: status, stdout, stderr, file or file=NAME-GLOB" % fields[1]
        if problem:
            raise ValueError("%s:%d: %s" % (source, number, problem))
        entries.append(Intended(number, fields[0], fields[1] if len(fields) == 2 else None, reason.strip()))
    return entries


def valid_part(part):
    return part in PARTS or part == "file" or (part.startswith("file=") and len(part) > 5)


def sort_out(differences, entries):
    """Splits `differences` into those no entry names and those one does;
    returns (unintended, {entry: [differences]}, stale entries). An entry
    that names no difference is stale. A difference that several entries
    name goes to the first of them."""
    unintended, intended = [], {entry: [] for entry in entries}
    for difference in differences:
        entry = next((e for e in entries if e.matches(difference)), None)
        if entry is None:
            unintended.append(difference)
        else:
            intended[entry].append(difference)
    stale = [entry for entry in entries if not intended[entry]]
    return unintended, {e: found for e, found in intended.items() if found}, stale
