#!/usr/bin/python3
"""The loaders as an installed package: one version everywhere, and the
tarnwick command of an installation (make test-python installs the package in
a virtual environment and runs these tests there with TARNWICK_TEST_INSTALLED=1).

  /usr/bin/python3 -m pytest tests/python
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
INSTALLED = bool(os.environ.get("TARNWICK_TEST_INSTALLED"))
sys.dont_write_bytecode = True
if not INSTALLED:
    sys.path.insert(0, os.path.join(REPO, "python"))

import tarnwick  # noqa: E402


def text(*path):
    with open(os.path.join(REPO, *path)) as f:
        return f.read()


class VersionTest(unittest.TestCase):
    def test_the_packages_carry_the_programs_version(self):
        program = re.search(r"project\(Tarnwick VERSION (\S+)", text("CMakeLists.txt")).group(1)
        python = re.search(r'^version = "([^"]+)"', text("python", "pyproject.toml"), re.M).group(1)
        r = re.search(r"^Version: (\S+)", text("R", "DESCRIPTION"), re.M).group(1)
        self.assertEqual((python, tarnwick.__version__, r), (program, program, program))


@unittest.skipUnless(INSTALLED, "only for an installed package (make test-python)")
class InstalledTest(unittest.TestCase):
    def test_the_package_is_the_installed_one(self):
        self.assertFalse(os.path.abspath(tarnwick.__file__).startswith(os.path.join(REPO, "python")),
                         tarnwick.__file__)

    def test_the_command_exports_a_replicate(self):
        command = shutil.which("tarnwick")
        self.assertIsNotNone(command, "no tarnwick command on PATH")
        usage = subprocess.run([command, "export", "--help"], capture_output=True, text=True)
        self.assertEqual(usage.returncode, 0, usage.stderr)
        self.assertIn("usage: tarnwick export", usage.stdout)
        # Unreadable result files: one line on standard error, status 1.
        bad = subprocess.run([command, "export", "--format", "genepop", "--replicate", "1",
                              os.path.join(HERE, "no_such_run"), os.devnull],
                             capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1)
        self.assertRegex(bad.stderr, r"^tarnwick export: cannot read the run record .*no_such_run_run\.txt")
        self.assertEqual(bad.stderr.count("\n"), 1)


if __name__ == "__main__":
    unittest.main()
