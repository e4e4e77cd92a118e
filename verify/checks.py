"""The verification checks: for each, the scenarios run through Tarnwick and
the comparison of their result files with the expectations of theory.py."""

import math
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np
from scipy import stats

import theory as th
from tarnwick_files import RunResult, Scenario
from verdicts import Check, Point, mean_se, variance_se


@dataclass
class Group:
    id: str
    scenarios: List[Tuple[Scenario, Optional[Sequence[Sequence[float]]]]]
    evaluate: Callable[[Dict[str, RunResult]], List[Check]]


def jsfs_column(out, i: int, j: int, n1: int, which: str = "m") -> List[float]:
    """Spectrum cell (i, j) by position: cells follow PIBD in row-major order,
    two columns (mean, mean + variance over loci) each; names like m110 are
    ambiguous between (1, 10) and (11, 0)."""
    start = out.header.index("PIBD") + 1
    k = start + 2 * (i * (2 * n1 + 1) + j) + (0 if which == "m" else 1)
    return [r[k] for r in out.rows]


def scale(reps: int, factor: float) -> int:
    return max(20, int(round(reps * factor)))


def power_note(check: Check, rel: float, what: str, labels=None) -> Check:
    """Adds the smallest probability over the check's points that a value
    off by the relative error rel fails the check's own bound: with
    delta = rel |expected| / SE, P = Phi(delta - bound) + Phi(-delta - bound)."""
    check.decide()
    powers = [stats.norm.cdf(rel * abs(p.expected) / p.se - check.bound)
              + stats.norm.cdf(-rel * abs(p.expected) / p.se - check.bound)
              for p in check.points if p.pvalue is None and p.se > 0 and p.expected
              and (labels is None or p.label in labels)]
    if powers:
        check.notes.append(f"power: a {what} {100 * rel:g} % off fails this check with "
                           f"probability at least {min(powers):.3f} (smallest over its points)")
    return check


# -------------------------------------------------------------- spectrum

def sfs_group(f: float) -> Group:
    N0, n, mu, L = 1000, 10, 1e-3, 20
    models = "xgf"
    scen = [(Scenario(name=f"sfs_{m}", seed=101 + k, replicates=scale(1000, f),
                      capacities=(N0, 10), samplesizes=(n, 0), loci=(L,), recombination=(0.5,),
                      mutationmodel="j", jsfs_mu=mu, offspringmodel=m, generations=0), None)
            for k, m in enumerate(models)]

    def evaluate(res):
        out = []
        for m in models:
            r = res[f"sfs_{m}"]
            theta = th.theta(mu, N0, th.PHI[m])
            exp = th.sfs_expected(theta, 2 * n)
            pts = []
            for i in range(1, 2 * n):
                sim, se, _ = mean_se(jsfs_column(r.output, i, 0, 0))
                pts.append(Point(f"xi_{i}", i, sim, se, exp[i - 1]))
            out.append(Check(
                id=f"sfs_{m}", title=f"Neutral site frequency spectrum, source deme, model '{m}'",
                formula=f"E[xi_i] = theta / i, theta = 4 N0 mu / phi = {theta:.4g} "
                        f"(N0 = {N0}, mu = {mu}, phi = {th.PHI[m]}), {2 * n} copies",
                source="Fu (1995) Theor. Popul. Biol. 48:172; exact in discrete generations "
                       "because the time with m lineages has mean 1/(C(m,2) phi/(2 N0))",
                points=pts, xlabel="i (derived copies)", ylabel="expected spectrum cell E[i][0]",
                scenarios=[r.scenario.name], logy=True,
                notes=[f"{len(r.output.rows)} replicates x {L} loci; per replicate the mean "
                       f"over loci (column m<i>0); SE over replicates"]).decide())
        return out
    return Group("sfs", scen, evaluate)


# ------------------------------------------------------------ gene diversity

SMM_CASES = [("x", 1.25e-4), ("x", 5e-4), ("x", 2e-3), ("g", 5e-4), ("f", 5e-4)]
KALLELE_CASES = [("x", 2.5e-4, 4), ("h", 2.5e-4, 4), ("x", 5e-4, 2), ("x", 1e-3, 10)]


