"""Expected values of the verification checks. Each function states its
formula and where it comes from. Time is counted in generations; two lineages
in the source deme of N0 individuals coalesce with probability c = phi/(2 N0)
per generation after the records end, so the pair coalescence time is
geometric with mean 1/c and the effective size is N_e = N0/phi."""

import math
from typing import List, Sequence, Tuple

import numpy as np
from scipy import integrate, stats
from scipy.special import gammaln

# Coalescence factor of each offspring model after the records end.
PHI = {"b": 0.75, "c": 0.75, "d": 1.75, "e": 1.0, "f": 0.55, "g": 3.0, "h": 2.0,
       "i": 2.0, "m": 2.0, "n": 3.0, "p": 1.0, "q": 2.0, "t": 1.5, "x": 1.0}
MODELS = "xpgqteifbcdhnm"

# Parent rule of the backward pass for families: own parents per family,
# parents drawn at random per family, or no families (uniform choice).
OWN_PARENTS = set("bcdfhmn")
RANDOM_PARENTS = set("egiqt")
UNIFORM_IN_SOURCE = set("epx")
UNIFORM_CHOICE = set("px")        # no families anywhere


def theta(mu: float, N0: int, phi: float) -> float:
    """theta = 4 N_e mu = 2 mu / c with c = phi / (2 N0)."""
    return 4.0 * N0 * mu / phi


# ------------------------------------------------------------- forward model

def growth_factor(N: float, K: float, g: float, a: float, b: float) -> float:
    """lambda = exp(((1 - r) g)(1 - (a + b)/(r + b))), r = N/K, in that order."""
    r = N / K
    return math.exp(((1.0 - r) * g) * (1.0 - (a + b) / (r + b)))


def offspring_moments(model: str, N: int, K: int, g: float, a: float, b: float,
                      c: float) -> Tuple[float, float]:
    """Mean and variance of the next size given N under each offspring model.
    Models with a random number F of units (Poisson with mean E[F]) and i.i.d.
    offspring X per unit are compound Poisson: Var = E[F] E[X^2]. Models with a
    fixed number F of units: Var = F Var(X). The distributions are those of the
    reproduction step (geometric on 0,1,... with mean (1-p)/p and variance
    (1-p)/p^2; negative binomial as a Poisson-gamma mixture with shape k = 2:
    variance m + m^2/2)."""
    lam = growth_factor(N, K, g, a, b)
    x = lam * N
    if model == "x":
        f = x - math.floor(x)
        return x, f * (1.0 - f)
    if model == "p":
        return x, x
    if model in "gqt":
        EX2 = {"g": 6.0 + 4.0, "q": 2.0 + 4.0, "t": 4.0}[model]
        return x, 0.5 * x * EX2
    if model == "e":
        nu = lam / (c * N)
        return x, N * N * c * (nu + nu * nu)        # = lambda N + lambda^2 / c
    if model == "i":
        m = min(5.0, (K + K) / N)
        return x, (N * lam / m) * (m + m * m)
    if model == "f":
        F = math.floor(N * 0.5)
        base = max(0, int(math.ceil(x / F) - 1))
        rem = (x - base * F) / F
        # per unit base + Z, Z = 1 w.p. 0.8 rem, 2 w.p. 0.1 rem, else 0
        return base * F + F * rem, F * (1.2 * rem - rem * rem)
    F = {"b": math.floor(N * 0.5), "c": 2 * math.floor(N * 0.25),
         "d": math.floor(N * 0.25), "h": math.floor(N * 0.25),
         "n": math.floor(N * 0.25), "m": 2 * math.floor(N * 0.25)}[model]
    m = x / F
    var_unit = {"b": m * (1 - m / 4), "c": m * (1 - m / 4), "d": m * (1 - m / 8),
                "h": m, "n": m + m * m / 2, "m": m * (m + 1)}[model]
    return F * m, F * var_unit


# ---------------------------------------------- coalescence inside the records

