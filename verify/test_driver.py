"""Tests of the verification driver itself: the parameter files it writes are
read back by a reader that follows the file grammar character by character,
the result-file parsers run on hand-made files, and the expectations of
theory.py are checked against small Monte Carlo simulations of the same
rules. Run: /usr/bin/python3 -m unittest verify/test_driver.py"""

import math
import os
import re
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import checks  # noqa: E402
import theory as th  # noqa: E402
from tarnwick_files import read_int_lines, read_output  # noqa: E402

NUM = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


class Stream:
    """Formatted extraction as the parameter reader does it."""

    def __init__(self, text):
        self.s, self.i = text, 0

    def blanks(self):
        while self.i < len(self.s) and self.s[self.i] in " \t\n":
            self.i += 1

    def number(self):
        self.blanks()
        m = NUM.match(self.s, self.i)
        assert m, f"no number at {self.s[self.i:self.i + 20]!r}"
        self.i = m.end()
        return float(m.group(0))

    def letter(self):
        self.blanks()
        self.i += 1
        return self.s[self.i - 1]

    def word(self):
        self.blanks()
        j = self.i
        while self.i < len(self.s) and self.s[self.i] not in " \t\n":
            self.i += 1
        return self.s[j:self.i]

    def skip_line(self):
        j = self.s.find("\n", self.i)
        self.i = len(self.s) if j < 0 else j + 1

    def skip(self, n):
        self.i += n

    def peek(self):
        return self.s[self.i]


def read_list(st, groups):
    out, cur = [], []
    while True:
        cur.append(st.number())
        st.skip(1)
        st.blanks()
        sep = st.letter()
        if groups and sep == "|" and len(cur) < 3:
            continue
        out.append(cur)
        cur = []
        if sep != "&":
            st.skip_line()
            return out


def read_matrix(st, D, first_width):
    rows = []
    for i in range(D):
        row = []
        for j in range(D):
            if i == j:
                st.skip(first_width if i == 0 else 3)
                row.append(None)
            else:
                row.append(st.number())
        st.skip(3)
        rows.append(row)
    st.skip_line()
    return rows


def parse(text):
    st = Stream(text)
    p = {}
    st.skip_line()
    assert st.letter() == "n"
    p["seed"] = st.number(); st.skip_line()
    p["base"] = st.word(); st.skip_line()
    p["replicates"] = st.number(); st.skip_line()
    D = int(st.number()); st.skip_line()
    p["capacities"] = [st.number() for _ in range(D)]; st.skip_line()
    p["growthrate"] = st.number(); st.skip_line()
    p["allee"] = [tuple(g + [0.0] * (3 - len(g))) for g in read_list(st, True)]
    p["extinction"] = st.number(); st.skip_line()
    p["migration"] = read_matrix(st, D, 2)
    p["propagules"] = [g[0] for g in read_list(st, False)]
    p["multimig"] = st.number(); st.skip_line()
    p["generations"] = st.number(); st.skip_line()
    p["samples"] = [st.number() for _ in range(D)]; st.skip_line()
    M = int(st.number()); st.skip_line()
    loci = []
    for _ in range(M):
        v = st.number()
        if v == -1:
            loci = [loci[0]] * M
            break
        loci.append(int(v))
    st.skip_line()
    p["loci"] = loci
    rates = []
    if any(l >= 2 for l in loci):
        for L in loci:
            r = []
            while len(r) < L - 1:
                v = st.number()
                if v == -1:
                    r = [r[0]] * (L - 1)
                    break
                r.append(v)
            rates.append(r)
            st.skip_line()
    p["rates"] = rates
    model = st.letter(); st.skip_line()
    p["model"] = model
    if model == "k":
        K = int(st.number()); st.skip_line()
        p["matrix"] = read_matrix(st, K, 3)
    if model == "j":
        p["jsfs"] = st.number(); st.skip_line()
    else:
        p["mutation"] = []
        for _ in range(3):
            p["mutation"].append(st.number()); st.skip_line()
    p["offspring"] = st.letter(); st.skip_line()
    p["retry"] = st.number(); st.skip_line()
    p["target"] = st.number()
    if p["target"] >= 1:
        st.skip(1)
        p["condition"] = None if st.peek() == "#" else st.word()
    st.skip_line()
    assert st.i == len(st.s), f"text left after the last entry: {st.s[st.i:]!r}"
    return p