def diversity_group(f: float) -> Group:
    N0, n, L = 1000, 10, 20
    scen = []
    for k, (m, mu) in enumerate(SMM_CASES):
        scen.append((Scenario(name=f"smm_{k}_{m}", seed=201 + k, replicates=scale(500, f),
                              capacities=(N0, 10), samplesizes=(n, 0), loci=(L,),
                              recombination=(0.5,), mutationmodel="s", mutation=(mu, 0.0, 0.5),
                              offspringmodel=m), None))
    for k, (m, mu, K) in enumerate(KALLELE_CASES):
        matrix = [[mu / (K - 1) if a != b else 0.0 for b in range(K)] for a in range(K)]
        scen.append((Scenario(name=f"kallele_{k}_{m}", seed=251 + k, replicates=scale(500, f),
                              capacities=(N0, 10), samplesizes=(n, 0), loci=(L,),
                              recombination=(0.5,), mutationmodel="k", mutationmatrix=matrix,
                              mutation=(0.0, 0.0, 0.5), offspringmodel=m), None))

    def evaluate(res):
        pts_s, pts_k, notes_s, notes_k = [], [], [], []
        for k, (m, mu) in enumerate(SMM_CASES):
            r = res[f"smm_{k}_{m}"]
            c = th.PHI[m] / (2 * N0)
            theta = th.theta(mu, N0, th.PHI[m])
            sim, se, _ = mean_se(r.output.column("Het"))
            exact, ok = th.H_stepwise_discrete(mu, c), th.H_stepwise_ohta_kimura(theta)
            pts_s.append(Point(f"'{m}' mu={mu:g}", theta, sim, se, exact))
            notes_s.append(f"model '{m}', mu = {mu:g}: theta = {theta:.4g}, Ohta-Kimura "
                           f"{ok:.5f}, discrete-generation value {exact:.5f} (the verdict's)")
        for k, (m, mu, K) in enumerate(KALLELE_CASES):
            r = res[f"kallele_{k}_{m}"]
            c = th.PHI[m] / (2 * N0)
            theta = th.theta(mu, N0, th.PHI[m])
            sim, se, _ = mean_se(r.output.column("Het"))
            exact, cont = th.H_kallele_discrete(mu, c, K), th.H_kallele(theta, K)
            pts_k.append(Point(f"'{m}' K={K} mu={mu:g}", theta, sim, se, exact))
            notes_k.append(f"model '{m}', K = {K}, mu = {mu:g}: theta = {theta:.4g}, "
                           f"continuous formula {cont:.5f}, discrete-generation value "
                           f"{exact:.5f} (the verdict's)")
        common = (f"{2 * n} copies of the source deme, generations = 0 (all coalescence after "
                  f"the records, N_e = N0/phi, N0 = {N0}); column Het = mean over {L} loci of "
                  f"the unbiased gene diversity, whose expectation is P(two copies differ); "
                  f"SE over replicates")
        grid = np.linspace(0.3, 9, 200)
        return [
            Check(id="diversity_smm", title="Gene diversity, single-step stepwise mutation",
                  formula="H = 1 - 1/sqrt(1 + 2 theta), theta = 4 N0 mu / phi; discrete form "
                          "1 - (1/pi) int_0^pi c z/(1-(1-c) z) dw, z = (1 - mu + mu cos w)^2, "
                          "c = phi/(2 N0)",
                  source="Ohta & Kimura (1973) Genet. Res. 22:201",
                  points=pts_s, xlabel="theta", ylabel="gene diversity H",
                  scenarios=[s.name for s, _ in scen if s.name.startswith("smm")],
                  curves=[(list(grid), [th.H_stepwise_ohta_kimura(t) for t in grid],
                           "Ohta-Kimura 1 - 1/sqrt(1 + 2 theta)")],
                  notes=[common, "model 's', multi-step probability 0"] + notes_s).decide(),
            Check(id="diversity_kallele", title="Gene diversity, K-allele model",
                  formula="H = (K-1) theta / (K - 1 + K theta); discrete form "
                          "1 - 1/K - (K-1)/K c z/(1-(1-c) z), z = (1 - mu K/(K-1))^2",
                  source="Kimura & Crow (1964) Genetics 49:725; Ewens (2004) Mathematical "
                         "Population Genetics, sec. 3.2",
                  points=pts_k, xlabel="theta", ylabel="gene diversity H",
                  scenarios=[s.name for s, _ in scen if s.name.startswith("kallele")],
                  curves=[(list(grid), [th.H_kallele(t, K) for t in grid],
                           f"(K-1) theta / (K-1 + K theta), K = {K}") for K in (2, 4, 10)],
                  notes=[common, "symmetric matrix: mu split evenly over the K - 1 other "
                                 "alleles"] + notes_k).decide()]
    return Group("diversity", scen, evaluate)


# -------------------------------------------------------------- forward model

FWD = dict(K=100, g=0.8, a=0.05, b=0.2, c=0.05)


FWD_DEMES = 20   # colonised demes per replicate, one transition N -> N' each