def _source_family_pmf(model: str, vmax: int) -> np.ndarray:
    v = np.arange(vmax + 1)
    if model in "gm":
        return (1 / 3) * (2 / 3) ** v
    if model == "h":
        return stats.poisson.pmf(v, 4.0)
    if model in "iq":
        return stats.poisson.pmf(v, 2.0)
    if model in "bc":
        return stats.binom.pmf(v, 4, 0.5)
    if model == "d":
        return stats.binom.pmf(v, 8, 0.5)
    if model == "n":   # Poisson-gamma, shape 2, scale 2: negative binomial r = 2, p = 1/3
        return (v + 1) * (1 / 3) ** 2 * (2 / 3) ** v
    if model == "t":
        p = np.zeros(vmax + 1)
        p[2] = 1.0
        return p
    raise ValueError(model)


def source_same_family(model: str, N: int) -> float:
    """Probability that two distinct offspring of the source deme fall into the
    same drawn family. Families are drawn i.i.d. until N offspring are made, the
    last one cut to the remainder; offspring are assigned without replacement,
    so P = E[sum v(v-1)] / (N (N-1)). E[sum v(v-1)] = S(N) by the renewal
    recursion S(r) = sum_v P(v) [u(u-1) + S(r-u)] / (1 - P(0)), u = min(v, r).
    Model 'f' has the fixed list: ceil(0.1 h) pairs of families 1 and 3, then
    families of 2 up to h = floor(N/2) families. Its counts may add up to less
    than N (odd N): a pick beyond the total falls on the last family, so for
    two picks the last family counts e = N - total more."""
    if model == "f":
        fam = source_families_f(N)
        fam[-1] += N - sum(fam)
        return sum(v * (v - 1) for v in fam) / (N * (N - 1))
    pmf = _source_family_pmf(model, N + 200)
    V = int(np.nonzero(pmf > 1e-18)[0].max())      # larger family sizes do not count
    cum = np.cumsum(pmf)
    S = np.zeros(N + 1)
    for r in range(1, N + 1):
        v = np.arange(1, min(r - 1, V) + 1)
        acc = float((pmf[v] * (v * (v - 1) + S[r - v])).sum())
        acc += (1.0 - cum[r - 1]) * (r * (r - 1))
        S[r] = acc / (1.0 - pmf[0])
    return S[N] / (N * (N - 1))


def source_families_f(N: int) -> List[int]:
    """The source families of model 'f' for N offspring: with h = floor(N/2),
    a family of 1 and one of 3 while k < 0.1 h (k counting the pairs), then
    families of 2 up to h families."""
    h = math.floor(N * 0.5)
    fam, k = [], 0
    while k < 0.1 * h:
        fam += [1, 3]
        k += 1
    fam += [2] * max(0, h - len(fam))
    return fam


def pair_step(model: str, N: int, Ps: float) -> Tuple[Tuple[float, float], Tuple[float, float]]:
    """One tracing step of two lineages of one locus in a deme whose parents
    number N, as (coalesce, same individual) probabilities from the two
    states S (both in one individual, on its two copies) and D (in two
    individuals). A lineage lands on either parental copy with probability
    1/2, so of the cases in which both reach the same parent, half coalesce
    and half leave the pair in state S.
    Uniform choice: each parent package picks one of N parents.
    Families: the two individuals are offspring of one family with
    probability Ps. Own parents (2h+1, 2h+2 per family): same parent with
    probability 1/2 within a family, never across; from S the two copies go
    to the two distinct parents. Random parents (A, B uniform per family):
    within a family 1/2 + 1/(2N), across families 1/N; from S A = B with
    probability 1/N."""
    if model in UNIFORM_CHOICE:
        q = 1.0 / N
        return (q / 2, q / 2), (q / 2, q / 2)
    if model in OWN_PARENTS:
        q = Ps / 2
        return (0.0, 0.0), (q / 2, q / 2)
    q = Ps * (0.5 + 0.5 / N) + (1 - Ps) / N
    return (0.5 / N, 0.5 / N), (q / 2, q / 2)


def source_pair_rates(model: str, N: int) -> Tuple[float, float]:
    """(c1, c): coalescence probability per step from state S and from state
    D in the source deme inside the records (families drawn afresh each
    step, uniform choice under 'e', 'p', 'x')."""
    Ps = 0.0 if model in UNIFORM_IN_SOURCE else source_same_family(model, N)
    (c1, _), (c, _) = pair_step("x" if model in UNIFORM_IN_SOURCE else model, N, Ps)
    return c1, c


