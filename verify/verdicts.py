"""Points of a check (simulated value, standard error, expected value) and the
verdict rule: a check with k points passes when every |z| = |sim - exp| / SE
stays below the two-sided Bonferroni bound for a family-wise error of ALPHA,
so a correct program fails a check with probability at most ALPHA."""

import math
from dataclasses import dataclass, field
from typing import List, Optional

from scipy import stats

ALPHA = 0.01


@dataclass
class Point:
    label: str
    x: float
    sim: float
    se: float
    expected: float
    textbook: Optional[float] = None   # the textbook value where the model departs from it
    tol: Optional[float] = None        # absolute tolerance for deterministic points (se = 0)
    pvalue: Optional[float] = None     # for goodness-of-fit points instead of z

    def z(self) -> float:
        if self.pvalue is not None:
            return math.nan
        if self.se > 0:
            return (self.sim - self.expected) / self.se
        return 0.0 if abs(self.sim - self.expected) <= (self.tol or 0.0) else math.inf


@dataclass
class Check:
    id: str
    title: str
    formula: str
    source: str
    points: List[Point]
    xlabel: str = ""
    ylabel: str = ""
    scenarios: List[str] = field(default_factory=list)
    notes: List[str] = field(default_factory=list)
    departure: Optional[str] = None   # text of a known departure of the model
    verdict: str = ""
    bound: float = 0.0
    figure: str = ""
    logy: bool = False
    curves: List[tuple] = field(default_factory=list)   # (xs, ys, label) drawn as lines

    def decide(self) -> "Check":
        k = max(1, len(self.points))
        self.bound = stats.norm.ppf(1 - ALPHA / (2 * k))
        ok = True
        for p in self.points:
            if p.pvalue is not None:
                ok &= p.pvalue >= ALPHA / k
            else:
                ok &= abs(p.z()) <= self.bound
        if self.departure:
            # the model's own answer must hold; the textbook one is shown beside it
            self.verdict = "departure (known)" if ok else "FAIL"
        else:
            self.verdict = "pass" if ok else "FAIL"
        return self


def mean_se(values):
    vals = [v for v in values if not math.isnan(v)]
    n = len(vals)
    if n < 2:
        return (vals[0] if vals else math.nan), math.nan, n
    m = sum(vals) / n
    s2 = sum((v - m) ** 2 for v in vals) / (n - 1)
    return m, math.sqrt(s2 / n), n


def variance_se(values):
    """Sample variance and its standard error from
    Var(s^2) = (mu4 - sigma^4 (n - 3)/(n - 1)) / n (Cramer 1946, 27.4)."""
    vals = [v for v in values if not math.isnan(v)]
    n = len(vals)
    m = sum(vals) / n
    s2 = sum((v - m) ** 2 for v in vals) / (n - 1)
    m4 = sum((v - m) ** 4 for v in vals) / n
    return s2, math.sqrt(max(m4 - s2 * s2 * (n - 3) / (n - 1), 0.0) / n)
