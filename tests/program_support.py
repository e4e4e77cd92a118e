"""What the Python tests share about the program: where its binary is, the
text of an example with some lines replaced, and running it in a folder.

  sys.path.insert(0, os.path.join(REPO, "tests")); import program_support
"""

import os
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(REPO, "examples")


def binary():
    """The program named by TARNWICK_BINARY (default build/Tarnwick), as an absolute path."""
    path = os.environ.get("TARNWICK_BINARY") or os.path.join(REPO, "build", "Tarnwick")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"no Tarnwick program at {path}: build it (make build) or set TARNWICK_BINARY")
    return os.path.abspath(path)


def example_text(name, replace=None):
    """The text of examples/NAME with lines (numbered from 1) replaced."""
    with open(os.path.join(EXAMPLES, name)) as f:
        lines = f.read().split("\n")
    for number, text in (replace or {}).items():
        lines[number - 1] = text
    return "\n".join(lines)


def run_in(folder, arguments, check=True):
    """Runs the program in folder with the arguments; its output and error are
    caught. With check, a non-zero exit raises naming the folder and the error."""
    p = subprocess.run([binary(), *arguments], cwd=folder, capture_output=True, text=True, timeout=300)
    if check and p.returncode != 0:
        raise AssertionError(f"Tarnwick {' '.join(arguments)} failed in {folder}: {p.stderr}")
    return p