def mean_T2_in_records(model: str, N: int, G: int) -> float:
    """E[T2] of the two copies of one sampled source individual when the
    records span G steps: the two-state chain of pair_step (start in S) for
    G steps, then, for a pair still apart, the geometric coalescent after
    the records with success probability phi/(2N) from time G on."""
    Ps = 0.0 if model in UNIFORM_IN_SOURCE else source_same_family(model, N)
    (cS, sS), (cD, sD) = pair_step("x" if model in UNIFORM_IN_SOURCE else model, N, Ps)
    pS, pD, mean = 1.0, 0.0, 0.0
    for t in range(1, G + 1):
        coal = pS * cS + pD * cD
        mean += t * coal
        pS, pD = pS * sS + pD * sD, pS * (1 - cS - sS) + pD * (1 - cD - sD)
    return mean + (pS + pD) * (G + 2 * N / PHI[model])


def phi_limit(model: str) -> float:
    """Large-N limit of 2 N c: E[v(v-1)] / (2 E[v]) for the family sizes v,
    plus 1 when parents are drawn at random (uniform choice gives 1)."""
    if model in UNIFORM_IN_SOURCE:
        return 1.0
    if model == "f":
        return (0.1 * 0 + 0.1 * 6 + 0.8 * 2) / (2 * 2.0)
    v = np.arange(400)
    p = _source_family_pmf(model, 399)
    EV, EVV = (v * p).sum(), (v * (v - 1) * p).sum()
    return EVV / (2 * EV) + (1.0 if model in RANDOM_PARENTS else 0.0)


# ------------------------------------------------------------ gene diversity

def H_stepwise_ohta_kimura(th: float) -> float:
    """Ohta & Kimura (1973), Genet. Res. 22:201-204: expected homozygosity of
    the single-step stepwise mutation model 1/sqrt(1 + 2 theta)."""
    return 1.0 - 1.0 / math.sqrt(1.0 + 2.0 * th)


def H_stepwise_discrete(mu: float, c: float) -> float:
    """The same derivation in discrete generations: the two copies differ by a
    +-1 walk of J ~ Bin(2T, mu) steps, T ~ Geometric(c). P(walk at 0) =
    (1/pi) int_0^pi E[z^T] dw with z = (1 - mu + mu cos w)^2 and
    E[z^T] = c z / (1 - (1 - c) z)."""
    def f(w):
        z = (1 - mu + mu * math.cos(w)) ** 2
        return c * z / (1 - (1 - c) * z)
    val, _ = integrate.quad(f, 0.0, math.pi, limit=400)
    return 1.0 - val / math.pi


def H_kallele(th: float, K: int) -> float:
    """K-allele model with symmetric mutation (rate mu to each of the K-1 other
    alleles mu/(K-1)): H = (K-1) theta / (K - 1 + K theta) (Kimura & Crow 1964
    for K -> infinity; Ewens 2004, Mathematical Population Genetics, sec. 3.2)."""
    return (K - 1) * th / (K - 1 + K * th)


def H_kallele_discrete(mu: float, c: float, K: int) -> float:
    """Discrete generations: P(same | J jumps) = 1/K + (K-1)/K (-1/(K-1))^J,
    J ~ Bin(2T, mu), so P(same) = 1/K + (K-1)/K E[z^T], z = (1 - mu K/(K-1))^2."""
    z = (1.0 - mu * K / (K - 1)) ** 2
    EzT = c * z / (1 - (1 - c) * z)
    return 1.0 - (1.0 / K + (K - 1) / K * EzT)


# -------------------------------------------------------------- spectrum

def sfs_expected(th: float, n: int) -> List[float]:
    """Neutral site frequency spectrum of n copies: E[xi_i] = theta / i,
    i = 1..n-1 (Fu 1995, Theor. Popul. Biol. 48:172-197). Exact here, since the
    time with m lineages has mean 1/(C(m,2) c) as in the coalescent."""
    return [th / i for i in range(1, n)]


