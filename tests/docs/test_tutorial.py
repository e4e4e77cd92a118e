#!/usr/bin/python3
"""Runs every command of docs/tutorial.md and compares what it prints.

    /usr/bin/python3 tests/docs/test_tutorial.py [--build DIR]

Every ```sh block of the page is run with bash (-e: a failing command fails
the block), in order, from the top of a scratch copy of the checkout: a
folder of links to the checkout's files, with build/ a link to the build
folder (default the checkout's build/), so the study's files stay out of the
checkout. A block of only "make build" lines is run in the checkout itself
(a build folder belongs to one source folder; make docs has built it just
before, so it finds nothing to do). A ```text block right after a ```sh block
is the output that block must print on standard output, line for line. Exit
status 0 when every block ran and printed what the page shows.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.join(REPO, "docs", "tutorial.md")
BLOCK = re.compile(r"^```(\w*)\n(.*?)^```\n", re.M | re.S)


def blocks(text):
    """[(commands, expected output or None)] of the page's sh blocks."""
    found = list(BLOCK.finditer(text))
    out = []
    for k, m in enumerate(found):
        if m.group(1) != "sh":
            continue
        expected = None
        if k + 1 < len(found) and found[k + 1].group(1) == "text" \
                and not text[m.end():found[k + 1].start()].strip():
            expected = found[k + 1].group(2)
        out.append((m.group(2), expected))
    return out


def scratch_checkout(folder, build):
    for name in os.listdir(REPO):
        if name in ("build", "study") or name.startswith(("build-", ".")):
            continue
        os.symlink(os.path.join(REPO, name), os.path.join(folder, name))
    os.symlink(build, os.path.join(folder, "build"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    args = parser.parse_args(argv)
    with open(PAGE, encoding="utf-8") as f:
        page = blocks(f.read())
    if not page:
        print("test_tutorial.py: docs/tutorial.md holds no sh block", file=sys.stderr)
        return 1
    failures = 0
    failed_blocks = set()
    with tempfile.TemporaryDirectory(prefix="tarnwick_tutorial_") as folder:
        scratch_checkout(folder, os.path.abspath(args.build))
        for number, (commands, expected) in enumerate(page, start=1):
            builds = all(line.startswith("make build") for line in commands.strip().split("\n"))
            done = subprocess.run(["bash", "-e", "-c", commands], cwd=REPO if builds else folder,
                                  capture_output=True,
                                  text=True, timeout=600,
                                  env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
            first = commands.strip().split("\n")[0]
            if done.returncode != 0 or (expected is not None and done.stdout != expected):
                failed_blocks.add(number)
            if done.returncode != 0:
                failures += 1
                print("FAIL: block %d (%s) exited with %d:\n%s" % (number, first, done.returncode,
                                                                    done.stderr[-2000:]))
            elif expected is not None and done.stdout != expected:
                failures += 1
                print("FAIL: block %d (%s) printed\n%s\ninstead of\n%s" % (number, first,
                                                                           done.stdout, expected))
        for result in ("study/first_plots/trajectories.png", "study/first_r1.gen"):
            if not os.path.isfile(os.path.join(folder, result)):
                failures += 1
                print("FAIL: the tutorial did not make %s" % result)
    print("tutorial: %d passed, %d failed" % (len(page) - len(failed_blocks), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