def forward_group(f: float) -> Group:
    # odd sizes too, where floor and ceil of N/2 (the pairs of 'f' and 'b') differ;
    # 27 and 73 also keep frac(lambda N) near 1/2, where the variance of 'x' is large
    sizes = (20, 27, 70, 73)
    D = FWD_DEMES + 1
    migration = [[0.0] + [1.0] * FWD_DEMES] + [[0.0] * D for _ in range(FWD_DEMES)]
    scen = []
    for k, m in enumerate(th.MODELS):
        for i, N in enumerate(sizes):
            scen.append((Scenario(name=f"forward_{m}_{N}", seed=301 + 4 * k + i,
                                  replicates=scale(1800, f),
                                  capacities=(100,) + (FWD["K"],) * FWD_DEMES,
                                  growthrate=FWD["g"], alleesets=((FWD["a"], FWD["b"], FWD["c"]),),
                                  migration=migration, propagules=(float(N),),
                                  generations=2, samplesizes=(1,) + (0,) * FWD_DEMES, retry=0,
                                  offspringmodel=m), None))

    def transitions(r, N):
        """N' of every colonised deme: founded by N individuals of the source in
        generation 1 (which sends to each deme once), it reproduces once in
        generation 2 and sends nobody, so its final size is N'."""
        assert all(x == N for x in r.founders[0][:1]), "deme 1 founded by N"
        return [v for d in range(1, D) for v in r.output.column(f"finaldemesize_{d}")]

    def evaluate(res):
        mean_pts, var_pts = [], []
        for m in th.MODELS:
            for i, N in enumerate(sizes):
                r = res[f"forward_{m}_{N}"]
                nxt = transitions(r, N)
                em, ev = th.offspring_moments(m, N, FWD["K"], FWD["g"], FWD["a"], FWD["b"], FWD["c"])
                sm, sse, _ = mean_se(nxt)
                sv, svse = variance_se(nxt)
                x = th.MODELS.index(m) + (i - 1.5) * 0.18
                mean_pts.append(Point(f"'{m}' N={N}", x, sm / em, sse / em, 1.0))
                var_pts.append(Point(f"'{m}' N={N}", x, sv / ev if ev > 0 else sv,
                                     svse / ev if ev > 0 else 0.0, 1.0 if ev > 0 else 0.0,
                                     tol=0.0))
        lam = {N: th.growth_factor(N, FWD["K"], FWD["g"], FWD["a"], FWD["b"]) for N in sizes}
        common = (f"{FWD_DEMES} colonised demes per replicate, each founded by a fixed propagule "
                  f"of N individuals from the source in generation 1 and reproducing once in "
                  f"generation 2 (no extinction, no migration out); the final deme sizes give "
                  f"{FWD_DEMES} transitions (N, N') per replicate; K = {FWD['K']}, g = {FWD['g']}, "
                  f"a = {FWD['a']}, b = {FWD['b']}, c = {FWD['c']}; "
                  + ", ".join(f"lambda({N}) = {lam[N]:.5f}" for N in sizes))
        xlabel = "offspring model (N = " + ", ".join(str(N) for N in sizes) + " left to right)"
        return [
            power_note(Check(id="forward_mean", title="Forward model: mean of the next size given N",
                  formula="E[N' | N] = lambda N, lambda = exp(((1 - r) g)(1 - (a + b)/(r + b))), "
                          "r = N/K (plotted as ratio simulated / expected)",
                  source="the growth-factor formula of the reproduction step; every offspring "
                         "model is built to have mean lambda N",
                  points=mean_pts, xlabel=xlabel,
                  ylabel="mean(N') / (lambda N)", scenarios=[s.name for s, _ in scen],
                  notes=[common]), 0.02, "mean"),
            power_note(Check(id="forward_variance",
                  title="Forward model: variance of the next size given N",
                  formula="compound variance: random unit number F ~ Poisson: Var = E[F] E[X^2] "
                          "('g': 5 lambda N, 'q': 3 lambda N, 't': 2 lambda N, 'e': lambda N + "
                          "lambda^2/c, 'i': lambda N (1 + m)); fixed F: Var = F Var(X) ('b','c': "
                          "F m (1 - m/4), 'd': F m (1 - m/8), 'h': F m, 'n': F (m + m^2/2), "
                          "'m': F m (m + 1), 'f': F (1.2 rem - rem^2)); 'p': lambda N; "
                          "'x': f (1 - f), f = frac(lambda N) (plotted as ratio)",
                  source="law of total variance for compound distributions (e.g. Feller 1968, "
                         "vol. I, XII.1); moments of the Poisson, binomial, geometric and "
                         "Poisson-gamma distributions",
                  points=var_pts, xlabel=xlabel,
                  ylabel="var(N') / expected variance", scenarios=[s.name for s, _ in scen],
                  notes=[common, "SE of a sample variance: sqrt((m4 - s^4 (n-3)/(n-1))/n)"]),
                  0.05, "variance")]
    return Group("forward", scen, evaluate)


FOUNDER_DEMES = 10