# ---------------------------------------------------------- conditioned run

def chain_probabilities(matrix: Sequence[Sequence[float]]) -> np.ndarray:
    """q[N-1][k-1]: probability that a deme of size N < T goes to size k; the
    draw takes the smallest k with u <= row[0] + ... + row[k-1], else T."""
    T = len(matrix)
    q = np.zeros((T, T))
    for i, row in enumerate(matrix):
        cum = np.cumsum(row[:T - 1])
        q[i, :T - 1] = np.diff(np.concatenate(([0.0], np.minimum(cum, 1.0))))
        q[i, T - 1] = 1.0 - min(cum[-1], 1.0) if T > 1 else 1.0
    return q


def expected_PIBD(matrix: Sequence[Sequence[float]], f: int) -> float:
    """E[PIBD] of the chain from founder size f: PIBD' = 1/N + PIBD (1 - 1/N)
    at every step while N < T. The final value is affine in the current one,
    E[final | N, P] = gamma_N + delta_N (1/N + (1 - 1/N) P); delta solves
    delta = q_T + Q diag(1 - 1/N) delta and gamma = Q (gamma + delta / N)
    over the transient states 1..T-1."""
    T = len(matrix)
    if f >= T:
        return 0.0
    q = chain_probabilities(matrix)
    n = T - 1
    Q = q[:n, :n]
    qT = q[:n, T - 1]
    inv = np.array([1.0 / N for N in range(1, T)])
    I = np.eye(n)
    delta = np.linalg.solve(I - Q @ np.diag(1 - inv), qT)
    gamma = np.linalg.solve(I - Q, Q @ (delta * inv))
    return float(gamma[f - 1] + delta[f - 1] * inv[f - 1])


def PIBD_recursion(sizes: Sequence[int], T: int) -> float:
    """PIBD from deme 1's sizes per record (record 0 is empty, record 1 holds
    the founders): one update per record with N < T."""
    p = 0.0
    for N in sizes[1:]:
        if N >= T:
            break
        p = 1.0 / N + p * (1.0 - 1.0 / N)
    return p


# ------------------------------------------- coalescence in recorded families