class ParameterFiles(unittest.TestCase):
    def test_every_scenario_reads_back(self):
        for group in checks.all_groups(1.0):
            for scen, cond in group.scenarios:
                if cond is not None:
                    scen.conditionfile = "condition.txt"
                with self.subTest(scen.name):
                    p = parse(scen.text())
                    self.assertEqual(p["base"], scen.name)
                    self.assertEqual(p["replicates"], scen.replicates)
                    self.assertEqual(p["capacities"], list(scen.capacities))
                    self.assertEqual(p["allee"], [tuple(map(float, a)) for a in scen.alleesets])
                    for i, row in enumerate(scen.migration):
                        for j, v in enumerate(row):
                            if i != j:
                                self.assertEqual(p["migration"][i][j], v)
                    self.assertEqual(p["propagules"], list(scen.propagules))
                    self.assertEqual(p["generations"], scen.generations)
                    self.assertEqual(p["samples"], list(scen.samplesizes))
                    self.assertEqual(p["loci"], list(scen.loci))
                    for L, r, rr in zip(scen.loci, scen.recombination or [0] * 9, p["rates"]):
                        self.assertEqual(rr, [r] * (L - 1))
                    self.assertEqual(p["model"], scen.mutationmodel)
                    if scen.mutationmodel == "j":
                        self.assertEqual(p["jsfs"], scen.jsfs_mu)
                    else:
                        self.assertEqual(p["mutation"], list(scen.mutation))
                    if scen.mutationmodel == "k":
                        for i, row in enumerate(scen.mutationmatrix):
                            for j, v in enumerate(row):
                                if i != j:
                                    self.assertEqual(p["matrix"][i][j], v)
                    self.assertEqual(p["offspring"], scen.offspringmodel)
                    self.assertEqual(p["target"], scen.targetstate)
                    if scen.targetstate:
                        self.assertEqual(p["condition"], "condition.txt")

    def test_grammar_examples_of_the_file_format(self):
        # the migration and allele matrices of the documented examples
        st = Stream("- 0.1 0.2 / 0.3 - 0.4 / 0.5 0.6 - / migration\nnext")
        self.assertEqual(read_matrix(st, 3, 2), [[None, 0.1, 0.2], [0.3, None, 0.4],
                                                 [0.5, 0.6, None]])
        self.assertEqual(st.s[st.i:], "next")
        from tarnwick_files import allele_matrix_line, migration_line
        self.assertEqual(migration_line([[0, 0.1, 0.2], [0.3, 0, 0.4], [0.5, 0.6, 0]]),
                         "- 0.1 0.2 / 0.3 - 0.4 / 0.5 0.6 - /")
        st = Stream(allele_matrix_line([[0, 0.3], [0.2, 0]]) + " matrix\nnext")
        self.assertEqual(read_matrix(st, 2, 3), [[None, 0.3], [0.2, None]])
        self.assertEqual(st.s[st.i:], "next")


class ResultFiles(unittest.TestCase):
    def write(self, text):
        fd, path = tempfile.mkstemp()
        with os.fdopen(fd, "w") as f:
            f.write(text)
        self.addCleanup(os.remove, path)
        return path

    def test_output_table_with_missing_values(self):
        path = self.write("finaldemesize_0 finaldemesize_1 tau PIBD Het numhap \n"
                          "1000 0 1 0 0.5 -nan \n1000 3 2 0 nan nan\n")
        out = read_output(path)
        self.assertEqual(out.column("finaldemesize_1"), [0, 3])
        self.assertEqual(out.column("Het")[0], 0.5)
        self.assertTrue(math.isnan(out.column("Het")[1]))
        self.assertTrue(math.isnan(out.column("numhap")[0]))

    def test_spectrum_cells_by_position(self):
        # sample sizes (1, 1): cells m00 v00 m01 v01 m02 v02 m10 ... m22 v22
        names = [f"{w}{i}{j}" for i in range(3) for j in range(3) for w in "mv"]
        vals = list(range(18))
        path = self.write("PIBD " + " ".join(names) + " P_samefounder_0 \n0 "
                          + " ".join(map(str, vals)) + " 1 \n")
        out = read_output(path)
        self.assertEqual(checks.jsfs_column(out, 1, 2, 1), [10.0])
        self.assertEqual(checks.jsfs_column(out, 1, 2, 1, "v"), [11.0])
        # a 21 x 1 spectrum, where m110 would be ambiguous by name
        names = [f"{w}{i}0" for i in range(21) for w in "mv"]
        path = self.write("PIBD " + " ".join(names) + " \n0 " + " ".join(
            str(k) for k in range(42)) + " \n")
        self.assertEqual(checks.jsfs_column(read_output(path), 11, 0, 0), [22.0])

    def test_founder_and_demography_lines(self):
        path = self.write("3 0 0 \n\n5 \n")
        self.assertEqual([list(x) for x in read_int_lines(path)], [[3, 0, 0], [], [5]])
        self.assertEqual(read_int_lines(self.write("")), [])


