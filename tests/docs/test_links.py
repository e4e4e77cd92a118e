#!/usr/bin/python3
"""Links of the Markdown pages: every relative link of every tracked Markdown
file points at a file that exists, every #anchor at a heading of its page (as
the repository's Markdown viewer names them), and every page of the manual
(the README and docs/) is reachable from the README by following links.

    /usr/bin/python3 tests/docs/test_links.py
"""

import os
import re
import subprocess
import sys
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def tracked_pages():
    try:
        listed = subprocess.run(["git", "ls-files", "*.md"], cwd=REPO, capture_output=True,
                                text=True, check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):  # not a git checkout: every .md file
        listed = [os.path.relpath(os.path.join(d, f), REPO) for d, _, files in os.walk(REPO)
                  for f in files if f.endswith(".md") and "/build" not in d]
    return sorted(set(listed) | {p for p in manual_pages()})


def manual_pages():
    pages = ["README.md"]
    for folder, _, files in os.walk(os.path.join(REPO, "docs")):
        pages += [os.path.relpath(os.path.join(folder, f), REPO) for f in files if f.endswith(".md")]
    return sorted(pages)


def prose(page):
    """The page's lines outside fenced code blocks."""
    with open(os.path.join(REPO, page), encoding="utf-8") as f:
        lines, inside = [], False
        for line in f.read().split("\n"):
            if FENCE.match(line.strip()):
                inside = not inside
            elif not inside:
                lines.append(line)
    return lines


def slug(heading):
    """A heading's anchor: lower case, punctuation but - and _ dropped, blanks to -."""
    text = re.sub(r"`|\*\*?", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    seen, out = {}, set()
    for line in prose(page):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            s = slug(m.group(1))
            n = seen.get(s, 0)
            seen[s] = n + 1
            out.add(s if n == 0 else "%s-%d" % (s, n))
    return out


def links(page):
    """(target path in the repository or None for the page itself, anchor) of
    every relative link of the page."""
    out = []
    for line in prose(page):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-z]+:", target):
                continue  # a URL
            path, _, anchor = target.partition("#")
            whole = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else None
            out.append((whole, anchor))
    return out


class LinkTest(unittest.TestCase):
    def test_every_link_has_its_target(self):
        broken = []
        for page in tracked_pages():
            for target, anchor in links(page):
                where = target or page
                if not os.path.exists(os.path.join(REPO, where)):
                    broken.append("%s: %s does not exist" % (page, where))
                elif anchor and where.endswith(".md") and anchor not in anchors(where):
                    broken.append("%s: %s has no heading #%s" % (page, where, anchor))
        self.assertEqual(broken, [])

    def test_every_page_of_the_manual_is_reachable_from_the_readme(self):
        reached, todo = set(), ["README.md"]
        while todo:
            page = todo.pop()
            if page in reached or not os.path.exists(os.path.join(REPO, page)):
                continue
            reached.add(page)
            todo += [t for t, _ in links(page) if t and t.endswith(".md")]
        self.assertEqual([p for p in manual_pages() if p not in reached], [])

    def test_the_slug_rule_on_headings_of_these_pages(self):
        cases = [("Missing values: `nan` and `-nan`", "missing-values-nan-and--nan"),
                 ("The expected joint site frequency spectrum (model `j`)",
                  "the-expected-joint-site-frequency-spectrum-model-j"),
                 ("1. Set up", "1-set-up"), ("Bounds of a run", "bounds-of-a-run")]
        self.assertEqual([slug(h) for h, _ in cases], [s for _, s in cases])


if __name__ == "__main__":
    unittest.main()