def recorded_same_family(model: str, Np: int, Nc: np.ndarray, K: int, g: float, a: float,
                         b: float, c: float) -> np.ndarray:
    """Probability that two distinct offspring of a deme fall into the same
    recorded family, given the parents' number Np and the offspring number Nc
    (both from the demography file; Nc may be an array). Units with i.i.d.
    offspring counts, conditioned on their sum Nc, are exchangeable with a
    law that does not depend on the mean: Poisson counts give a uniform
    multinomial (P = 1/F), binomial(t) counts a uniform choice of Nc of the
    t F slots (P = (t - 1)/(t F - 1)), geometric counts uniform compositions
    (Dirichlet-multinomial with alpha = 1, P = 2/(F + 1)) and the negative
    binomial with k = 2 alpha = 2 (P = 3/(2 F + 1)); Johnson, Kotz &
    Balakrishnan, Discrete Multivariate Distributions (1997), ch. 35 and 40.
    Where the number of units F is itself Poisson, P is the posterior mean
    over F given Nc. Model 'f' uses the posterior of its two binomial draws
    (a multinomial of the unit classes base, base + 1, base + 2) given Nc."""
    Nc = np.atleast_1d(np.asarray(Nc, dtype=float))
    lam = growth_factor(Np, K, g, a, b)
    x = lam * Np
    if model in "hbcdmn":
        F = {"h": Np // 4, "b": Np // 2, "c": 2 * (Np // 4), "d": Np // 4, "m": 2 * (Np // 4),
             "n": Np // 4}[model]
        P = {"h": 1.0 / F, "b": 3.0 / (4 * F - 1), "c": 3.0 / (4 * F - 1),
             "d": 7.0 / (8 * F - 1), "m": 2.0 / (F + 1), "n": 3.0 / (2 * F + 1)}[model]
        return np.full(Nc.shape, P)
    if model == "t":
        return 1.0 / (Nc - 1)
    if model == "f":
        F = int(math.floor(Np * 0.5))
        base = max(0, int(math.ceil(x / F) - 1))
        rem = (x - base * F) / F
        p1, p2 = 0.8 * rem, 0.1 * rem
        p0 = 1 - p1 - p2
        out = np.empty(Nc.shape)
        for k, n in enumerate(Nc.astype(int)):
            s = n - base * F
            b2 = np.arange(0, max(s, 0) // 2 + 1)
            b1 = s - 2 * b2
            b0 = F - b1 - b2
            ok = (b1 >= 0) & (b0 >= 0)
            if not ok.any():
                raise ValueError(f"model 'f': {n} offspring cannot come from {Np} parents")
            b0, b1, b2 = b0[ok], b1[ok], b2[ok]
            logw = (-gammaln(b0 + 1) - gammaln(b1 + 1) - gammaln(b2 + 1)
                    + b0 * math.log(p0) + b1 * math.log(p1) + b2 * math.log(p2))
            w = np.exp(logw - logw.max())
            pairs = b0 * base * (base - 1) + b1 * (base + 1) * base + b2 * (base + 2) * (base + 1)
            out[k] = (w * pairs).sum() / w.sum() / (n * (n - 1.0))
        return out
    # a Poisson number of units: posterior over F given the offspring total
    if model in "gq":
        meanF, per = x * 0.5, 2.0
    elif model == "i":
        per = min(5.0, (K + K) / Np)
        meanF = Np * lam / per
    elif model == "e":
        meanF, per = Np * Np * c, lam / (c * Np)
    else:
        raise ValueError(model)
    f = np.arange(1, int(meanF + 12 * math.sqrt(meanF) + 3 * Nc.max() + 20), dtype=float)
    logw = (f * math.log(meanF) - gammaln(f + 1))[None, :]          # Poisson prior
    n = Nc[:, None]
    if model == "g":
        # sum of f geometric counts with p = 1/3: negative binomial; given f
        # the counts are uniform compositions, P = 2/(f + 1)
        logw = logw + gammaln(n + f) - gammaln(f) + f * math.log(1 / 3)
        value = 2.0 / (f + 1)
    else:
        logw = logw + n * np.log(per * f) - per * f
        value = 1.0 / f
    w = np.exp(logw - logw.max(axis=1, keepdims=True))
    return (w * value).sum(axis=1) / w.sum(axis=1)


def mean_T2_recorded(model: str, sizes: np.ndarray, K: int, g: float, a: float, b: float,
                     c: float, N0: int, textbook: bool = False) -> np.ndarray:
    """E[T2] of the two copies of one individual sampled from deme 1 at the
    last record, given deme 1's sizes per record (one row per replicate;
    record 0 empty, record 1 the founders, who all came from the source).
    Steps t = 1 .. G-1 trace through deme 1's recorded families (parents
    sizes[G-t], offspring sizes[G-t+1]); step G takes the founders back into
    the source, whose families are drawn; after the records the coalescent
    with phi/(2 N0). With textbook = True each step in deme 1 uses the factor
    instead: coalescence phi/(2 Np) per step from either state."""
    sizes = np.asarray(sizes, dtype=np.int64)
    R, G = sizes.shape[0], sizes.shape[1] - 1
    phi = PHI[model]
    # per step t (column t-1): parents and offspring in deme 1
    Np = sizes[:, G - 1:0:-1]          # sizes[G-t] for t = 1 .. G-1
    Nc = sizes[:, G:1:-1]              # sizes[G-t+1]
    if textbook or model in "px":
        q = (phi if textbook else 1.0) / (2.0 * Np)
        cS = sS = cD = sD = q
    else:
        key = Np.ravel() * 1000003 + Nc.ravel()
        pairs, inv = np.unique(key, return_inverse=True)
        pNp, pNc = pairs // 1000003, pairs % 1000003
        table = np.empty((len(pairs), 4))
        for n in np.unique(pNp):
            sel = pNp == n
            Ps = recorded_same_family(model, int(n), pNc[sel], K, g, a, b, c)
            table[sel] = [[v for st in pair_step(model, int(n), p) for v in st] for p in Ps]
        cS, sS, cD, sD = (table[inv, k].reshape(Np.shape) for k in range(4))
    Ps = 0.0 if model in UNIFORM_IN_SOURCE else source_same_family(model, N0)
    (gS, hS), (gD, hD) = pair_step("x" if model in UNIFORM_IN_SOURCE else model, N0, Ps)
    pS, pD, mean = np.ones(R), np.zeros(R), np.zeros(R)
    for t in range(1, G + 1):
        if t < G:
            a1, b1, a2, b2 = (arr[:, t - 1] for arr in (cS, sS, cD, sD)) \
                if np.ndim(cS) else (cS, sS, cD, sD)
        else:
            a1, b1, a2, b2 = gS, hS, gD, hD
        mean += t * (pS * a1 + pD * a2)
        pS, pD = pS * b1 + pD * b2, pS * (1 - a1 - b1) + pD * (1 - a2 - b2)
    return mean + (pS + pD) * (G + 2 * N0 / phi)


# ------------------------------------- the source coalescent beyond 2 N0 / phi

def coalescent_success(m: int, N0: int, phi: float) -> float:
    """The success probability of the waiting time with m lineages, in the
    program's own floating-point order: 1 - (1 - C(m,2) phi / (2 N0))."""
    pairs = m * (m - 1) // 2
    p = 1 - pairs * phi / (2 * N0)
    return 1 - p


def parent_copies(N0: int, phi: float) -> int:
    """The gene copies a lineage draws its parent among in a generation step."""
    exact = float(2 * N0) / phi
    return int(exact) if exact >= 1.0 else 1


def occupancy(balls: int, boxes: int) -> np.ndarray:
    """P[j][k]: j balls thrown uniformly into `boxes` boxes occupy exactly k of
    them, j = 0..balls (the classical occupancy distribution)."""
    P = np.zeros((balls + 1, balls + 1))
    P[0, 0] = 1.0
    k = np.arange(balls + 1, dtype=float)
    for j in range(balls):
        stay = P[j] * np.minimum(k, boxes) / boxes
        new = np.zeros(balls + 1)
        new[1:] = P[j, :-1] * np.maximum(boxes - k[:-1], 0.0) / boxes
        P[j + 1] = stay + new
    return P


def source_coalescent_moments(n: int, N0: int, phi: float) -> Tuple[float, float, float]:
    """Exact E[TMRCA], E[total branch length] and E[total length of external
    branches] of n lineages in the source after the records: the waiting-time
    step (mean 1/s, a uniform pair joins) while s = C(m,2) phi / (2 N0) < 1,
    else a generation in which every lineage draws its parent among
    C = floor(2 N0 / phi) copies and those sharing one join. A first-step
    analysis over the number m of lineages (the occupancy distribution gives
    the number of distinct parents; a tagged lineage stays external when no
    other lineage draws its parent)."""
    C = parent_copies(N0, phi)
    occ = occupancy(n, C)
    occ_rest = occupancy(n, C - 1) if C > 1 else None
    T = np.zeros(n + 1)
    L = np.zeros(n + 1)
    X = np.zeros(n + 1)   # external length of one tagged external lineage
    for m in range(2, n + 1):
        s = coalescent_success(m, N0, phi)
        if s < 1.0:
            T[m] = 1 / s + T[m - 1]
            L[m] = m / s + L[m - 1]
            X[m] = 1 / s + (1 - 2 / m) * X[m - 1]
            continue
        q = occ[m, :m + 1]
        T[m] = (1 + np.dot(q[:m], T[:m])) / (1 - q[m])
        L[m] = (m + np.dot(q[:m], L[:m])) / (1 - q[m])
        if occ_rest is None:
            X[m] = 1.0   # one copy: everyone joins in the first generation
            continue
        alone = ((C - 1) / C) ** (m - 1)
        # k lineages after the step with the tagged one still alone: the other
        # m - 1 occupy k - 1 of the remaining C - 1 copies
        r = np.zeros(m + 1)
        r[1:] = alone * occ_rest[m - 1, :m]
        X[m] = (1 + np.dot(r[:m], X[:m])) / (1 - r[m])
    return float(T[n]), float(L[n]), float(n * X[n])