def founder_group(f: float) -> Group:
    N0, p = 50, 0.1
    D = FOUNDER_DEMES + 1
    migration = [[0.0] + [1.0] * FOUNDER_DEMES] + [[0.0] * D for _ in range(FOUNDER_DEMES)]
    s = Scenario(name="founders_binomial", seed=401, replicates=scale(2500, f),
                 capacities=(N0,) + (100,) * FOUNDER_DEMES, migration=migration,
                 propagules=(p,), generations=1, samplesizes=(1,) + (0,) * FOUNDER_DEMES,
                 retry=0, offspringmodel="x")

    def evaluate(res):
        r = res["founders_binomial"]
        # deme 1's founder file entry equals its final size; every deme got one
        # binomial propagule in generation 1, so its final size is that draw
        assert [line[0] for line in r.founders] == r.output.column("finaldemesize_1")
        h = np.array([v for d in range(1, D) for v in r.output.column(f"finaldemesize_{d}")],
                     dtype=np.int64)
        n = len(h)
        pmf = stats.binom.pmf(np.arange(N0 + 1), N0, p)
        counts = np.bincount(h, minlength=N0 + 1)[:N0 + 1]
        # pool the tails so that every class expects at least 5
        lo, hi = 0, N0
        while pmf[:lo + 1].sum() * n < 5:
            lo += 1
        while pmf[hi:].sum() * n < 5:
            hi -= 1
        obs = [counts[:lo + 1].sum()] + list(counts[lo + 1:hi]) + [counts[hi:].sum()]
        exp = [pmf[:lo + 1].sum() * n] + list(pmf[lo + 1:hi] * n) + [pmf[hi:].sum() * n]
        chi2 = sum((o - e) ** 2 / e for o, e in zip(obs, exp))
        pval = stats.chi2.sf(chi2, len(obs) - 1)
        pts = []
        for k in range(lo, hi + 1):
            o = counts[k] / n
            pts.append(Point(f"P(h={k})", k, o, math.sqrt(pmf[k] * (1 - pmf[k]) / n), pmf[k]))
        sm, sse, _ = mean_se(h)
        sv, svse = variance_se(h)
        pts += [Point("mean", -1, sm, sse, N0 * p), Point("variance", -2, sv, svse, N0 * p * (1 - p)),
                Point(f"chi-square {chi2:.1f} on {len(obs) - 1} df", -3, chi2, 0, len(obs) - 1,
                      pvalue=pval)]
        return [power_note(Check(id="founders_binomial",
                      title="Founder sizes of proportion-sampled propagules",
                      formula=f"h ~ Binomial(N0 = {N0}, p = {p}): mean N0 p, variance N0 p (1-p)",
                      source="each individual of the source joins the propagule independently "
                             "with probability p",
                      points=pts, xlabel="founder size h", ylabel="frequency",
                      scenarios=[r.scenario.name],
                      notes=[f"{n} propagules: {FOUNDER_DEMES} demes per replicate, each "
                             f"founded in generation 1 (its final size); chi-square p-value "
                             f"{pval:.3g}"]), 0.05, "mean or variance",
                           ("mean", "variance"))]
    return Group("founders", [(s, None)], evaluate)


# ------------------------------------------------------------- coalescence factor

PHI_N0, PHI_G, PHI_L = 100, 4000, 20
# deme 1 with recorded families: founded by REC_K1 individuals from a source
# of REC_N0, then REC_G generations around its capacity (Ricker growth)
REC = dict(N0=500, K=200, g=1.0, a=0.0, b=0.0, c=0.01, G=3000, L=40)


def _departures(points, bound):
    """Labels of the points whose model answer differs from the textbook one
    by more than the check's bound in standard errors."""
    return [p.label for p in points
            if p.textbook is not None and p.se > 0 and abs(p.expected - p.textbook) > bound * p.se]


def _mark_departures(check: Check, why: str) -> Check:
    check.decide()
    dep = _departures(check.points, check.bound)
    if dep:
        check.departure = f"{why}: detectable here for " + ", ".join(dep)
        check.decide()
    return check


PHI_F_ODD = 101   # an odd source under 'f': floor and ceil of N0/2 differ
PHI_L_RECORDS = 30


def phi_group(f: float) -> Group:
    """phi inside the records, source deme with drawn families."""
    cases = [(m, PHI_N0) for m in th.MODELS] + [("f", PHI_F_ODD)]
    scen = [(Scenario(name=f"phi_{m}_records" + ("" if N0 == PHI_N0 else f"_{N0}"),
                      seed=501 + 2 * k, replicates=scale(3000, f),
                      capacities=(N0, 10), samplesizes=(1, 0), loci=(PHI_L_RECORDS,),
                      recombination=(0.5,), mutationmodel="j", jsfs_mu=0.5,
                      offspringmodel=m, generations=PHI_G, read_records=False), None)
            for k, (m, N0) in enumerate(cases)]

    def evaluate(res):
        pts_in, rows = [], []
        for k, ((m, N0), (sc, _)) in enumerate(zip(cases, scen)):
            phi = th.PHI[m]
            # m10 = 0.5 (T2 + T2) averaged over loci = mean pair coalescence time
            t_in, se_in, _ = mean_se(jsfs_column(res[sc.name].output, 1, 0, 0))
            exact_T = th.mean_T2_in_records(m, N0, PHI_G)
            _, c = th.source_pair_rates(m, N0)
            # phi estimates 2 N0 / mean(T2), SE by the delta method
            label = f"'{m}'" if N0 == PHI_N0 else f"'{m}' N0={N0}"
            pts_in.append(Point(label, k, 2 * N0 / t_in, 2 * N0 / t_in ** 2 * se_in,
                                2 * N0 / exact_T, textbook=phi))
            rows.append(f"{label}: phi = {phi}; drawn families at N0 = {N0}: 2 N0 c = "
                        f"{2 * N0 * c:.4f}, E[T2] = {exact_T:.2f}, simulated {t_in:.2f} "
                        f"+- {se_in:.2f}")
        inside = Check(
            id="phi_source_records",
            title="Coalescence factor phi inside the records: source deme (drawn families)",
            formula="phi_hat = 2 N0 / mean(T2), T2 of the two copies of one source individual; "
                    "expected 2 N0 / E[T2] of the family model: a two-state chain (same "
                    "individual / two individuals) with the same-family probability "
                    "P_s = E[sum v(v-1)] / (N0 (N0 - 1)) of the drawn families, 1/2 for the "
                    "same parent inside a family (own parents) or 1/2 + 1/(2 N0) and 1/N0 "
                    "across families (random parents), 1/N0 under uniform choice, and 1/2 for "
                    "the same parental copy; textbook value: the factor phi of the model",
            source="pairwise coalescence in a Cannings-type family model, Moehle (1998) "
                   "Adv. Appl. Prob. 30:493; Kingman (1982) Stoch. Proc. Appl. 13:235: "
                   "2 N c -> E[v(v-1)] / (2 E[v]) "
                   "(+1 with random parents) as N0 grows, which is the phi table",
            points=pts_in, xlabel="offspring model", ylabel="phi estimate",
            scenarios=[sc.name for sc, _ in scen],
            notes=[f"source deme of N0 = {PHI_N0} (and {PHI_F_ODD} under 'f', where the fixed "
                   f"family list of floor(N0/2) families leaves one offspring over), one sampled "
                   f"individual, {PHI_L_RECORDS} loci (rate 0.5), records of {PHI_G} generations "
                   f"(practically every pair meets inside them; the rest is in the "
                   f"expectation); T2 read from spectrum cell m10 with mu = 0.5; SE over "
                   f"replicates, delta method"] + rows)
        return [power_note(_mark_departures(inside, "the drawn families of a source deme of "
                                            "finite size N0 (the last family cut to the "
                                            "remainder, fixed lists under 'f') give a factor "
                                            "that differs from the phi table by O(1/N0)"),
                           0.02, "factor")]
    return Group("phi", scen, evaluate)


