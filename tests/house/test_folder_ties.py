#!/usr/bin/env python3
"""The folders' includes run one way: the tree as it is passes, a wrong tie in
a small tree of its own fails and is named, and every library CMake builds is
a folder the check knows."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_includes  # noqa: E402


class FolderTies(unittest.TestCase):
    def run_check(self, root):
        return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check_includes.py"), root],
                              capture_output=True, text=True)

    def test_the_tree_keeps_its_ties(self):
        result = self.run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_an_include_up_the_house_is_named(self):
        with tempfile.TemporaryDirectory() as root:
            for folder, text in [("parameters", '#include "cli/command_line.h"\n#include "core/error.h"\n'),
                                 ("run", '#include "parameters/parameters.h"\n')]:
                os.makedirs(os.path.join(root, folder))
                with open(os.path.join(root, folder, "a.cpp"), "w") as f:
                    f.write(text)
            result = self.run_check(root)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         ["parameters/a.cpp:1 includes cli/, which parameters/ may not use"])

    def test_a_circle_of_ties_is_refused(self):
        self.assertIsNone(check_includes.lower_first({"a": ["b"], "b": ["a"]}))
        self.assertIsNotNone(check_includes.lower_first(check_includes.MAY_USE))

    def test_every_library_is_a_known_folder(self):
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            built = set(re.findall(r"^tarnwick_subsystem\((\w+)", f.read(), re.M)) | {"core"}
        self.assertEqual(built, set(check_includes.MAY_USE))


if __name__ == "__main__":
    unittest.main()