class Expectations(unittest.TestCase):
    """The formulas against direct simulation of the rules they summarise."""
    rng = np.random.default_rng(2024)

    def draw_next(self, model, N, K, g, a, b, c, reps):
        lam = th.growth_factor(N, K, g, a, b)
        x, rng, out = lam * N, self.rng, []
        for _ in range(reps):
            if model == "f":
                F = N // 2
                base = max(0, math.ceil(x / F) - 1)
                rem = (x - base * F) / F
                B1 = rng.binomial(F, 0.8 * rem)
                B2 = rng.binomial(F - B1, 0.1 * rem / (1 - 0.8 * rem))
                out.append(B1 + base * F + 2 * B2)
            elif model == "e":
                F = rng.poisson(N * N * c)
                out.append(rng.poisson(lam / (c * N), F).sum())
            elif model == "n":
                F = N // 4
                p = 1 / (x / (2 * F) + 1)
                out.append(rng.poisson(rng.gamma(2, (1 - p) / p, F)).sum())
            elif model == "m":
                F = 2 * (N // 4)
                m = x / F
                out.append((rng.geometric(1 / (m + 1), F) - 1).sum())
            elif model == "g":
                F = rng.poisson(x * 0.5)
                out.append((rng.geometric(1 / 3, F) - 1).sum())
            elif model == "d":
                F = N // 4
                out.append(rng.binomial(8, x / F / 8, F).sum())
        return np.array(out)

    def test_offspring_moments(self):
        for model in "fengmd":
            for N in (20, 70):
                with self.subTest(model=model, N=N):
                    v = self.draw_next(model, N, 100, 0.8, 0.05, 0.2, 0.05, 40000)
                    em, ev = th.offspring_moments(model, N, 100, 0.8, 0.05, 0.2, 0.05)
                    self.assertAlmostEqual(v.mean() / em, 1.0, delta=4 * math.sqrt(ev / 40000) / em)
                    self.assertAlmostEqual(v.var() / ev, 1.0, delta=0.05)

    def test_source_family_coalescence(self):
        # draw the source families of model 'g' and assign two offspring
        N, reps, same = 60, 20000, 0
        for _ in range(reps):
            fam, r = [], N
            while r:
                v = min(self.rng.geometric(1 / 3) - 1, r)
                r -= v
                fam.append(v)
            lab = np.repeat(np.arange(len(fam)), fam)
            i, j = self.rng.choice(N, 2, replace=False)
            same += lab[i] == lab[j]
        p = th.source_same_family("g", N)
        self.assertAlmostEqual(same / reps, p, delta=4 * math.sqrt(p / reps))

    def test_source_families_of_f_with_an_odd_size(self):
        # the pick rule of the backward pass: x = (G - i) u, the first family
        # whose running count exceeds x, else the last one
        for N in (25, 101):
            fam0 = th.source_families_f(N)
            reps, same = 40000, 0
            for _ in range(reps):
                fam = list(fam0)
                picks = []
                for i in range(2):
                    x = (N - i) * self.rng.random()
                    cum, f = 0, len(fam) - 1
                    for k, w in enumerate(fam):
                        cum += w
                        if x < cum:
                            f = k
                            break
                    fam[f] -= 1
                    picks.append(f)
                same += picks[0] == picks[1]
            p = th.source_same_family("f", N)
            self.assertAlmostEqual(same / reps, p, delta=4 * math.sqrt(p / reps), msg=N)

    def draw_families(self, model, Np, K, g, c, reps):
        """Offspring totals and sum v(v-1) of the families of one
        reproduction step, drawn by the rules of the forward model."""
        rng = self.rng
        x = th.growth_factor(Np, K, g, 0.0, 0.0) * Np
        fixed = {"h": Np // 4, "b": Np // 2, "c": 2 * (Np // 4), "d": Np // 4,
                 "m": 2 * (Np // 4), "n": Np // 4, "f": Np // 2}
        if model in fixed:
            F = fixed[model]
            m = x / F
            if model == "h":
                v = rng.poisson(m, (reps, F))
            elif model in "bc":
                v = rng.binomial(4, m / 4, (reps, F))
            elif model == "d":
                v = rng.binomial(8, m / 8, (reps, F))
            elif model == "m":
                v = rng.geometric(1 / (m + 1), (reps, F)) - 1
            elif model == "n":
                p = 1 / (x / (2 * F) + 1)
                v = rng.poisson(rng.gamma(2, (1 - p) / p, (reps, F)))
            else:
                base = max(0, math.ceil(x / F) - 1)
                rem = (x - base * F) / F
                v = base + rng.choice(3, (reps, F), p=[1 - 0.9 * rem, 0.8 * rem, 0.1 * rem])
            return v.sum(axis=1), (v * (v - 1)).sum(axis=1)
        if model == "t":
            F = rng.poisson(x * 0.5, reps)
            return 2 * F, 2 * F
        meanF, per = {"g": (x / 2, 2.0), "q": (x / 2, 2.0), "i": (x / min(5, 2 * K / Np),
                      min(5, 2 * K / Np)), "e": (Np * Np * c, x / Np / (c * Np))}[model]
        F = rng.poisson(meanF, reps)
        top = F.max()
        mask = np.arange(top)[None, :] < F[:, None]
        if model == "g":
            v = rng.geometric(1 / 3, (reps, top)) - 1
        else:
            v = rng.poisson(per, (reps, top))
        v = v * mask
        return v.sum(axis=1), (v * (v - 1)).sum(axis=1)

    def test_recorded_family_pairs_given_the_offspring_total(self):
        Np, K, g, c = 40, 40, 1.0, 0.05
        for model in "hbcdmnftgqie":
            with self.subTest(model=model):
                tot, pairs = self.draw_families(model, Np, K, g, c, 200000)
                for Nc in (36, 40, 44):
                    sel = tot == Nc
                    if model == "t" and Nc % 2:
                        continue
                    vals = pairs[sel] / (Nc * (Nc - 1.0))
                    expect = th.recorded_same_family(model, Np, Nc, K, g, 0.0, 0.0, c)[0]
                    se = vals.std(ddof=1) / math.sqrt(len(vals))
                    self.assertGreater(len(vals), 2000)
                    self.assertAlmostEqual(vals.mean(), expect, delta=4 * se + 1e-12,
                                           msg=f"{model} Nc={Nc}")

    def test_phi_table_is_the_large_source_limit(self):
        for m in th.MODELS:
            self.assertAlmostEqual(th.phi_limit(m), th.PHI[m], places=6, msg=m)
            self.assertAlmostEqual(2 * 2000 * th.source_pair_rates(m, 2000)[1], th.PHI[m],
                                   delta=0.01 * th.PHI[m], msg=m)

    def test_diversity_formulas_agree_in_the_large_population_limit(self):
        self.assertAlmostEqual(th.H_stepwise_discrete(1e-5, 1e-5 / 2), th.H_stepwise_ohta_kimura(4),
                               places=4)
        self.assertAlmostEqual(th.H_kallele_discrete(1e-5, 1e-5 / 2, 4), th.H_kallele(4, 4),
                               places=4)
        self.assertAlmostEqual(th.H_kallele(1.0, 10 ** 9), 0.5, places=6)  # infinite alleles

    def test_expected_PIBD_against_the_chain(self):
        M = checks.COND_MATRIX
        q = th.chain_probabilities(M)
        vals = []
        for _ in range(20000):
            N, p, sizes = 2, 0.0, [0, 2]
            while N < len(M):
                p = 1 / N + p * (1 - 1 / N)
                N = self.rng.choice(len(M), p=q[N - 1]) + 1
                sizes.append(N)
            self.assertEqual(th.PIBD_recursion(sizes, len(M)), p)
            vals.append(p)
        self.assertAlmostEqual(np.mean(vals), th.expected_PIBD(M, 2),
                               delta=4 * np.std(vals) / math.sqrt(len(vals)))


if __name__ == "__main__":
    unittest.main()