def phi_after_group(f: float) -> Group:
    """phi after the records: generations = 0, so every pair meets there."""
    scen = [(Scenario(name=f"phi_{m}_after", seed=502 + 2 * k, replicates=scale(2000, f),
                      capacities=(PHI_N0, 10), samplesizes=(1, 0), loci=(PHI_L,),
                      recombination=(0.5,), mutationmodel="j", jsfs_mu=0.5,
                      offspringmodel=m, generations=0, read_records=False), None)
            for k, m in enumerate(th.MODELS)]

    def evaluate(res):
        pts = []
        for k, m in enumerate(th.MODELS):
            t_af, se_af, _ = mean_se(jsfs_column(res[f"phi_{m}_after"].output, 1, 0, 0))
            pts.append(Point(f"'{m}'", k, 2 * PHI_N0 / t_af, 2 * PHI_N0 / t_af ** 2 * se_af,
                             th.PHI[m]))
        after = Check(
            id="phi_after_records",
            title="Coalescence factor phi after the records end (source deme)",
            formula="E[T2] = 2 N0 / phi exactly: geometric waiting time with success "
                    "probability phi / (2 N0); phi_hat = 2 N0 / mean(T2)",
            source="discrete-generation coalescent of the lineages left when the records end",
            points=pts, xlabel="offspring model", ylabel="phi estimate",
            scenarios=[s.name for s, _ in scen],
            notes=[f"generations = 0: all coalescence happens after the records; N0 = {PHI_N0}, "
                   f"{PHI_L} independent loci"])
        return [power_note(after, 0.05, "factor")]
    return Group("phiafter", scen, evaluate)


def phi_recorded_group(f: float) -> Group:
    R = REC
    scen = [(Scenario(name=f"phirec_{m}", seed=551 + k, replicates=scale(2000, f),
                      capacities=(R["N0"], R["K"]), growthrate=R["g"],
                      alleesets=((R["a"], R["b"], R["c"]),), migration=((0, 1.0), (0, 0)),
                      propagules=(float(R["K"]),), generations=R["G"], samplesizes=(0, 1),
                      loci=(R["L"],), recombination=(0.5,), mutationmodel="j", jsfs_mu=0.5,
                      offspringmodel=m), None)
            for k, m in enumerate(th.MODELS)]

    def evaluate(res):
        pts, rows = [], []
        for k, m in enumerate(th.MODELS):
            r = res[f"phirec_{m}"]
            phi = th.PHI[m]
            sim = np.array(jsfs_column(r.output, 0, 1, 1))       # mean T2 over loci
            sizes = np.array(r.demography)
            args = (R["K"], R["g"], R["a"], R["b"], R["c"], R["N0"])
            exact = th.mean_T2_recorded(m, sizes, *args)
            tb = th.mean_T2_recorded(m, sizes, *args, textbook=True)
            se = float(np.std(sim - exact, ddof=1) / math.sqrt(len(sim)))
            # the factor that, as phi/(2 N) per step, would give the mean T2
            scale_ = phi * tb.mean()
            pts.append(Point(f"'{m}'", k, scale_ / sim.mean(), scale_ / exact.mean() ** 2 * se,
                             scale_ / exact.mean(), textbook=phi))
            rows.append(f"'{m}': mean T2 simulated {sim.mean():.2f}, family model "
                        f"{exact.mean():.2f} (SE of the difference {se:.2f}), with phi "
                        f"{tb.mean():.2f}; deme 1 sizes {sizes[:, 2:].mean():.1f} on average")
        check = Check(
            id="phi_recorded",
            title="Coalescence factor phi inside the records: colonised deme (recorded families)",
            formula="per replicate E[T2 | sizes of deme 1] from the two-state chain of the "
                    "source check with the same-family probability of the recorded families "
                    "given parents N and offspring N' (Poisson units 1/F, binomial(t) units "
                    "(t-1)/(tF-1), geometric 2/(F+1), negative binomial k=2 3/(2F+1), "
                    "posterior means over a Poisson number of units, over the two binomial "
                    "draws of 'f'); textbook: phi/(2N) per generation. Shown as the factor "
                    "phi E_phi[T2] / mean(T2)",
            source="exchangeability of i.i.d. counts given their sum (Johnson, Kotz & "
                   "Balakrishnan 1997, Discrete Multivariate Distributions, ch. 35, 40); "
                   "Moehle (1998) for the factor of a family model",
            points=pts, xlabel="offspring model", ylabel="effective factor phi",
            scenarios=[s.name for s, _ in scen],
            notes=[f"deme 1 (K = {R['K']}, g = {R['g']}, a = {R['a']}, b = {R['b']}, "
                   f"c = {R['c']}) founded in generation 1 by {R['K']} individuals from a "
                   f"source of {R['N0']}, then {R['G']} generations; one individual sampled "
                   f"from deme 1, {R['L']} loci (rate 0.5); T2 from spectrum cell m01 with "
                   f"mu = 0.5; sizes per generation from the demography file; SE of the mean "
                   f"difference simulated - expected over replicates"] + rows)
        return [power_note(_mark_departures(check, "the factor of a recorded family model depends on "
                                        "its parameters, not on the letter alone: under 'e' "
                                        "the encounters (Poisson with mean N^2 c) are the "
                                        "families and parents are drawn at random, which "
                                        "gives about 1 + 1/(2 N c) in place of 1"), 0.02, "factor")]
    return Group("phirec", scen, evaluate)


