"""Checks the Windows zip against its README.txt: the README lists what the
zip holds (a name ending in a backslash stands for a folder and all in it),
every name listed is in the zip and every file of the zip is listed; the
README, for Notepad and the console, has CRLF line ends only; and the
folders of sources (device/, examples/) hold the files that the build
installs, SHIPPED's list, and nothing else.

    check_zip.py ZIP SHIPPED
"""

import sys
import zipfile

# The README's list: its lines "    NAME   what it is", after this line and
# up to the next line that is not indented.
LIST_START = "The zip holds"


def listed_names(readme):
    """The names that the README's list gives, with "/" between folders as in the zip."""
    lines = readme.splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith(LIST_START)]
    if len(starts) != 1:
        sys.exit("check_zip: README.txt has %d lines starting %r, not one" % (len(starts), LIST_START))
    names = []
    for line in lines[starts[0] + 1:]:
        if line and not line.startswith(" "):
            break
        if line.startswith("    ") and not line.startswith("     "):
            names.append(line.split()[0].replace("\\", "/"))
    return names


def covers(name, path):
    return path.startswith(name) if name.endswith("/") else path == name


def mismatches(names, paths):
    """What the list names and the zip lacks, and what the zip holds and the list lacks."""
    missing = [name for name in names if not any(covers(name, path) for path in paths)]
    unlisted = [path for path in paths if not any(covers(name, path) for name in names)]
    return missing, unlisted


def source_problems(shipped, paths):
    """The files of the source folders that the list and the zip do not share."""
    folders = {name.split("/")[0] + "/" for name in shipped}
    held = {path for path in paths if any(path.startswith(folder) for folder in folders)}
    return ["in the zip, not installed by the build: " + path for path in sorted(held - shipped)] + \
        ["installed by the build, not in the zip: " + name for name in sorted(shipped - held)]


def line_end_problem(data):
    if data.count(b"\n") == 0:
        return "README.txt has no lines"
    if data.count(b"\n") != data.count(b"\r\n"):
        return "README.txt has line ends other than CRLF"
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_zip.py ZIP SHIPPED")
    with open(sys.argv[2]) as listing:
        shipped = set(listing.read().split())
    with zipfile.ZipFile(sys.argv[1]) as archive:
        paths = [path for path in archive.namelist() if not path.endswith("/")]
        data = archive.read("README.txt")
    print("the zip holds:\n  " + "\n  ".join(paths))
    missing, unlisted = mismatches(listed_names(data.decode("utf-8-sig")), paths)
    problems = ["listed in README.txt, not in the zip: " + name for name in missing]
    problems += ["in the zip, not listed in README.txt: " + path for path in unlisted]
    problems += [problem for problem in [line_end_problem(data)] if problem]
    problems += source_problems(shipped, paths)
    for problem in problems:
        print("check_zip: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
