#!/usr/bin/python3
"""The HTML manual: the README as its front page and the Markdown pages of
docs/, built with Debian's mkdocs (search included, warnings as errors).

    /usr/bin/python3 tools/build_docs.py [--out build-docs]

The pages stay plain Markdown that reads on its own (in a browser of the
repository or a terminal): the README links to docs/model.md, the pages link
back to ../README.md. This script stages a copy in which those links point
within the site, writes the site's configuration beside it and builds the site
into OUT/site. Exit status: 0 built, 1 a warning or error of mkdocs (a broken
link, a missing page).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOCS = os.path.join(REPO, "docs")
# Files of docs/ that make figures; not pages.
NOT_PAGES = (".cpp", ".py")
LINK = re.compile(r"(!?\[[^\]]*\])\(([^)\s]+)\)")

NAV = [
    ("Tarnwick", "index.md"),
    ("Tutorial: a first study", "tutorial.md"),
    ("The parameter file", "parameter-file.md"),
    ("The command line", "command-line.md"),
    ("Result files", "result-files.md"),
    ("Tables", "tables.md"),
    ("ABC inference", "abc.md"),
    ("The model", "model.md"),
    ("ABC study on pseudo-observed data", "abc-study/index.md"),
    ("Developing", "developing.md"),
]

CONFIG = """# Written by tools/build_docs.py; edit the script, not this copy.
site_name: Tarnwick manual
docs_dir: pages
site_dir: site
use_directory_urls: false
theme:
  name: mkdocs
  navigation_depth: 3
  highlightjs: false  # it would load from the network; the site works offline
plugins:
  - search
markdown_extensions:
  - toc:
      permalink: true
      slugify: !!python/name:docs_slugs.github_slug
  - tables
  - fenced_code
nav:
{nav}
"""

SLUGS = '''"""Heading anchors as the repository's Markdown viewer makes them, so that
links such as model.md#missing-values-nan-and--nan work in the site too."""
import re


def github_slug(value, separator="-"):
    value = re.sub(r"[^\\w\\- ]", "", value.strip().lower())
    return value.replace(" ", separator)
'''


def site_target(page, target):
    """The link target within the site of a link on page (a path in the
    repository, e.g. README.md or docs/model.md); None when it leaves the site."""
    if re.match(r"^[a-z]+:", target) or target.startswith("#"):
        return target
    path, _, anchor = target.partition("#")
    whole = os.path.normpath(os.path.join(os.path.dirname(page), path))
    if whole == "README.md":
        inside = "index.md"
    elif whole.startswith("docs" + os.sep):
        inside = whole[len("docs") + 1:]
    else:
        return None
    here = "." if page == "README.md" else os.path.dirname(page[len("docs") + 1:]) or "."
    relative = os.path.relpath(inside, here)
    return relative + ("#" + anchor if anchor else "")


def stage_page(page, text):
    """The page's text with its links pointing within the site; a link to a
    file of the repository outside the manual becomes its name in code."""
    def one(m):
        label, target = m.group(1), m.group(2)
        inside = site_target(page, target)
        if inside is not None:
            return "%s(%s)" % (label, inside)
        return "%s (`%s` in the repository)" % (label.strip("[]!"), target)
    return LINK.sub(one, text)


def stage(out):
    pages = os.path.join(out, "pages")
    if os.path.exists(pages):
        shutil.rmtree(pages)
    for folder, _, files in os.walk(DOCS):
        for name in files:
            if name.endswith(NOT_PAGES):
                continue
            source = os.path.join(folder, name)
            inside = os.path.relpath(source, DOCS)
            os.makedirs(os.path.join(pages, os.path.dirname(inside)), exist_ok=True)
            if name.endswith(".md"):
                with open(source, encoding="utf-8") as f:
                    text = stage_page(os.path.join("docs", inside), f.read())
                with open(os.path.join(pages, inside), "w", encoding="utf-8") as f:
                    f.write(text)
            else:
                shutil.copyfile(source, os.path.join(pages, inside))
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        text = stage_page("README.md", f.read())
    with open(os.path.join(pages, "index.md"), "w", encoding="utf-8") as f:
        f.write(text)
    nav = "\n".join("  - \"%s\": %s" % (title, page) for title, page in NAV)
    with open(os.path.join(out, "mkdocs.yml"), "w", encoding="utf-8") as f:
        f.write(CONFIG.format(nav=nav))
    with open(os.path.join(out, "docs_slugs.py"), "w", encoding="utf-8") as f:
        f.write(SLUGS)


def main(argv):
    parser = argparse.ArgumentParser(description="Builds the HTML manual with mkdocs.")
    parser.add_argument("--out", default=os.path.join(REPO, "build-docs"),
                        help="folder for the staged pages and the site (default build-docs)")
    args = parser.parse_args(argv)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    stage(out)
    env = dict(os.environ, PYTHONPATH=out, PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run(["/usr/bin/python3", "-m", "mkdocs", "build", "--strict", "--clean",
                           "--quiet", "-f", os.path.join(out, "mkdocs.yml")], env=env)
    if done.returncode != 0:
        sys.stderr.write("build_docs.py: mkdocs stopped (warnings are errors)\n")
        return 1
    print("manual written to %s" % os.path.join(out, "site", "index.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