# ------------------------------------------------------------------ linkage

LINK_N0, LINK_L, LINK_n = 100, 10, 2


def _rho(m, w, L):
    """Between-locus correlation from the per-replicate mean m and variance w
    over loci: Var(m) = s2 (1 + (L-1) rho)/L, E[w] = s2 (1 - rho)."""
    A, B = np.var(m, ddof=1), np.mean(w)
    s2 = A + (L - 1) * B / L
    return 1.0 - B / s2 if s2 > 0 else math.nan


def linkage_group(f: float) -> Group:
    cases = [("r0_records", 0.0, 3000, "x"), ("r05_records", 0.5, 3000, "x"),
             ("r0_records_g", 0.0, 3000, "g"),
             ("r0_after", 0.0, 0, "x"), ("r05_after", 0.5, 0, "x")]
    scen = [(Scenario(name=f"linkage_{tag}", seed=601 + k, replicates=scale(1000, f),
                      capacities=(LINK_N0, 10), samplesizes=(LINK_n, 0), loci=(LINK_L,),
                      recombination=(r,), mutationmodel="j", jsfs_mu=1.0, offspringmodel=m,
                      generations=G, read_records=False), None)
            for k, (tag, r, G, m) in enumerate(cases)]
    ncopies = 2 * LINK_n

    def evaluate(res):
        out = []
        rng = np.random.default_rng(7)
        pts_rho, pts_share, notes = [], [], []
        for k, (tag, r, G, m) in enumerate(cases):
            o = res[f"linkage_{tag}"].output
            cells = [(np.array(jsfs_column(o, i, 0, 0)), np.array(jsfs_column(o, i, 0, 0, "v")))
                     for i in range(1, ncopies)]
            mean1, w1 = cells[0][0], cells[0][1] - cells[0][0]
            share = np.mean([all(vv == mm for mm, vv in ((c[0][j], c[1][j]) for c in cells))
                             for j in range(len(mean1))])
            rho = _rho(mean1, w1, LINK_L)
            boot = [_rho(mean1[idx], w1[idx], LINK_L)
                    for idx in (rng.integers(0, len(mean1), len(mean1)) for _ in range(400))]
            rho_se = float(np.std(boot, ddof=1))
            linked_in_records = (r == 0.0 and G > 0)
            exp_rho = 1.0 if linked_in_records else 0.0
            textbook = 1.0 if r == 0.0 else 0.0
            label = f"rate {r}, {'records ' + str(G) if G else 'no records'}, '{m}'"
            pts_rho.append(Point(label, k, rho, rho_se, exp_rho,
                                 textbook=textbook if textbook != exp_rho else None, tol=1e-9))
            # deterministic: every replicate or none (independent trees agree in
            # every cell with probability 0); a fraction strictly between fails
            pts_share.append(Point(label, k, share, 0.0, 1.0 if linked_in_records else 0.0,
                                   textbook=textbook if textbook != exp_rho else None, tol=0.0))
            notes.append(f"{label}: correlation {rho:.4f} +- {rho_se:.4f}, replicates with one "
                         f"tree at all loci {share:.3f}")
        departure = ("lineages still apart when the records end coalesce locus by locus: with "
                     "rate 0 and no records the loci are independent (correlation 0, no shared "
                     "tree), where the textbook answer for complete linkage is one tree "
                     "(correlation 1)")
        common = (f"model 'j', {ncopies} copies from a source deme of N0 = {LINK_N0}, {LINK_L} loci "
                  f"on one chromosome; per replicate the spectrum cells give the mean and "
                  f"mean + variance over loci, so the variance over loci is v - m")
        out.append(Check(id="linkage_correlation", title="Linkage: between-locus correlation of "
                         "the external branch length",
                         formula="rho from Var(mean over loci) = s2 (1 + (L-1) rho)/L and "
                                 "E[variance over loci] = s2 (1 - rho); one tree -> rho = 1, "
                                 "independent loci -> rho = 0",
                         source="complete linkage: one genealogy for all loci; free "
                                "recombination: independent genealogies up to O(1/N) (Hudson "
                                "1983, Theor. Popul. Biol. 23:183)",
                         points=pts_rho, xlabel="case", ylabel="between-locus correlation",
                         scenarios=[s.name for s, _ in scen], departure=departure,
                         notes=[common, "SE by bootstrap over replicates; a point with SE 0 "
                                        "must match exactly"] + notes).decide())
        out.append(Check(id="linkage_one_tree", title="Linkage: replicates whose loci all share "
                         "one tree", formula="fraction of replicates with variance 0 over loci in "
                         "every spectrum cell: 1 when the loci share one tree, 0 otherwise",
                         source="complete linkage inside the records",
                         points=pts_share, xlabel="case", ylabel="fraction with one tree",
                         scenarios=[s.name for s, _ in scen], departure=departure,
                         notes=[common, "deterministic points: the fraction must be exactly "
                                        "the expected 0 or 1"]).decide())
        return out
    return Group("linkage", scen, evaluate)


