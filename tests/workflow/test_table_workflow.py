#!/usr/bin/python3
"""Reference tables in chunks: the merge's refusals on hand-made chunks, and
the table workflow run by snakemake, whose merged table must equal the table
one process makes.

  /usr/bin/python3 tests/workflow/test_table_workflow.py [-v] [TestName ...]

Runs the program named by TARNWICK_BINARY (default build/Tarnwick); needs
Debian's snakemake for the workflow test.
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TABLE_SNAKEFILE = os.path.join(REPO, "workflow", "table.smk")
sys.dont_write_bytecode = True  # no cache files in the checkout
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "workflow", "scripts"))

import table_chunks  # noqa: E402
import test_workflow as tw  # noqa: E402

PRIORS = """growth_rate uniform 1.2 2
migration[0,1] loguniform 0.01 0.2
offspring_model choice p g
[derived]
twice = 2 * growth_rate
"""


def write_inputs(folder):
    """A prior file and a small template (the workflow's small case with one Allee set and
    one propagule value) in folder."""
    tw.write(os.path.join(folder, "priors.txt"), PRIORS)
    lines = tw.read(tw.SMALL).splitlines(keepends=True)
    lines[7] = "0.1 |0.5 |0 Allee set\n"
    lines[10] = "5 propagules\n"
    template = "".join(lines)
    tw.write(os.path.join(folder, "template.txt"), template)
    p = subprocess.run([tw.tarnwick_binary(), "--table", "priors.txt", "template.txt",
                        "--simulations", "1", "--seed", "1"], cwd=folder, capture_output=True,
                       text=True)
    if p.returncode != 0:
        raise AssertionError(f"the small case is no table template: {p.stderr}")


def one_process_table(folder, simulations, seed, first=1):
    p = subprocess.run([tw.tarnwick_binary(), "--table", "priors.txt", "template.txt",
                        "--simulations", str(simulations), "--first", str(first), "--seed",
                        str(seed)], cwd=folder, capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        raise AssertionError(p.stderr)
    return p.stdout


def run_table_workflow(folder, simulations, seed, chunks, extra=(), timeout=600):
    cmd = (tw.snakemake_command() + ["-s", TABLE_SNAKEFILE] + list(extra)
           + ["--config", "priors=priors.txt", "template=template.txt",
              f"simulations={simulations}", f"seed={seed}", f"chunks={chunks}",
              f"tarnwick={tw.tarnwick_binary()}"])
    return subprocess.run(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=timeout)


class MergeTest(unittest.TestCase):
    """The merge of chunk files made by the program."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarnwick-tables-")
        cls.dir = cls.tmp.name
        write_inputs(cls.dir)
        cls.whole = one_process_table(cls.dir, 10, 7)
        for name, first, count, seed in (("a", 1, 4, 7), ("b", 5, 6, 7), ("c", 5, 3, 7),
                                         ("other_seed", 5, 6, 8)):
            tw.write(os.path.join(cls.dir, name + ".tsv"),
                     one_process_table(cls.dir, count, seed, first))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name + ".tsv")

    def test_ranges_cover_the_ids_in_order(self):
        self.assertEqual(table_chunks.id_ranges(1, 10, 3), [(1, 4), (5, 3), (8, 3)])
        self.assertEqual(table_chunks.id_ranges(101, 2, 2), [(101, 1), (102, 1)])
        with self.assertRaises(table_chunks.TableError):
            table_chunks.id_ranges(1, 3, 4)

    def test_chunks_in_any_order_merge_into_the_one_process_table(self):
        self.assertEqual(table_chunks.merge_tables([self.path("b"), self.path("a")], 1, 10),
                         self.whole)
        out = os.path.join(self.dir, "merged.tsv")
        p = subprocess.run([sys.executable, os.path.join(REPO, "workflow", "scripts", "merge_tables.py"),
                            "--output", out, self.path("a"), self.path("b")], capture_output=True,
                           text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(tw.read(out), self.whole)

    def test_refusals(self):
        cases = [
            (["a", "other_seed"], "does not belong to the table of"),
            (["a", "c"], "3 simulations are missing, the first 8"),
            (["a", "b", "c"], "simulation 5 is in"),
            (["b"], "4 simulations are missing, the first 1"),
        ]
        for names, message in cases:
            with self.subTest(chunks=names):
                with self.assertRaises(table_chunks.TableError) as e:
                    table_chunks.merge_tables([self.path(n) for n in names], 1, 10)
                self.assertIn(message, str(e.exception))
        cut = os.path.join(self.dir, "cut.tsv")
        tw.write(cut, tw.read(self.path("b"))[:-5])
        with self.assertRaises(table_chunks.TableError) as e:
            table_chunks.merge_tables([self.path("a"), cut], 1, 10)
        self.assertIn("no line end", str(e.exception))
        # The command line says why and writes nothing.
        out = os.path.join(self.dir, "refused.tsv")
        p = subprocess.run([sys.executable, os.path.join(REPO, "workflow", "scripts", "merge_tables.py"),
                            "--output", out, "--first", "1", "--simulations", "10", self.path("a"),
                            self.path("c")], capture_output=True, text=True)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, "merge stopped: 3 simulations are missing, the first 8\n")
        self.assertFalse(os.path.exists(out))

    def merge(self, *args):
        return subprocess.run([sys.executable, os.path.join(REPO, "workflow", "scripts",
                                                            "merge_tables.py")] + list(args),
                              capture_output=True, text=True)

    def test_a_chunk_without_its_complete_end_line_is_merged_only_when_told(self):
        # b stopped after its first 4 rows (end line says so), or killed (no end line).
        rows_b = tw.read(self.path("b")).splitlines(keepends=True)
        head = [l for l in rows_b if not l[0].isdigit() and not l.startswith("# end:")]
        body = [l for l in rows_b if l[0].isdigit()]
        stopped = os.path.join(self.dir, "stopped.tsv")
        killed = os.path.join(self.dir, "killed.tsv")
        tw.write(stopped, "".join(head + body[:4]) + "# end: 4 rows, stopped at simulation 9: "
                 "interrupted by SIGTERM\n")
        tw.write(killed, "".join(head + body[:4]))
        out = os.path.join(self.dir, "incomplete.tsv")
        for chunk, said in ((stopped, "it says '# end: ... stopped at simulation 9"),
                            (killed, "it has no end line")):
            with self.subTest(chunk=chunk):
                p = self.merge("--output", out, self.path("a"), chunk)
                self.assertEqual(p.returncode, 1)
                self.assertIn(f"{chunk} is not a complete table ({said}", p.stderr)
                self.assertIn("--allow-incomplete", p.stderr)
                self.assertFalse(os.path.exists(out))
                p = self.merge("--output", out, "--allow-incomplete", self.path("a"), chunk)
                self.assertEqual(p.returncode, 0, p.stderr)
                merged = tw.read(out)
                # Rows 1 .. 8, marked as stopped: rows 9 and 10 may exist somewhere.
                self.assertEqual(merged, "".join(self.whole.splitlines(keepends=True)[:-3])
                                 + "# end: 8 rows, stopped at simulation 9: merged from "
                                 "incomplete chunks\n")
                os.remove(out)

    def test_the_output_is_never_a_chunk_and_has_one_writer(self):
        a = tw.read(self.path("a"))
        link = os.path.join(self.dir, "link_to_a.tsv")
        os.symlink(self.path("a"), link)
        try:
            for out in (self.path("a"), link):
                p = self.merge("--output", out, self.path("a"), self.path("b"))
                self.assertEqual(p.returncode, 1)
                self.assertIn("would overwrite the chunk", p.stderr)
                self.assertEqual(tw.read(self.path("a")), a)
        finally:
            os.remove(link)
        out = os.path.join(self.dir, "held.tsv")
        tw.write(out, "earlier\n")
        in_use = lambda holder: "in use by " + holder
        with table_chunks.file_rules.FileLock(out + ".tarnwick-lock", in_use):
            p = self.merge("--output", out, self.path("a"), self.path("b"))
        self.assertEqual(p.returncode, 4)
        self.assertIn(f"is being written by another process (process {os.getpid()})", p.stderr)
        self.assertEqual(tw.read(out), "earlier\n")
        self.assertFalse(os.path.exists(out + ".tarnwick-lock"))
        # A lock that is a link is never followed.
        victim = os.path.join(self.dir, "victim.txt")
        tw.write(victim, "keep me\n")
        os.symlink(victim, out + ".tarnwick-lock")
        p = self.merge("--output", out, self.path("a"), self.path("b"))
        os.remove(out + ".tarnwick-lock")
        self.assertEqual(p.returncode, 4)
        self.assertIn("it is a symbolic link", p.stderr)
        self.assertEqual(tw.read(victim), "keep me\n")
        self.assertEqual(tw.read(out), "earlier\n")


class TableWorkflowTest(unittest.TestCase):
    def test_merged_chunks_equal_the_one_process_table(self):
        with tempfile.TemporaryDirectory(prefix="tarnwick-table-workflow-") as folder:
            write_inputs(folder)
            p = run_table_workflow(folder, 13, 21, 4, ["-c", "2"])
            self.assertEqual(p.returncode, 0, p.stdout[-3000:])
            merged = tw.read(os.path.join(folder, "results", "table_21", "table.tsv"))
            self.assertEqual(merged, one_process_table(folder, 13, 21))
            self.assertEqual(merged.count("\tok\n"), 13)


if __name__ == "__main__":
    unittest.main()
