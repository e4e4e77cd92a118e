#!/usr/bin/python3
"""Tests of the Python loaders and exports (python/tarnwick) on runs of the program.

  /usr/bin/python3 tests/python/test_tarnwick.py [-v]

Runs the program named by TARNWICK_BINARY (default build/Tarnwick); needs
Debian's python3-pandas.
"""

import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # no cache files in the checkout
# The checkout's package, unless the test is of an installed one (make test-python).
if not os.environ.get("TARNWICK_TEST_INSTALLED"):
    sys.path.insert(0, os.path.join(REPO, "python"))
sys.path.insert(0, os.path.join(REPO, "tests"))

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import tarnwick  # noqa: E402
from tarnwick import exports, quick, tables  # noqa: E402
from tarnwick.__main__ import main as command_line  # noqa: E402

import program_support  # noqa: E402
from program_support import EXAMPLES, binary  # noqa: E402,F401

edited = program_support.example_text


def run(folder, text, options, name="p.txt"):
    """Runs a parameter text in folder with options; returns the base of its result files."""
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "examples")):
        os.symlink(EXAMPLES, os.path.join(folder, "examples"))
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)
    program_support.run_in(folder, [*options, name])
    return os.path.join(folder, text.split("\n")[2].split()[0])


# Fixtures: every run writes every file; replicate counts kept small.
FIXTURES = {
    # two demes, three linked loci, stepwise, two Allee sets, two propagule values
    "colonisation": ("colonisation.txt", {4: "6 replicates"}),
    # three demes with unequal samples, deme 2 often too small: demes without copies
    "three_demes": ("colonisation.txt", {
        3: "three base", 4: "5 replicates", 5: "3 demes", 6: "1000 50 12 capacities",
        10: "- 0.05 0.02 / 0 - 0.05 / 0 0.05 - / migration", 14: "6 4 10 samples",
        15: "2 chromosomes", 16: "2 -1 loci", 17: "0.2 rate on chromosome 0", 18: "0.3 rate on chromosome 1\ns model",
        23: "0 retry"}),
    "kallele": ("kallele.txt", {}),
    "target": ("target.txt", {}),
    "conditioned": ("conditioned.txt", {}),
    "spectrum": ("spectrum.txt", {}),
    # stepwise states beyond 2^31: every mutation a multi-step of geometric size about 1e10
    "huge_states": ("colonisation.txt", {4: "3 replicates", 19: "0.01 mutation rate",
                                         20: "1 multi-step probability", 21: "1e-10 step probability"}),
}


def unbiased_h(states):
    n = len(states)
    if n < 2:
        return 0.0 if n == 1 else np.nan
    _, counts = np.unique(states, return_counts=True)
    return 1 - (counts * (counts - 1) / 2).sum() / (n * (n - 1) / 2)


def same(a, b):
    """Equal to the six significant digits the output file writes."""
    return (np.isnan(a) and np.isnan(b)) or float(f"{a:.6g}") == float(f"{b:.6g}")


def merged_run():
    """The small workflow case in three chunks, split, run and merged by the workflow's
    scripts (no snakemake needed); returns its folder (merged files: out/small_*)."""
    folder = os.path.join(Runs.scratch(), "chunked")
    if os.path.exists(os.path.join(folder, "out", "small_run.txt")):
        return folder
    os.makedirs(folder)
    scripts = os.path.join(REPO, "workflow", "scripts")
    small = os.path.join(REPO, "tests", "workflow", "small.txt")
    step = lambda script, *args: subprocess.run(
        ["/usr/bin/python3", os.path.join(scripts, script), *args], cwd=folder, check=True,
        capture_output=True, timeout=300)
    step("split_run.py", "--params", small, "--chunks", "3", "--outdir", "out",
         "--tarnwick", binary(), "--options=--genotypes --allstats")
    for k in range(3):
        step("run_chunk.py", "--manifest", "out/manifest.json", "--chunk", str(k))
    step("merge_chunks.py", "--manifest", "out/manifest.json")
    return folder