# ---------------------------------------------------------------- conditioned

COND_MATRIX = [[0.3, 0.4, 0.2, 0.05, 0.05],
               [0.1, 0.3, 0.4, 0.1, 0.1],
               [0.05, 0.15, 0.3, 0.3, 0.2],
               [0.05, 0.05, 0.1, 0.4, 0.4],
               [0.0, 0.0, 0.0, 0.0, 1.0]]


def conditioned_group(f: float) -> Group:
    T, f0 = len(COND_MATRIX), 2
    s = Scenario(name="conditioned", seed=701, replicates=scale(20000, f),
                 capacities=(100, T), migration=((0, 0.5), (0, 0)), propagules=(float(f0),),
                 generations=5, samplesizes=(2, 2), retry=1, targetstate=T,
                 offspringmodel="x", mutationmodel="s", mutation=(1e-3, 0.0, 0.5))

    def evaluate(res):
        r = res["conditioned"]
        q = th.chain_probabilities(COND_MATRIX)
        counts = np.zeros((T, T))
        for line in r.demography:
            for a, b in zip(line[1:], line[2:]):
                if a < T:
                    counts[a - 1, b - 1] += 1
        pts, notes = [], []
        for N in range(1, T):
            n = counts[N - 1].sum()
            for k in range(1, T + 1):
                if q[N - 1, k - 1] > 0 and n > 0:
                    p = q[N - 1, k - 1]
                    pts.append(Point(f"{N}->{k}", N + (k - 3) * 0.12, counts[N - 1, k - 1] / n,
                                     math.sqrt(p * (1 - p) / n), p))
            e = q[N - 1] * n
            keep = e > 0
            chi2 = ((counts[N - 1][keep] - e[keep]) ** 2 / e[keep]).sum()
            notes.append(f"from size {N}: {int(n)} transitions, chi-square {chi2:.2f} on "
                         f"{keep.sum() - 1} df, p = {stats.chi2.sf(chi2, keep.sum() - 1):.3g}")
        trans = Check(id="conditioned_transitions",
                      title="Conditioned run: transitions of deme 1 against the condition matrix",
                      formula="P(N -> k) = row_N[k-1] for k < T, the rest to T; observed "
                              "frequencies with binomial SE",
                      source="the chain's draw: smallest k with u <= cumulative row sum",
                      points=pts, xlabel="current size N (bars: next size 1..T)",
                      ylabel="transition probability", scenarios=[r.scenario.name],
                      notes=[f"T = {T}, founder size {f0}, {len(r.demography)} replicates; "
                             f"transitions read from the demography file"] + notes).decide()
        pibd = r.output.column("PIBD")
        rec = [th.PIBD_recursion(line, T) for line in r.demography]
        worst = max(abs(a - b) / max(abs(b), 1e-300) if b else abs(a) for a, b in zip(pibd, rec))
        sm, sse, _ = mean_se(pibd)
        expect = th.expected_PIBD(COND_MATRIX, f0)
        pib = Check(id="conditioned_PIBD", title="Conditioned run: PIBD against its recursion",
                    formula="PIBD = 1/N + PIBD (1 - 1/N) per step while N < T (per replicate, "
                            "from the demography file); E[PIBD] over the chain by the affine "
                            "first-step equations",
                    source="the recursion of the conditioned run; absorbing Markov chain",
                    points=[Point("max relative difference per replicate", 0, worst, 0.0, 0.0,
                                  tol=5e-6),
                            Point("mean PIBD", 1, sm, sse, expect)],
                    xlabel="", ylabel="PIBD", scenarios=[r.scenario.name],
                    notes=[f"worst per-replicate relative difference {worst:.2e} (the output "
                           f"writes 6 significant digits); mean {sm:.5f} +- {sse:.5f} against "
                           f"{expect:.5f}"]).decide()
        return [trans, pib]
    return Group("conditioned", [(s, COND_MATRIX)], evaluate)


# ------------------------------------------- samples beyond 2 N0 / phi copies

