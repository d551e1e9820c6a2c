"""Checks the Windows zip against its README.txt: the README lists what the
zip holds (a name ending in a backslash stands for a folder and all in it),
every name listed is in the zip and every file of the zip is listed; the
README and the manual pages as text, for Notepad and the console, have CRLF
line ends only; every link of the zip's Markdown documents leads to a file
that the zip holds; and the folders of sources (device/, examples/) hold the
files that the build installs, SHIPPED's list, and nothing else.

    check_zip.py ZIP SHIPPED
"""

import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_links import broken_links  # noqa: E402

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


# The manual pages, as text beside the programs.
MANUAL_PAGES = ["bmp565.txt", "bmp565-export.txt", "bmp565-preview.txt"]


def source_problems(shipped, paths):
    """The files of the source folders that the list and the zip do not share."""
    folders = {name.split("/")[0] + "/" for name in shipped}
    held = {path for path in paths if any(path.startswith(folder) for folder in folders)}
    return ["in the zip, not installed by the build: " + path for path in sorted(held - shipped)] + \
        ["installed by the build, not in the zip: " + name for name in sorted(shipped - held)]


def line_end_problem(name, data):
    if data.count(b"\n") == 0:
        return "%s has no lines" % name
    if data.count(b"\n") != data.count(b"\r\n"):
        return "%s has line ends other than CRLF" % name
    return None


def manual_page_problem(name, data):
    """A page as groff renders it: its NAME section naming its program."""
    text = data.decode("utf-8-sig", "replace").replace("\r\n", "\n")
    program = name[:-len(".txt")]
    if not re.search(r"\nNAME\n +%s +- " % re.escape(program), text):
        return "%s is not the manual page of %s" % (name, program)
    return None


def link_problems(archive, paths):
    """The links of the zip's Markdown documents that lead to no file or folder of it."""
    def held(path):
        return path in paths or any(other.startswith(path + "/") for other in paths)
    # The licences are their projects' own texts, with their projects' links.
    documents = {path: archive.read(path).decode("utf-8") for path in paths
                 if path.endswith(".md") and not path.startswith("licenses/")}
    return ["%s links to %s, which the zip does not hold" % link for link in broken_links(documents, held)]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_zip.py ZIP SHIPPED")
    with open(sys.argv[2]) as listing:
        shipped = set(listing.read().split())
    with zipfile.ZipFile(sys.argv[1]) as archive:
        paths = [path for path in archive.namelist() if not path.endswith("/")]
        data = archive.read("README.txt")
        pages = {name: archive.read(name) for name in MANUAL_PAGES if name in paths}
        problems = link_problems(archive, paths)
    print("the zip holds:\n  " + "\n  ".join(paths))
    missing, unlisted = mismatches(listed_names(data.decode("utf-8-sig")), paths)
    problems += ["listed in README.txt, not in the zip: " + name for name in missing]
    problems += ["in the zip, not listed in README.txt: " + path for path in unlisted]
    problems += ["the zip holds no manual page " + name for name in MANUAL_PAGES if name not in pages]
    checks = [line_end_problem("README.txt", data)]
    for name, page in pages.items():
        checks += [line_end_problem(name, page), manual_page_problem(name, page)]
    problems += [problem for problem in checks if problem]
    problems += source_problems(shipped, paths)
    for problem in problems:
        print("check_zip: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