class Runs:
    """Every fixture run once per test process, with all switches on."""
    tmp = None
    bases = {}

    @classmethod
    def scratch(cls):
        if cls.tmp is None:
            cls.tmp = tempfile.mkdtemp(prefix="tarnwick-python-")
        return cls.tmp

    @classmethod
    def base(cls, name):
        cls.scratch()
        if name not in cls.bases:
            example, replace = FIXTURES[name]
            cls.bases[name] = run(os.path.join(cls.tmp, name), edited(example, replace),
                                  ["--allstats", "--genotypes", "--demography"])
        return cls.bases[name]


def tearDownModule():
    if Runs.tmp:
        shutil.rmtree(Runs.tmp, ignore_errors=True)


class LoadTest(unittest.TestCase):
    def test_ids_follow_the_row_order_with_each_replicates_propagule(self):
        t = tarnwick.load(Runs.base("colonisation"))
        out = t["output"]
        self.assertEqual(list(out.columns[:3]), ["allee_set", "replicate", "propagule"])
        self.assertEqual(list(out["allee_set"]), [1] * 6 + [2] * 6)
        self.assertEqual(list(out["replicate"]), list(range(1, 7)) * 2)
        self.assertEqual(list(out["propagule"]), ([0.1] + [10.0] * 5) * 2)
        with open(Runs.base("colonisation") + "_output.txt") as f:
            header = f.readline().split()
        self.assertEqual(list(out.columns[3:]), header)
        types = out.dtypes
        for c in ("allee_set", "replicate", "finaldemesize_0", "lastzero_1", "tau", "numberoftries"):
            self.assertEqual(types[c], np.int64, c)
        for c in ("propagule", "PIBD", "FST", "chr0_loc0_H_1", "P_samefounder_0"):
            self.assertEqual(types[c], np.float64, c)

    def test_genotypes_are_placed_by_deme_individual_and_copy(self):
        # Each deme's alleles and gene diversity at each locus, and its haplotypes along the
        # copies, recomputed from the long table, are the program's own columns.
        for name in ("colonisation", "three_demes", "kallele", "target", "conditioned"):
            with self.subTest(run=name):
                t = tarnwick.load(Runs.base(name))
                out, g = t["output"], t["genotypes"]
                self.assertFalse(g.empty)
                self.assertEqual(list(g.columns), tables.GENOTYPE_COLUMNS)
                self.assertTrue((g.dtypes == np.int64).all())
                loci = g[["chromosome", "locus"]].drop_duplicates()
                checked = 0
                for _, row in out.iterrows():
                    mine = g[(g["allee_set"] == row["allee_set"]) & (g["replicate"] == row["replicate"])]
                    if np.isnan(row["FST"] if "FST" in out else row["FST_0"]) and mine.empty:
                        continue
                    for d in sorted(set(mine["deme"])):
                        at_d = mine[mine["deme"] == d]
                        n = at_d["individual"].max()
                        self.assertEqual(sorted(set(at_d["individual"])), list(range(1, n + 1)))
                        for c, l in loci.itertuples(index=False):
                            x = at_d[(at_d["chromosome"] == c) & (at_d["locus"] == l)]
                            states = np.concatenate([x["copy1"], x["copy2"]])
                            self.assertEqual(len(np.unique(states)), row[f"chr{c}_loc{l}_num_alleles_{d}"])
                            self.assertTrue(same(unbiased_h(states), row[f"chr{c}_loc{l}_H_{d}"]))
                            checked += 1
                        for c in sorted(set(at_d["chromosome"])):
                            on = at_d[at_d["chromosome"] == c].sort_values(["individual", "locus"])
                            haplotypes = set()
                            for _, ind in on.groupby("individual"):
                                haplotypes.add(tuple(ind["copy1"]))
                                haplotypes.add(tuple(ind["copy2"]))
                            self.assertEqual(len(haplotypes), row[f"chr{c}_numhap_{d}"])
                    # A deme that could not supply its sample has no copies.
                    for d in range(len([c for c in out.columns if c.startswith("finaldemesize_")])):
                        if d not in set(mine["deme"]):
                            self.assertTrue(np.isnan(row[f"chr0_loc0_H_{d}"]))
                self.assertGreater(checked, 10)

    def test_the_whole_file_readers_give_the_plain_readers_tables(self):
        # The plain line-by-line readers are the oracle; the whole-file ones must vouch
        # for the program's own files (not leave them to the plain ones) and agree bit for bit.
        for name in FIXTURES:
            with self.subTest(fixture=name):
                base = Runs.base(name)
                run = tarnwick.read_run(base)
                quick = tables._output_quick(base + "_output.txt", run)
                self.assertIsNotNone(quick)
                plain = tables._output_plain(base + "_output.txt", run)
                self.assertTrue(quick[0].equals(plain[0]))
                floats = quick[0].select_dtypes("float64").columns
                self.assertTrue((quick[0][floats].to_numpy().view(np.uint64)
                                 == plain[0][floats].to_numpy().view(np.uint64)).all())
                self.assertTrue((quick[1] == plain[1]).all())
                out = plain[0]
                ids = list(zip(out["allee_set"], out["replicate"]))
                for suffix, key in (("_Dfile.txt", "demography"), ("_founder.txt", "founder")):
                    lengths = np.asarray(tables._line_lengths(run.first, key, out["tau"]), np.int64)
                    fast = tables._long_quick(base + suffix, out, lengths)
                    self.assertIsNotNone(fast, suffix)
                    slow = tables._long_lines(base + suffix, tables.read_lines(base + suffix), ids,
                                              "value", lengths)
                    for a, b in zip(fast, slow):
                        self.assertEqual(a.dtype, b.dtype)
                        self.assertTrue(np.array_equal(a, b), suffix)
                if tables._written(run.first, "genotypes") and run.first.model != "j":
                    rows = np.flatnonzero(plain[1])
                    finals = out[[f"finaldemesize_{d}" for d in range(run.first.demes)]].to_numpy()
                    fast = tables._genotypes_quick(base + "_Gfile.txt", run.first, out, rows, finals)
                    self.assertIsNotNone(fast)
                    with mock.patch.object(tables, "_genotypes_quick", lambda *a: None):
                        slow = tables._genotypes(base, run, out, plain[1])
                    self.assertTrue(fast.equals(slow))

    def test_the_output_reader_rounds_every_number_as_the_plain_reader(self):
        # pandas' default parser is exact only for up to 15 digits scaled by at most 10^22:
        # the whole-file reader parses the other tokens again (or the whole file with the
        # round-trip parser when they are many). Cells of a real file set to numbers past
        # both limits, and samples of the form the program writes (%g, 6 digits) over
        # exponents from -40 to 40, read bit for bit as the plain reader reads them.
        bits = lambda frame: frame.select_dtypes("float64").to_numpy().view(np.uint64)
        hard = ["1.23457e-33", "-9.87654e-300", "4.94066e-324", "2.2250738585072011e-308",
                "1.12345e-18", "1.23457e-17", "9.99999e+27", "9.84345e+28", "1e-005", "1.12345e-0018",
                "1.79769e+308", "9.99999e+22", "1E+23", "+1.5e-30", "8.5e-19", "-0", ".5", "5.",
                "9.515336145183083", "0.1234567890123456789", "123456789012345678901234567890",
                "0.000000000000000000001234", "inf", "-inf", "+inf", "-nan", "nan"]
        base = Runs.base("colonisation")
        run = tarnwick.read_run(base)
        with open(base + "_output.txt") as f:
            lines = f.read().split("\n")[:-1]
        header = lines[0].split()
        stats = [header.index(c) for c in tables.row_columns(run.first)[1]]
        full = [k for k in range(1, len(lines)) if len(lines[k].split()) == len(header)]
        for i, token in enumerate(hard):
            k, j = full[i % len(full)], stats[i // len(full)]
            tokens = lines[k].split(" ")
            tokens[j] = token
            lines[k] = " ".join(tokens)
        name = os.path.join(Runs.scratch(), "hard_output.txt")
        with open(name, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        fast, slow = tables._output_quick(name, run), tables._output_plain(name, run)
        self.assertIsNotNone(fast)
        self.assertTrue(fast[0].equals(slow[0]))
        self.assertTrue((bits(fast[0]) == bits(slow[0])).all())
        numbers = [t for t in hard if "n" not in t]
        alone = pd.read_csv(io.StringIO("\n".join(numbers)), header=None, dtype=np.float64)[0]
        self.assertTrue((alone.to_numpy().view(np.uint64)
                         != tables._numbers(numbers, "x", 1).view(np.uint64)).any())

        rng = np.random.default_rng(7)
        for share, precision in ((0.05, "high"), (1.0, "round_trip")):
            with self.subTest(exponents=share):
                n, ncol = 24000, 30
                wide = rng.random(n) < share
                e = np.where(wide, rng.integers(-40, 41, n), rng.integers(-4, 6, n))
                v = rng.uniform(1, 10, n) * 10.0 ** e.astype(np.float64) * rng.choice([-1, 1], n)
                tokens = [f"{x:.6g}" for x in v]
                body = "".join(" ".join(tokens[r:r + ncol]) + " \n" for r in range(0, n, ncol)).encode()
                with mock.patch.object(quick.pd, "read_csv", wraps=pd.read_csv) as parse:
                    values, _ = quick.output_rows(body, ncol, ncol, [])
                self.assertEqual(parse.call_args.kwargs["float_precision"], precision)
                self.assertTrue((values.ravel().view(np.uint64)
                                 == tables._numbers(tokens, "x", 1).view(np.uint64)).all())

    def test_long_files_in_another_layout_or_many_pieces_read_as_the_plain_reader(self):
        # Lines of one length (colonisation) and of many (target); the program's layout, no
        # trailing blank, two blanks; one piece and pieces of 64 bytes.
        layouts = {"as written": lambda line: line, "no trailing blank": lambda line: line.rstrip(" "),
                   "two blanks": lambda line: line.replace(" ", "  ")}
        for fixture in ("colonisation", "target"):
            base = Runs.base(fixture)
            run = tarnwick.read_run(base)
            out = tables._output_plain(base + "_output.txt", run)[0]
            ids = list(zip(out["allee_set"], out["replicate"]))
            lengths = tables._line_lengths(run.first, "demography", out["tau"])
            lines = tables.read_lines(base + "_Dfile.txt")
            for layout, change in layouts.items():
                name = os.path.join(Runs.scratch(), f"{fixture}_{layout}_Dfile.txt".replace(" ", "_"))
                with open(name, "w") as f:
                    f.write("".join(change(line) + "\n" for line in lines))
                slow = tables._long_lines(name, tables.read_lines(name), ids, "size", lengths)
                for piece in (quick.PIECE_BYTES, 64):
                    with self.subTest(fixture=fixture, layout=layout, piece=piece):
                        with mock.patch.object(quick, "PIECE_BYTES", piece):
                            fast = tables._long_quick(name, out, lengths)
                        self.assertIsNotNone(fast)
                        for a, b in zip(fast, slow):
                            self.assertEqual(a.dtype, b.dtype)
                            self.assertTrue(np.array_equal(a, b))

    def test_load_leaves_numpys_huge_page_request_as_it_was(self):
        setter = quick._set_madvise_hugepage
        if setter is None:
            self.skipTest("this numpy has no huge-page request")
        before = setter(True)
        self.addCleanup(setter, before)
        for state in (True, False):
            with self.subTest(state=state):
                setter(state)
                tarnwick.load(Runs.base("colonisation"))
                with self.assertRaises(tarnwick.TarnwickError):
                    tarnwick.load(os.path.join(Runs.scratch(), "no_such_run"))
                self.assertEqual(setter(state), state)

    def test_ragged_demography_and_founder_lines(self):
        for name in ("target", "conditioned", "colonisation"):
            with self.subTest(run=name):
                t = tarnwick.load(Runs.base(name))
                out, dem, fou = t["output"], t["demography"], t["founders"]
                self.assertEqual(list(dem.columns), ["allee_set", "replicate", "generation", "deme", "size"])
                self.assertEqual(list(fou.columns), ["allee_set", "replicate", "generation", "deme", "immigrants"])
                records = dem.groupby(["allee_set", "replicate"]).size()
                self.assertEqual(list(records), list(out["tau"]))
                last = dem.groupby(["allee_set", "replicate"])["size"].last()
                self.assertEqual(list(last), list(out["finaldemesize_1"]))
                self.assertEqual(str(fou["generation"].dtype), "Int64")
                if name == "conditioned":
                    self.assertTrue(fou["generation"].isna().all())
                    self.assertEqual(len(fou), len(out))
                else:
                    self.assertFalse(fou["generation"].isna().any())
                    self.assertEqual(fou.groupby(["allee_set", "replicate"])["generation"].min().unique().tolist(), [1])
                if name == "target":
                    self.assertGreater(records.nunique(), 1)  # lines of different lengths

    def test_every_colonised_deme_with_demography_all(self):
        for name in ("three_demes", "target", "conditioned"):
            with self.subTest(run=name):
                example, replace = FIXTURES[name]
                base = run(os.path.join(Runs.scratch(), name + "_all"), edited(example, replace),
                           ["--allstats", "--genotypes", "--demography", "--demography-all"])
                every, deme1 = tarnwick.load(base), tarnwick.load(Runs.base(name))
                demes = tarnwick.read_run(base).first.demes
                for table in ("demography", "founders"):
                    t = every[table]
                    self.assertEqual(sorted(t["deme"].unique()), list(range(1, demes)))
                    one = t[t["deme"] == 1].reset_index(drop=True)
                    pd.testing.assert_frame_equal(one, deme1[table])
                    # as many rows for every deme, generation by generation
                    self.assertEqual(t.groupby("deme").size().nunique(), 1)
                last = every["demography"].groupby(["allee_set", "replicate", "deme"])["size"].last()
                for d in range(1, demes):
                    self.assertEqual(list(last.xs(d, level="deme")),
                                     list(every["output"][f"finaldemesize_{d}"]))
                # A later run without the option: its record does not name the old files.
                shutil.copy(Runs.base(name) + "_run.txt", base + "_run.txt")
                self.assertEqual(sorted(tarnwick.load(base)["demography"]["deme"].unique()), [1])

    def test_model_j_names_every_cell_once(self):
        t = tarnwick.load(Runs.base("spectrum"))
        out = t["output"]
        self.assertTrue(out.columns.is_unique)
        self.assertIn("m_0_1", out.columns)
        self.assertIn("v_2_2", out.columns)
        self.assertTrue(t["genotypes"].empty)
        self.assertEqual(tables.spectrum_name("m", 1, 10), "m_1_10")

    def test_missing_rows_and_unnamed_pairwise_values(self):
        # Only deme 1 is sampled and often dies out: rows without a sample; --pwfst alone.
        folder = os.path.join(Runs.scratch(), "pwfst")
        text = edited("colonisation.txt", {3: "pw base", 4: "10 replicates", 9: "0.05 extinction",
                                           14: "0 4 samples", 23: "0 retry"})
        base = run(folder, text, ["--pwfst", "--no-allstats", "--genotypes"])
        t = tarnwick.load(base)
        out = t["output"]
        self.assertIn("chr0_loc2_pairwiseFST1_0", out.columns)
        missing = out["FST"].isna() & out["P_samefounder_0"].isna()
        self.assertTrue(missing.any() and not missing.all(), list(out["FST"]))
        self.assertEqual(t["genotypes"].groupby(["allee_set", "replicate"]).ngroups, (~missing).sum())
        # the raw '-nan' or 'nan' of a file read as NaN
        self.assertTrue(np.isnan(tables._numbers(["-nan", "nan"], "x", 1)).all())

    def test_a_merged_chunked_run_loads_as_one_run(self):
        folder = merged_run()
        t = tarnwick.load(os.path.join(folder, "out", "small"))
        out = t["output"]
        self.assertEqual(list(out["replicate"]), list(range(1, 9)) * 2)
        self.assertEqual(list(out["propagule"]), [5, 7, 11, 13, 17, 17, 17, 17] * 2)
        # each chunk's rows are its own run's, under the merged ids
        chunk = tarnwick.load(os.path.join(folder, "out", "chunks", "chunk_001"))
        mine = out[out["replicate"].between(4, 6)].drop(columns=["replicate"]).reset_index(drop=True)
        pd.testing.assert_frame_equal(mine, chunk["output"].drop(columns=["replicate"]))
        g, cg = t["genotypes"], chunk["genotypes"]
        self.assertEqual(len(g[g["replicate"].between(4, 6)]), len(cg))

    def test_files_that_do_not_fit_are_refused_naming_them(self):
        base = Runs.base("colonisation")
        folder = os.path.join(Runs.scratch(), "broken")
        shutil.copytree(os.path.dirname(base), folder, symlinks=True)
        broken = os.path.join(folder, "test")
        with open(broken + "_Gfile.txt") as f:
            lines = f.read().split("\n")
        with open(broken + "_Gfile.txt", "w") as f:
            f.write("\n".join([lines[0] + "7 "] + lines[1:]))
        with self.assertRaisesRegex(tarnwick.TarnwickError, r"_Gfile.txt, line 1: \d+ allele states, expected"):
            tarnwick.load(broken)
        with open(broken + "_Dfile.txt", "a") as f:
            f.write("5 6")
        with self.assertRaisesRegex(tarnwick.TarnwickError, "_Dfile.txt ends in the middle of a line"):
            tarnwick.load(broken)
        with open(broken + "_run.txt") as f:
            record = f.read()
        with open(broken + "_run.txt", "w") as f:
            f.write(record.replace(tarnwick.records.SETTINGS_LINE, "settings:"))
        with self.assertRaisesRegex(tarnwick.TarnwickError, "holds no settings"):
            tarnwick.load(broken)

    def test_a_record_of_a_latin1_parameter_file_is_utf8_and_both_loaders_read_one_that_is_not(self):
        # A comment in Latin-1 (é is the byte 0xe9): the program records U+FFFD in its
        # place; a record written before that holds the raw byte, which both loaders
        # still read (its free text leniently).
        folder = os.path.join(Runs.scratch(), "latin1")
        text = edited("colonisation.txt", {1: "caf\xe9 run", 3: "latin base", 4: "2 replicates"})
        os.makedirs(folder)
        with open(os.path.join(folder, "p.txt"), "wb") as f:
            f.write(text.encode("latin-1"))
        p = subprocess.run([binary(), "p.txt"], cwd=folder, capture_output=True, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        base = os.path.join(folder, "latin")
        with open(base + "_run.txt", "rb") as f:
            record = f.read()
        self.assertIn("caf\ufffd run\n".encode(), record.decode("utf-8").encode())
        self.assertNotIn(b"\xe9", record)
        old = os.path.join(folder, "old")
        os.makedirs(old)
        for suffix in exports.RUN_FILES:
            shutil.copy(base + suffix, os.path.join(old, "latin" + suffix))
        with open(os.path.join(old, "latin_run.txt"), "wb") as f:
            f.write(record.replace("caf\ufffd".encode(), b"caf\xe9"))
        for b in (base, os.path.join(old, "latin")):
            self.assertEqual(len(tarnwick.load(b)["output"]), 4, b)
            if shutil.which("Rscript"):
                r = subprocess.run(["Rscript", "-e", f'source("{os.path.join(REPO, "R", "R", "tarnwick.R")}"); '
                                    f'cat(nrow(read_tarnwick("{b}")$output))'],
                                   capture_output=True, text=True, timeout=300)
                self.assertEqual((r.returncode, r.stdout), (0, "4"), r.stderr)


class ExportTest(unittest.TestCase):
    def test_genepop_has_a_pop_per_deme_and_whole_genotypes(self):
        base = Runs.base("three_demes")
        t = tarnwick.load(base)
        g = t["genotypes"]
        a, r = (int(v) for v in g[["allee_set", "replicate"]].iloc[0])
        out = os.path.join(Runs.scratch(), "r.gen")
        self.assertEqual(command_line(["export", "--format", "genepop", "--replicate", str(r),
                                                "--allee-set", str(a), base, out]), 0)
        with open(out) as f:
            lines = f.read().split("\n")[:-1]
        mine = g[(g["allee_set"] == a) & (g["replicate"] == r)]
        loci = len(mine[["chromosome", "locus"]].drop_duplicates())
        self.assertEqual(lines[1:1 + loci], [f"chr{c}_loc{l}" for c in range(2) for l in range(2)])
        body = lines[1 + loci:]
        self.assertEqual(sum(1 for x in body if x == "Pop"), mine["deme"].nunique())
        people = [x for x in body if x != "Pop"]
        self.assertEqual(len(people), len(mine) // loci)
        for x in people:
            name, codes = x.split(" , ")
            self.assertRegex(name, r"^deme\d_\d+$")
            self.assertEqual(len(codes.split()), loci)
            for code in codes.split():
                self.assertRegex(code, r"^\d{6}$")
                self.assertNotIn("000", (code[:3], code[3:]))
        first = mine[(mine["deme"] == mine["deme"].min()) & (mine["individual"] == 1)].sort_values(["chromosome", "locus"])
        expected = " ".join(f"{p + 500:03d}{q + 500:03d}" for p, q in zip(first["copy1"], first["copy2"]))
        self.assertIn(f"deme{mine['deme'].min()}_1 , {expected}", people)

    def test_genepop_codes_are_k_allele_states_as_they_are_and_stepwise_states_plus_500(self):
        # Every code of every individual, against the genotype file's states.
        for fixture, offset in (("kallele", 0), ("colonisation", 500)):
            base = Runs.base(fixture)
            g = tarnwick.load(base)["genotypes"]
            g = g[(g["allee_set"] == 1) & (g["replicate"] == 1)]
            out = os.path.join(Runs.scratch(), f"{fixture}.gen")
            self.assertEqual(command_line(["export", "--format", "genepop", "--replicate", "1", base, out]), 0)
            with open(out) as f:
                lines = f.read().split("\n")[:-1]
            self.assertEqual("(allele = state + 500)" in lines[0], offset == 500, lines[0])
            expected = []
            for (d, i), rows in g.groupby(["deme", "individual"], sort=True):
                rows = rows.sort_values(["chromosome", "locus"])
                codes = " ".join(f"{p + offset:03d}{q + offset:03d}" for p, q in zip(rows["copy1"], rows["copy2"]))
                expected.append(f"deme{d}_{i} , {codes}")
            self.assertEqual([x for x in lines if " , " in x], expected, fixture)
            if offset == 0:
                states = set(g["copy1"]) | set(g["copy2"])
                self.assertTrue(states <= {1, 2, 3, 4} and len(states) >= 2, states)

    def test_genepop_refuses_a_locus_that_does_not_fit(self):
        g = pd.DataFrame({"allee_set": [1, 1], "replicate": [1, 1], "deme": [0, 0],
                          "individual": [1, 1], "chromosome": [0, 0], "locus": [0, 1],
                          "copy1": [3, -499], "copy2": [0, 500]})
        t = {"output": pd.DataFrame({"allee_set": [1], "replicate": [1]}), "genotypes": g}
        with self.assertRaisesRegex(tarnwick.TarnwickError, "locus chr0_loc1: allele states -499 to 500 do not fit"):
            tarnwick.genepop_text(t, "s", 1, 1)
        g.loc[1, "copy2"] = 499
        self.assertIn("deme0_1 , 503500 001999", tarnwick.genepop_text(t, "s", 1, 1))
        g["copy1"], g["copy2"] = [3, 1], [1, 1000]
        with self.assertRaisesRegex(tarnwick.TarnwickError, "locus chr0_loc1: allele states 1 to 1000"):
            tarnwick.genepop_text(t, "k", 1, 1)
        with self.assertRaisesRegex(tarnwick.TarnwickError, "no replicate 2 in Allee set 1"):
            tarnwick.genepop_text(t, "k", 1, 2)

    def test_structure_rows_and_map_distances(self):
        base = Runs.base("three_demes")
        t = tarnwick.load(base)
        g = t["genotypes"]
        a, r = (int(v) for v in g[["allee_set", "replicate"]].iloc[0])
        text = tarnwick.structure_text(t, [[0.2], [0.3]], a, r, map_distances=True).split("\n")[:-1]
        self.assertEqual(text[0], "chr0_loc0 chr0_loc1 chr1_loc0 chr1_loc1")
        self.assertEqual(text[1].split(), ["-1", f"{-np.log(0.6) / 2:.6g}", "-1", f"{-np.log(0.4) / 2:.6g}"])
        mine = g[(g["allee_set"] == a) & (g["replicate"] == r)]
        self.assertEqual(len(text) - 2, len(mine) // 4)
        one = mine[(mine["deme"] == mine["deme"].min()) & (mine["individual"] == 1)].sort_values(["chromosome", "locus"])
        values = [str(v) for p in zip(one["copy1"], one["copy2"]) for v in p]
        self.assertIn(" ".join([f"deme{mine['deme'].min()}_1", str(mine["deme"].min() + 1)] + values), text)
        self.assertEqual(exports.map_distance(0.5), -1)
        with self.assertRaisesRegex(tarnwick.TarnwickError, "model 'j' draws no allele states"):
            tarnwick.export(Runs.base("spectrum"), "structure", 1, os.path.join(Runs.scratch(), "j.str"))

    def test_an_export_never_replaces_an_input_and_replaces_its_output_whole(self):
        folder = os.path.join(Runs.scratch(), "exported")
        shutil.copytree(os.path.dirname(Runs.base("three_demes")), folder, symlinks=True)
        base = os.path.join(folder, "three")
        r = str(int(tarnwick.load(base)["genotypes"]["replicate"].iloc[0]))
        export = lambda out: command_line(["export", "--format", "genepop", "--replicate", r,
                                           base, out])
        os.symlink(base + "_Gfile.txt", os.path.join(folder, "soft.gen"))
        os.link(base + "_run.txt", os.path.join(folder, "hard.gen"))

        def snapshot():
            files = {}
            for n in os.listdir(folder):
                if os.path.isfile(os.path.join(folder, n)):
                    with open(os.path.join(folder, n), "rb") as f:
                        files[n] = f.read()
            return files
        before = snapshot()
        for out in (base + "_output.txt", base + "_Gfile.txt", os.path.join(folder, "soft.gen"),
                    os.path.join(folder, "hard.gen")):
            self.assertEqual(export(out), 1, out)
        self.assertEqual(snapshot(), before)
        # Through a link the target is replaced whole and the link stays.
        target = os.path.join(Runs.scratch(), "target.gen")
        link = os.path.join(Runs.scratch(), "link.gen")
        with open(target, "w") as f:
            f.write("earlier\n")
        os.symlink(target, link)
        self.assertEqual(export(link), 0)
        self.assertTrue(os.path.islink(link))
        with open(target) as f:
            self.assertTrue(f.read().startswith("Tarnwick"))
        # A write that fails (a file-size limit) leaves the earlier file as it was, and no
        # temporary or lock file.
        failed = subprocess.run(
            ["sh", "-c", 'ulimit -f 1 && exec "$@"', "sh", "/usr/bin/python3", "-m", "tarnwick",
             "export", "--format", "genepop", "--replicate", r, base, "--", target],
            cwd=Runs.scratch(), capture_output=True, text=True, timeout=120,
            env=dict(os.environ, PYTHONPATH=os.path.join(REPO, "python")))
        self.assertEqual(failed.returncode, 4, failed.stderr)
        self.assertIn("File too large", failed.stderr)
        with open(target) as f:
            self.assertTrue(f.read().startswith("Tarnwick"))
        self.assertEqual([n for n in os.listdir(Runs.scratch()) if n.startswith("target.gen.")], [])
        # A FIFO is written directly (it has nothing to replace) and stays a FIFO.
        fifo = os.path.join(Runs.scratch(), "export.fifo")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        self.assertEqual(export(fifo), 0)
        self.assertTrue(reader.communicate(timeout=60)[0].startswith(b"Tarnwick"))
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))


def main():
    prog = unittest.main(module="__main__", exit=False, verbosity=2 if "-v" in sys.argv else 1)
    r = prog.result
    bad = len(r.failures) + len(r.errors)
    return 1 if bad or not r.testsRun else 0


if __name__ == "__main__":
    sys.exit(main())