BEYOND_N0 = 150
# (offspring model, sampled individuals): 100 parent copies under 'g' (phi 3),
# so 100, 200 and 300 sampled copies are 1, 2 and 3 times 2 N0 / phi; 300
# copies under 'x' are as many as its 300 parent copies.
BEYOND_CASES = [("g", 50), ("g", 100), ("g", 150), ("x", 150)]


def beyond_group(f: float) -> Group:
    N0, L = BEYOND_N0, 10
    scen = []
    for k, (m, n) in enumerate(BEYOND_CASES):
        common = dict(capacities=(N0, 10), samplesizes=(n, 0), recombination=(0.5,),
                      mutationmodel="j", jsfs_mu=1.0, offspringmodel=m, generations=0,
                      read_records=False)
        scen.append((Scenario(name=f"beyond_{m}_{n}", seed=901 + k, replicates=scale(2000, f),
                              loci=(L,), **common), None))
        scen.append((Scenario(name=f"beyond_{m}_{n}_tree", seed=951 + k,
                              replicates=scale(400, f), loci=(5,), trace_roots=True, **common),
                     None))

    def evaluate(res):
        t_pts, s_pts, rows = [], [], []
        for k, (m, n) in enumerate(BEYOND_CASES):
            phi = th.PHI[m]
            copies = 2 * n
            tmrca, length, external = th.source_coalescent_moments(copies, N0, phi)
            r = res[f"beyond_{m}_{n}"]
            roots = res[f"beyond_{m}_{n}_tree"].root_times
            sim_t, se_t, _ = mean_se(roots)
            t_pts.append(Point(f"'{m}' {copies}", k, sim_t, se_t, tmrca,
                               textbook=4 * N0 / phi * (1 - 1 / copies)))
            # with mu = 1 a spectrum cell is the branch length it collects
            cells = np.array([jsfs_column(r.output, i, 0, 0) for i in range(1, copies + 1)])
            sim_1, se_1, _ = mean_se(cells[0])
            sim_l, se_l, _ = mean_se(cells.sum(axis=0))
            s_pts.append(Point(f"xi_1 '{m}' {copies}", 2 * k, sim_1, se_1, external,
                               textbook=4 * N0 / phi))
            s_pts.append(Point(f"total '{m}' {copies}", 2 * k + 1, sim_l, se_l, length,
                               textbook=4 * N0 / phi * sum(1 / i for i in range(1, copies))))
            rows.append(f"'{m}', {copies} copies, {th.parent_copies(N0, phi)} parent copies: "
                        f"E[TMRCA] = {tmrca:.2f} (simulated {sim_t:.2f} +- {se_t:.2f}), "
                        f"E[xi_1] = {external:.2f} ({sim_1:.2f} +- {se_1:.2f}), "
                        f"E[length] = {length:.2f} ({sim_l:.2f} +- {se_l:.2f})")
        names = [s.name for s, _ in scen]
        source = ("first-step analysis of the discrete-generation coalescent: the occupancy "
                  "distribution of m lineages over C parent copies (Feller, An Introduction to "
                  "Probability Theory, vol. 1, II.11); the waiting-time step of the program below "
                  "it; textbook: Kingman's coalescent with pair rate phi / (2 N0)")
        form = ("while C(m,2) phi / (2 N0) >= 1 each of m lineages draws its parent among "
                "C = floor(2 N0 / phi) copies and those sharing one join; below, a geometric "
                "waiting time of mean 2 N0 / (C(m,2) phi) and a uniform pair")
        tm = Check(
            id="beyond_tmrca",
            title="Samples beyond 2 N0 / phi copies: mean time to the most recent common ancestor",
            formula="E[T] from the first-step analysis: " + form,
            source=source, points=t_pts, xlabel="model and sampled copies",
            ylabel="mean TMRCA (generations)",
            scenarios=[x for x in names if x.endswith("_tree")],
            notes=[f"source of N0 = {N0}, generations = 0, root times read from the tree lines of "
                   f"the verbose trace (--verbose), 5 loci per replicate; the textbook value "
                   f"4 N0 / phi (1 - 1/n) is shown beside"] + rows)
        sf = Check(
            id="beyond_sfs",
            title="Samples beyond 2 N0 / phi copies: singletons and total of the spectrum",
            formula="E[xi_1] = mu x expected external length, E[sum xi_i] = mu x expected tree "
                    "length, both from the first-step analysis (mu = 1): " + form,
            source=source, points=s_pts, xlabel="model and sampled copies",
            ylabel="expected spectrum (mu = 1)",
            scenarios=[x for x in names if not x.endswith("_tree")], logy=True,
            notes=[f"model 'j', source of N0 = {N0}, generations = 0, {L} loci per replicate (the "
                   f"mean over loci, SE over replicates); textbook values theta and theta "
                   f"a_n beside"])
        return [tm.decide(), sf.decide()]
    return Group("beyond", scen, evaluate)


def all_groups(factor: float) -> List[Group]:
    return [sfs_group(factor), diversity_group(factor), forward_group(factor), founder_group(factor),
            phi_group(factor), phi_after_group(factor), phi_recorded_group(factor), linkage_group(factor), conditioned_group(factor),
            beyond_group(factor)]
