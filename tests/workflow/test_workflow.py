#!/usr/bin/python3
"""Tests of the chunked-run workflow: the split and merge logic on hand-made
files, and the whole workflow run locally by snakemake on a small case.

  /usr/bin/python3 tests/workflow/test_workflow.py [-v] [TestName ...]

The workflow tests run the program named by TARNWICK_BINARY (default
build/Tarnwick of this checkout) and need Debian's snakemake.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SNAKEFILE = os.path.join(REPO, "workflow", "Snakefile")
SMALL = os.path.join(HERE, "small.txt")
sys.dont_write_bytecode = True  # no cache files in the checkout
sys.path.insert(0, os.path.join(REPO, "workflow", "scripts"))
sys.path.insert(0, os.path.join(REPO, "tests"))

import chunking  # noqa: E402
import merging  # noqa: E402
import program_support  # noqa: E402

SUFFIXES = ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt")


tarnwick_binary = program_support.binary


def snakemake_command():
    exe = shutil.which("snakemake") or "/usr/bin/snakemake"
    if not os.access(exe, os.X_OK):
        raise AssertionError("snakemake not found: apt-get install -y snakemake")
    return [exe]


def run_workflow(workdir, params, chunks, extra=(), targets=(), timeout=600, config=()):
    """Runs the workflow in workdir; returns the finished process (output in .stdout)."""
    cmd = (snakemake_command() + list(targets) + ["-s", SNAKEFILE] + list(extra)
           + ["--config", f"params={params}", f"chunks={chunks}", f"tarnwick={tarnwick_binary()}",
              *config])
    return subprocess.run(cmd, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=timeout)


def read(path):
    with open(path) as f:
        return f.read()


def lines(path):
    return read(path).splitlines()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def small_with(line, text):
    """The small case with its line `line` (from 1) replaced by text."""
    lines_ = read(SMALL).splitlines(keepends=True)
    lines_[line - 1] = text + "\n"
    return "".join(lines_)


class ListRuleTest(unittest.TestCase):
    """The workflow takes the lists as the program reads them (its --check --json)."""

    def read_list(self, d, text, grouped):
        path = os.path.join(d, "m.txt")
        write(path, small_with(8 if grouped else 11, text))
        master = chunking.read_master(path, tarnwick_binary())
        return master.alleesets if grouped else master.propagules

    def test_lists_read_as_the_program_reads_them(self):
        cases = [
            # text, grouped, expected (propagules as written, Allee sets as numbers)
            ("0.3 & 5 & 10 x", False, ["0.3", "5", "10"]),
            ("0.1 & 10 propagules", False, ["0.1", "10"]),
            ("7 # one value", False, ["7"]),
            ("0.5 |0.2 & 0.7 x", True, [[0.5, 0.2, 0], [0.7, 0, 0]]),
            ("0.5 | 0.2 x", True, [[0.5, 0.2, 0]]),
            ("0.1 |0.5 |0 & 0.2 |0.5 |0 Allee sets", True, [[0.1, 0.5, 0], [0.2, 0.5, 0]]),
            ("\t1e-3 & .5 x", False, ["1e-3", ".5"]),
        ]
        with tempfile.TemporaryDirectory() as d:
            for text, grouped, expected in cases:
                with self.subTest(text=text):
                    self.assertEqual(self.read_list(d, text, grouped), expected)

    def test_the_programs_warnings_come_with_the_master(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "m.txt")
            write(path, small_with(13, "20 5 generations"))
            master = chunking.read_master(path, tarnwick_binary())
            self.assertEqual(len(master.warnings), 1)
            self.assertIn(path + ", line 13 (number of generations): warning: the number '5'",
                          master.warnings[0])
            self.assertEqual(chunking.read_master(SMALL, tarnwick_binary()).warnings, [])

    def test_lists_that_would_run_into_the_next_line_are_refused(self):
        with tempfile.TemporaryDirectory() as d:
            for text, fragment in [("0.3 & 5 & 10", "the line ends right after the last value"),
                                   ("0.3 & 5 & 10 ", "the line ends right after the last value"),
                                   ("0.3 & x", "expected a number"),
                                   ("0.5|7 x", "so the list would end early"),
                                   ("0.5|0.2 x", "so the list would end early"),
                                   ("1 |2 |3 |4 x", "at most three")]:
                with self.subTest(text=text):
                    with self.assertRaises(chunking.SplitError) as cm:
                        self.read_list(d, text, "|" in text)
                    self.assertIn(fragment, str(cm.exception))
                    line = 8 if "|" in text else 11
                    self.assertIn(os.path.join(d, "m.txt") + f", line {line}", str(cm.exception))


class SplitTest(unittest.TestCase):
    def test_program_options_are_options_and_their_values(self):
        self.assertEqual(chunking.program_options("--allstats  --max-attempts 100 --strict"),
                         ["--allstats", "--max-attempts", "100", "--strict"])
        self.assertEqual(chunking.program_options(""), [])
        for bad in ("--genotypes other.txt", "--check", "--json", "100", "--help"):
            with self.subTest(options=bad), self.assertRaisesRegex(chunking.SplitError, "is not an option"):
                chunking.program_options(bad)

    def test_chunk_seeds_are_the_splitmix64_stream_of_the_master_seed(self):
        # Reference outputs of SplitMix64 from state 0: e220a8397b1dcdaf, 6e789e6aa1b965f4, 06c45d188009454f.
        self.assertEqual([chunking.chunk_seed(0, k) for k in range(3)], [0xE220A839, 0x6E789E6A, 0x06C45D18])
        seeds = [chunking.chunk_seed(2024, k) for k in range(1000)]
        self.assertEqual(len(set(seeds)), 1000)
        self.assertTrue(all(0 <= s <= 0xFFFFFFFF for s in seeds))

    def test_replicate_ranges_cover_the_run_in_order(self):
        self.assertEqual(chunking.replicate_ranges(8, 3), [(0, 3), (3, 3), (6, 2)])
        self.assertEqual(chunking.replicate_ranges(5, 5), [(0, 1), (1, 1), (2, 1), (3, 1), (4, 1)])
        self.assertEqual(chunking.replicate_ranges(4, 1), [(0, 4)])
        with self.assertRaises(chunking.SplitError):
            chunking.replicate_ranges(3, 4)

    def test_each_chunk_gets_the_propagules_of_its_replicates(self):
        p = ["5", "7", "11", "13", "17"]
        for first, count, expected in [(0, 3, ["5", "7", "11"]), (3, 3, ["13", "17"]),
                                       (6, 2, ["17"]), (4, 1, ["17"]), (1, 10, p[1:]), (0, 1, ["5"])]:
            with self.subTest(first=first, count=count):
                got = chunking.chunk_propagules(p, first, count)
                self.assertEqual(got, expected)
                # The program's indexing on the chunk list gives the single run's values.
                self.assertEqual([got[min(i, len(got) - 1)] for i in range(count)],
                                 [p[min(first + i, len(p) - 1)] for i in range(count)])

    def test_chunk_file_changes_only_seed_base_replicates_and_propagules(self):
        master = chunking.read_master(SMALL, tarnwick_binary())
        text = chunking.chunk_parameter_text(master, 1, 3, 4242, 3, 3, "out/chunks/chunk_001")
        old, new = read(SMALL).splitlines(), text.splitlines()
        self.assertEqual(len(old), len(new))
        changed = [i + 1 for i, (a, b) in enumerate(zip(old, new)) if a != b]
        self.assertEqual(changed, [2, 3, 4, 11])
        with tempfile.TemporaryDirectory() as d:
            write(os.path.join(d, "c.txt"), text)
            chunk = chunking.read_master(os.path.join(d, "c.txt"), tarnwick_binary())
        self.assertEqual((chunk.seedmode, chunk.seed, chunk.basename, chunk.replicates),
                         ("n", 4242, "out/chunks/chunk_001", 3))
        self.assertEqual(chunk.propagules, ["13", "17"])
        self.assertEqual(chunk.alleesets, master.alleesets)

    def test_seed_modes_are_resolved_once(self):
        with tempfile.TemporaryDirectory() as d:
            small = read(SMALL).splitlines(keepends=True)
            cwd = os.getcwd()
            os.chdir(d)
            try:
                write(os.path.join(d, "seedfile"), "  987654 rest\n")
                for line, seed, source in [("t clock\n", 1234, "clock"), ("f seedfile\n", 987654, "seed file")]:
                    with self.subTest(line=line):
                        write(os.path.join(d, "m.txt"), "".join([small[0], line] + small[2:]))
                        master = chunking.read_master("m.txt", tarnwick_binary())
                        self.assertEqual(chunking.resolve_seed(master, clock=lambda: 1234 + 2**32 * 5), seed)
                        self.assertIn(source, master.seed_source)
                master = chunking.read_master("m.txt", tarnwick_binary())
                self.assertEqual(chunking.resolve_seed(master, "77"), 77)
                write(os.path.join(d, "m.txt"), "".join([small[0], "f nosuchfile\n"] + small[2:]))
                with self.assertRaises(chunking.SplitError) as cm:
                    chunking.read_master("m.txt", tarnwick_binary())
                self.assertIn("seed file 'nosuchfile'", str(cm.exception))
            finally:
                os.chdir(cwd)


class MergeTest(unittest.TestCase):
    """Two chunks (2 and 1 replicates), two Allee sets, hand-made result files.

    Header of five names; a row has five values, each followed by a blank, except
    the row of missing values of a replicate without samples, which ends on its
    last nan and has no genotype line.
    """

    HEADER = "h0 h1 h2 h3 h4 "

    def make(self, d, record_status="0", tamper=None):
        chunks = []
        # (chunk, replicates, rows per Allee set: True = analysed)
        layout = [(0, 2, [[True, False], [True, True]]), (1, 1, [[True], [False]])]
        first = 0
        for k, n, sets in layout:
            base = os.path.join(d, f"chunk_{k}")
            out, fnd, dem, gen = [self.HEADER], [], [], []
            for a, analysed in enumerate(sets):
                for i, ok in enumerate(analysed):
                    tag = f"a{a}c{k}r{i}"
                    out.append(f"{tag} 1 2 3 4 " if ok else f"{tag} nan nan nan nan")
                    fnd.append(f"f{tag} ")
                    dem.append(f"d{tag} ")
                    if ok:
                        gen.append(f"g{tag} ")
            written = 2 * n
            record = ["Tarnwick run record", f"seed: {100 + k}", f"replicates written: {written} of {written}",
                      f"exit status: {record_status if k == 1 else '0'}"]
            if record_status != "0" and k == 1:
                record.append("stopped by: something broke")
            record += ["parameter file text:", "header", "n 1 seed"]
            files = {"_output.txt": out, "_founder.txt": fnd, "_Dfile.txt": dem, "_Gfile.txt": gen,
                     "_run.txt": record}
            if tamper and tamper[0] == k:
                tamper[1](files)
            for s, ls in files.items():
                write(base + s, "".join(x + "\n" for x in ls))
            chunks.append({"chunk": k, "id": str(k), "seed": 100 + k, "first_replicate": first,
                           "last_replicate": first + n - 1, "replicates": n,
                           "parameter_file": base + "_params.txt", "basename": base,
                           "result_files": [base + s for s in chunking.RESULT_SUFFIXES],
                           "command": f"Tarnwick {base}_params.txt"})
            first += n
        return {"format": chunking.MANIFEST_FORMAT,
                "master": {"parameter_file": "m.txt", "sha256": "0", "seed_mode": "n", "seed": 1,
                           "seed_source": "parameter file", "replicates": 3, "allee_sets": 2},
                "chunk_seed_rule": chunking.CHUNK_SEED_RULE, "header": self.HEADER,
                "merged": {s: os.path.join(d, "merged" + s) for s in chunking.RESULT_SUFFIXES},
                "chunks": chunks}

    def test_merged_files_follow_the_single_run_order(self):
        with tempfile.TemporaryDirectory() as d:
            merged = merging.merge(self.make(d), "manifest.json", now="then")
        self.assertEqual(merged["_output.txt"].splitlines(), [
            self.HEADER, "a0c0r0 1 2 3 4 ", "a0c0r1 nan nan nan nan", "a0c1r0 1 2 3 4 ",
            "a1c0r0 1 2 3 4 ", "a1c0r1 1 2 3 4 ", "a1c1r0 nan nan nan nan"])
        self.assertEqual(merged["_founder.txt"].split("\n"), [
            "fa0c0r0 ", "fa0c0r1 ", "fa0c1r0 ", "fa1c0r0 ", "fa1c0r1 ", "fa1c1r0 ", ""])
        self.assertEqual(merged["_Dfile.txt"].splitlines()[2:4], ["da0c1r0 ", "da1c0r0 "])
        # No genotype lines for the missing-value rows; chunk 1 has one in set 0 and none in set 1.
        self.assertEqual(merged["_Gfile.txt"].splitlines(),
                         ["ga0c0r0 ", "ga0c1r0 ", "ga1c0r0 ", "ga1c0r1 "])
        record = merged["_run.txt"]
        self.assertIn("master seed: 1 (seed mode n", record)
        self.assertIn("=== chunk 2: replicates 3 to 3, seed 101", record)
        self.assertLess(record.index("seed: 100"), record.index("seed: 101"))

    def test_switched_off_files_stay_empty(self):
        def clear(files):
            files["_Dfile.txt"] = []
            files["_Gfile.txt"] = []
        with tempfile.TemporaryDirectory() as d:
            m = self.make(d, tamper=(0, clear))
            for k in (1,):
                for s in ("_Dfile.txt", "_Gfile.txt"):
                    write(m["chunks"][k]["result_files"][chunking.RESULT_SUFFIXES.index(s)], "")
            merged = merging.merge(m)
        self.assertEqual((merged["_Dfile.txt"], merged["_Gfile.txt"]), ("", ""))

    def test_a_bad_chunk_stops_the_merge_naming_it(self):
        def drop_row(files):
            files["_output.txt"] = files["_output.txt"][:-1]

        def other_header(files):
            files["_output.txt"][0] = "g0 g1 g2 g3 g4 "

        def extra_genotype(files):
            files["_Gfile.txt"].append("gx ")

        def no_demography(files):
            files["_Dfile.txt"] = []

        cases = [
            ("3", None, "chunk 2 (replicates 3 to 3) failed: its run record", "exit status 3 (something broke)"),
            ("0", (1, drop_row), "chunk 2 (replicates 3 to 3): 1 output rows, expected 2", "rerun it alone with: Tarnwick "),
            ("0", (1, other_header), "chunk 2 (replicates 3 to 3): its output header differs", "same program"),
            ("0", (0, other_header), "chunk 1 (replicates 1 to 2): its output header differs", "same program"),
            ("0", (0, extra_genotype), "chunk 1 (replicates 1 to 2): 4 genotype lines for 3", "rerun"),
            ("0", (1, no_demography), "chunk 2 (replicates 3 to 3): no demography lines while other chunks", "build"),
        ]
        for status, tamper, fragment, fragment2 in cases:
            with self.subTest(fragment=fragment), tempfile.TemporaryDirectory() as d:
                m = self.make(d, status, tamper)
                with self.assertRaises(merging.MergeError) as cm:
                    merging.write_merged(m)
                self.assertIn(fragment, str(cm.exception))
                self.assertIn(fragment2, str(cm.exception))
                self.assertFalse(any(os.path.exists(p) for p in m["merged"].values()))

    def test_missing_or_cut_off_files_are_reported(self):
        def remove(path):
            os.remove(path)

        def cut(path):
            write(path, read(path)[:-3])

        for index, action, fragments in [(4, remove, ["run record of chunk 1", "did not run"]),
                                         (1, cut, ["founder file of chunk 1", "middle of a line"])]:
            with self.subTest(fragments=fragments), tempfile.TemporaryDirectory() as d:
                m = self.make(d)
                action(m["chunks"][0]["result_files"][index])
                with self.assertRaises(merging.MergeError) as cm:
                    merging.merge(m)
                for fragment in fragments:
                    self.assertIn(fragment, str(cm.exception))


class SplitWithProgramTest(unittest.TestCase):
    """The split on master files laid out in other ways the program accepts; the
    program itself reads the master (no replicates) and every chunk file."""

    def split(self, d, text, chunks=2):
        master_path = os.path.join(d, "m.txt")
        write(master_path, text)
        master = chunking.read_master(master_path, tarnwick_binary())
        chunking.resolve_seed(master)
        return chunking.split(master, chunks, os.path.join(d, "out"), tarnwick_binary(), d)

    def test_entries_off_their_usual_lines_are_found_and_replaced(self):
        small = read(SMALL)
        layouts = {
            "as written": small,
            "blank lines and indents": small.replace("\n8 replicates", "\n\n   \n\t8 replicates")
                                            .replace("\n5 & 7", "\n\n  5 & 7"),
            "capacities on two lines": small.replace("1000 30 carrying", "1000\n30 carrying"),
            "CRLF line ends": small.replace("\n", "\r\n"),
            "seed line with more words": small.replace("n 2024 seed", "n   2024 x y z"),
        }
        headers = set()
        for name, text in layouts.items():
            with self.subTest(layout=name), tempfile.TemporaryDirectory() as d:
                manifest = self.split(d, text)
                self.assertEqual(manifest["master"]["seed"], 2024)
                headers.add(manifest["header"])
                for c in manifest["chunks"]:
                    got = chunking.read_master(c["parameter_file"], tarnwick_binary())
                    self.assertEqual((got.seed, got.basename, got.replicates, got.propagules),
                                     (c["seed"], c["basename"], c["replicates"], c["propagules"]))
                    self.assertEqual(got.alleesets, [[0.1, 0.5, 0], [0.2, 0.5, 0]])
                    p = subprocess.run([tarnwick_binary(), c["parameter_file"]], cwd=d,
                                       capture_output=True, text=True, timeout=120)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    out = lines(c["result_files"][0])
                    self.assertEqual(out[0], manifest["header"])
                    self.assertEqual(len(out), 1 + 2 * c["replicates"])
        self.assertEqual(len(headers), 1)

    def test_a_master_the_program_refuses_stops_the_split(self):
        small = read(SMALL)
        for bad, fragment in [("z offspring distribution", "line 22"),
                              ("2 retry", "line 23")]:
            old = "g offspring distribution" if "offspring" in bad else "0 retry"
            with self.subTest(bad=bad), tempfile.TemporaryDirectory() as d:
                with self.assertRaises(chunking.SplitError) as cm:
                    self.split(d, small.replace(old, bad))
                message = str(cm.exception)
                self.assertIn("refuses " + os.path.join(d, "m.txt") + ": ", message)
                self.assertIn(os.path.join(d, "m.txt") + ", " + fragment, message)
                self.assertFalse(os.path.exists(os.path.join(d, "out")))


class LocalWorkflowTest(unittest.TestCase):
    """The small case (8 replicates, 2 Allee sets, 5 propagule values) in 3 chunks.

    Only deme 1 is sampled and may die out, so some replicates have no sample:
    their rows are the missing-value rows and they have no genotype line.
    """

    REPLICATES = 8

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tarnwick-workflow-")
        cls.work = os.path.join(cls.tmp, "local")
        os.makedirs(cls.work)
        cls.workflow = run_workflow(cls.work, SMALL, 3, ["-c", "3"])
        cls.out = os.path.join(cls.work, "results", "small")
        cls.single = os.path.join(cls.tmp, "single")
        os.makedirs(cls.single)
        cls.single_run = subprocess.run([tarnwick_binary(), SMALL], cwd=cls.single, capture_output=True,
                                        text=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.workflow.returncode, 0, self.workflow.stdout[-3000:])
        self.assertEqual(self.single_run.returncode, 0, self.single_run.stderr)

    def manifest(self):
        return json.loads(read(os.path.join(self.out, "manifest.json")))

    def merged(self):
        return {s: lines(os.path.join(self.out, "small" + s)) for s in SUFFIXES}

    def test_merged_files_are_laid_out_as_a_single_run(self):
        merged = self.merged()
        single = {s: lines(os.path.join(self.single, "small" + s)) for s in SUFFIXES}
        self.assertEqual(merged["_output.txt"][0], single["_output.txt"][0])
        self.assertEqual(len(merged["_output.txt"]), 1 + 16)
        for s in ("_founder.txt", "_Dfile.txt"):
            self.assertEqual(len(merged[s]), 16, s)
        rows = merged["_output.txt"][1:]
        width = len(merged["_output.txt"][0].split())
        self.assertTrue(all(len(row.split()) == width for row in rows))
        # Both kinds of replicate occur, and only the analysed ones have a genotype line.
        analysed = [merging.analysed(row) for row in rows]
        self.assertTrue(any(analysed) and not all(analysed), analysed)
        self.assertEqual(len(merged["_Gfile.txt"]), sum(analysed))
        self.assertTrue(all(merged["_Gfile.txt"]))
        # Propagules are fixed sizes here, so every arrival in deme 1 has the size of its
        # replicate's value: the founder lines show replicates 0..7 of set 0, then of set 1
        # (a replicate may see no arrival at all).
        expected = [5, 7, 11, 13, 17, 17, 17, 17] * 2
        seen = [{int(v) for v in line.split() if v != "0"} for line in merged["_founder.txt"]]
        for r, (got, p) in enumerate(zip(seen, expected)):
            self.assertLessEqual(got, {p}, f"founder line {r}")
        self.assertGreaterEqual(sum(1 for got in seen if got), 12)
        # Each row and its demography line belong to the same replicate: deme 1's final size.
        for row, demography in zip(rows, merged["_Dfile.txt"]):
            self.assertEqual(row.split()[1], demography.split()[-1])

    def test_manifest_records_seeds_ranges_and_files(self):
        m = self.manifest()
        self.assertEqual((m["master"]["seed"], m["master"]["replicates"], m["master"]["allee_sets"]), (2024, 8, 2))
        chunks = m["chunks"]
        self.assertEqual([(c["first_replicate"], c["last_replicate"]) for c in chunks], [(0, 2), (3, 5), (6, 7)])
        self.assertEqual([c["seed"] for c in chunks], [chunking.chunk_seed(2024, k) for k in range(3)])
        merged_record = read(os.path.join(self.out, "small_run.txt"))
        for c in chunks:
            text = read(os.path.join(self.work, c["parameter_file"]))
            self.assertIn(f"n {c['seed']} ", text)
            record = read(os.path.join(self.work, c["result_files"][4]))
            self.assertIn(f"seed: {c['seed']}\n", record)
            self.assertIn("exit status: 0\n", record)
            # The chunk's run record travels with the merged files, whole.
            self.assertIn(record, merged_record)

    def test_a_chunk_rerun_from_the_manifest_gives_the_same_rows(self):
        merged = self.merged()
        chunk = self.manifest()["chunks"][1]
        rerun = os.path.join(self.tmp, "rerun")
        shutil.copytree(self.work, rerun)
        files = [os.path.join(rerun, f) for f in chunk["result_files"]]
        for f in files:
            os.remove(f)
        cmd = chunk["command"].replace(self.work, rerun, 1)
        self.assertTrue(cmd.startswith(f"cd {rerun} && "), cmd)
        p = subprocess.run(cmd, shell=True, capture_output=True, text=True, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        # The result files byte for byte (the run record differs only in its times).
        for f, old in zip(files[:4], chunk["result_files"][:4]):
            self.assertEqual(read(f), read(os.path.join(self.work, old)), f)
        # And its lines stand where a single run puts replicates 3 to 5 of each Allee set.
        out, first, n = lines(files[0]), chunk["first_replicate"], chunk["replicates"]
        self.assertEqual(out[0], merged["_output.txt"][0])
        rows = merged["_output.txt"][1:]
        for a in range(2):
            at = a * self.REPLICATES + first
            with self.subTest(allee_set=a):
                self.assertEqual(rows[at:at + n], out[1 + a * n:1 + (a + 1) * n])
                self.assertEqual(merged["_founder.txt"][at:at + n], lines(files[1])[a * n:(a + 1) * n])
                self.assertEqual(merged["_Dfile.txt"][at:at + n], lines(files[2])[a * n:(a + 1) * n])
        # Genotype lines: one per analysed replicate, so the chunk's ones follow those of the
        # analysed replicates before it in the merged rows.
        genotypes = lines(files[3])
        mine = []
        for a in range(2):
            at = a * self.REPLICATES + first
            before = sum(merging.analysed(r) for r in rows[:at])
            count = sum(merging.analysed(r) for r in rows[at:at + n])
            mine += merged["_Gfile.txt"][before:before + count]
        self.assertEqual(mine, genotypes)

    def test_program_options_reach_every_chunk(self):
        options = ["--allstats", "--no-demography", "--no-genotypes"]
        work = os.path.join(self.tmp, "options")
        os.makedirs(work)
        p = run_workflow(work, SMALL, 3, ["-c", "3"], config=["options=" + " ".join(options)])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        out = os.path.join(work, "results", "small")
        m = json.loads(read(os.path.join(out, "manifest.json")))
        self.assertEqual(m["options"], options)
        self.assertTrue(all(" ".join(options) in c["command"] for c in m["chunks"]))
        single = os.path.join(self.tmp, "options-single")
        os.makedirs(single)
        run = subprocess.run([tarnwick_binary(), *options, SMALL], cwd=single, capture_output=True,
                             text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        # The switches change what is written, never the draws: the same replicates as the
        # run without options, under the header of a single run with the options.
        got = lines(os.path.join(out, "small_output.txt"))
        self.assertEqual(got[0], lines(os.path.join(single, "small_output.txt"))[0])
        self.assertGreater(len(got[0].split()), len(self.merged()["_output.txt"][0].split()))
        self.assertEqual([r.split()[:9] for r in got[1:]],
                         [r.split()[:9] for r in self.merged()["_output.txt"][1:]])
        self.assertEqual(lines(os.path.join(out, "small_founder.txt")), self.merged()["_founder.txt"])
        self.assertEqual(read(os.path.join(out, "small_Gfile.txt")), "")
        self.assertEqual(read(os.path.join(out, "small_Dfile.txt")), "")
        self.assertIn("(options --no-demography --allstats --no-genotypes)",
                      read(os.path.join(out, "small_run.txt")))

    def test_a_failing_chunk_stops_the_merge(self):
        work = os.path.join(self.tmp, "failing")
        os.makedirs(work)
        p = run_workflow(work, SMALL, 3, ["-c", "3"], targets=["split"])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        params = os.path.join(work, "results", "small", "chunks", "chunk_001_params.txt")
        text = read(params).splitlines(keepends=True)
        text[3] = "many replicates\n"
        write(params, "".join(text))
        p = run_workflow(work, SMALL, 3, ["-c", "3"])
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("chunk 2 (replicates 4 to 6) failed: Tarnwick exited with status 1: ", p.stdout)
        self.assertIn("chunk_001_params.txt, line 4", p.stdout)
        self.assertIn("chunk 2 (replicates 4 to 6) failed",
                      read(os.path.join(work, "results", "small", "chunks", "chunk_001.log")))
        self.assertFalse(os.path.exists(os.path.join(work, "results", "small", "small_output.txt")))

    def test_a_chunk_that_stopped_early_stops_the_merge(self):
        # A chunk whose run record says it did not finish, as after a job killed by the
        # scheduler: the merge names the chunk and how to rerun it, and writes nothing.
        work = os.path.join(self.tmp, "stopped")
        shutil.copytree(self.work, work)
        out = os.path.join(work, "results", "small")
        for s in chunking.RESULT_SUFFIXES:
            os.remove(os.path.join(out, "small" + s))
        record = os.path.join(out, "chunks", "chunk_002_run.txt")
        write(record, read(record).replace("exit status: 0\n", "exit status: 3\nstopped by: signal\n"))
        p = subprocess.run(["/usr/bin/python3", os.path.join(REPO, "workflow", "scripts", "merge_chunks.py"),
                            "--manifest", os.path.join(out, "manifest.json")],
                           cwd=work, capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 1)
        self.assertIn("merge stopped: chunk 3 (replicates 7 to 8) failed: its run record", p.stderr)
        self.assertIn("exit status 3 (signal); rerun it alone with: cd ", p.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "small_output.txt")))

    def interrupted(self, name, stop):
        """Starts the workflow in a folder of its own with every chunk's files
        written and its job still going, calls stop(process) and waits for
        snakemake to end; returns the command and the folder. The chunk jobs
        run a wrapper that runs the program, then waits while HANG exists (the
        workflow's own --check of the parameter file goes straight through)."""
        work = os.path.join(self.tmp, name)
        os.makedirs(work)
        hang = os.path.join(work, "HANG")
        write(hang, "")
        wrapper = os.path.join(work, "tarnwick-then-wait")
        write(wrapper, "#!/bin/sh\n"
              + f"[ \"$1\" = --check ] && exec '{tarnwick_binary()}' \"$@\"\n"
              + f"'{tarnwick_binary()}' \"$@\"; status=$?\n"
              + f"while [ -e '{hang}' ]; do sleep 0.1; done\nexit $status\n")
        os.chmod(wrapper, 0o755)
        cmd = (snakemake_command() + ["-s", SNAKEFILE, "-c", "3", "--config", f"params={SMALL}",
                                      "chunks=3", f"tarnwick={wrapper}"])
        first = subprocess.Popen(cmd, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        chunks = os.path.join(work, "results", "small", "chunks")
        records = [os.path.join(chunks, f"chunk_00{k}_run.txt") for k in range(3)]
        try:
            deadline = time.monotonic() + 120
            while (time.monotonic() < deadline and
                   not all(os.path.exists(r) and "exit status: 0" in read(r) for r in records)):
                time.sleep(0.1)
            stop(first)
            first.wait(timeout=120)
        finally:
            try:
                os.killpg(first.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        os.remove(hang)
        return cmd, work

    def assert_merged_as_uninterrupted(self, work):
        for s in SUFFIXES:
            self.assertEqual(read(os.path.join(work, "results", "small", "small" + s)),
                             read(os.path.join(self.out, "small" + s)), s)

    def test_a_rerun_after_ctrl_c_works_with_rerun_incomplete(self):
        # Ctrl-C reaches snakemake and its jobs (one process group); the jobs'
        # files may stay marked incomplete. The README's command reruns them whole.
        cmd, work = self.interrupted("ctrl-c", lambda p: os.killpg(p.pid, signal.SIGINT))
        again = subprocess.run(cmd + ["--rerun-incomplete"], cwd=work, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=600)
        self.assertEqual(again.returncode, 0, again.stdout[-3000:])
        self.assert_merged_as_uninterrupted(work)

    def test_a_rerun_after_snakemake_was_killed_works_with_unlock_and_rerun_incomplete(self):
        # snakemake killed (SIGKILL, a lost session) while its jobs run, the jobs
        # then stopped: the chunks' files stay marked incomplete and the folder locked.
        cmd, work = self.interrupted("killed", lambda p: p.kill())
        again = subprocess.run(cmd, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, timeout=600)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("IncompleteFilesException", again.stdout)
        self.assertIn("--rerun-incomplete", again.stdout)
        # As the README says: unlock the folder the killed snakemake held, then rerun.
        unlock = subprocess.run(cmd + ["--unlock"], cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=600)
        self.assertEqual(unlock.returncode, 0, unlock.stdout[-3000:])
        again = subprocess.run(cmd + ["--rerun-incomplete"], cwd=work, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=600)
        self.assertEqual(again.returncode, 0, again.stdout[-3000:])
        self.assert_merged_as_uninterrupted(work)


def main():
    """unittest's main, closed by one 'N passed, N failed' line."""
    prog = unittest.main(module="__main__", exit=False, verbosity=2 if "-v" in sys.argv else 1)
    r = prog.result
    bad = len(r.failures) + len(r.errors) + len(r.unexpectedSuccesses)
    print(f"workflow: {r.testsRun - bad - len(r.skipped)} passed, {bad} failed, {len(r.skipped)} skipped")
    return 1 if bad or not r.testsRun else 0


if __name__ == "__main__":
    sys.exit(main())
