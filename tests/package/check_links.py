"""Follows every relative link of the Markdown documents of an installed copy
of bmp565: each must lead to a file or folder that the copy holds, as a reader
of the installed README.md would follow it.

    check_links.py PREFIX DOCS...   every *.md under each PREFIX/DOCS, its links
                                    followed within PREFIX

check_zip.py checks the zip's documents the same way (broken_links).
"""

import os
import posixpath
import re
import sys

# [text](target) and ![alt](target); a target has no spaces.
LINK = re.compile(r"\]\(([^)\s]+)\)")


def broken_links(documents, exists):
    """(document, target) of each link that leads nowhere: `documents` maps a
    document's path, "/" between folders, to its text; `exists(path)` tells
    whether the copy holds that path."""
    broken = []
    for document, text in sorted(documents.items()):
        for target in LINK.findall(text):
            if "://" in target or target.startswith("mailto:"):
                continue
            path = target.split("#", 1)[0]
            if not path:
                continue
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(document), path))
            if resolved.startswith("../") or not exists(resolved):
                broken.append((document, target))
    return broken


def documents_in(folder):
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".md"):
                path = os.path.join(top, name)
                with open(path, encoding="utf-8") as f:
                    found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: check_links.py PREFIX DOCS...")
    prefix = sys.argv[1]
    problems = 0
    for docs in sys.argv[2:]:
        documents = {posixpath.join(docs, path): text
                     for path, text in documents_in(os.path.join(prefix, docs)).items()}
        if posixpath.join(docs, "README.md") not in documents:
            print("check_links: %s/%s holds no README.md" % (prefix, docs), file=sys.stderr)
            problems += 1
        for document, target in broken_links(documents, lambda path: os.path.exists(os.path.join(prefix, path))):
            print("check_links: %s/%s links to %s, which the copy does not hold" % (prefix, document, target),
                  file=sys.stderr)
            problems += 1
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
