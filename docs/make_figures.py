#!/usr/bin/python3
"""The figures of docs/model.md, made from the program's own code so that they
cannot drift from it:

- growth_factor.png: the growth factor lambda(N) = E[N'] / N of deme 1 against
  N/K for every Allee set of a parameter file, computed by the program's
  reader and growth-factor code (the helper growth_curve, built by
  make docs-figures);
- generation_cycle.png: the order of one generation.

    /usr/bin/python3 docs/make_figures.py --growth-curve build/growth_curve
        [--params examples/colonisation.txt] [--out docs/figures]"""

import argparse
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import FancyArrowPatch, FancyBboxPatch  # noqa: E402


def growth_table(helper: str, params: str):
    """Rows (set, a, b, c, N/K, N, lambda) printed by the helper."""
    out = subprocess.run([helper, params], check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines()]
    return [(int(r[0]), *map(float, r[1:])) for r in rows]


def growth_figure(rows, params: str, path: str) -> None:
    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for s in sorted({r[0] for r in rows}):
        pts = [r for r in rows if r[0] == s]
        a, b, c = pts[0][1:4]
        ax.plot([r[4] for r in pts], [r[6] for r in pts],
                label=f"Allee set {s}: a = {a:g}, b = {b:g}, c = {c:g}")
        ax.axvline(a, color=ax.lines[-1].get_color(), ls=":", lw=1)
    ax.axhline(1.0, color="grey", lw=0.8)
    ax.axvline(1.0, color="grey", lw=0.8, ls="--")
    ax.set_xlabel("N / K (density of the deme)")
    ax.set_ylabel("growth factor lambda(N) = E[N'] / N")
    ax.set_title(f"Growth factor of deme 1, {os.path.basename(params)}", fontsize=10)
    ax.text(1.02, ax.get_ylim()[0] + 0.02, "K", color="grey")
    ax.legend(fontsize=8, loc="upper right")
    fig.tight_layout()
    fig.savefig(path, dpi=120)
    plt.close(fig)


STEPS = [
    ("1. arrival", "immigrants of the previous\ngeneration join each deme 1..D-1"),
    ("2. extinction", "an occupied deme dies with\nprobability e (one uniform draw)"),
    ("3. reproduction", "the deme is replaced by N' offspring\n(offspring model, mean lambda N);\n"
                        "family sizes recorded"),
    ("4. migration", "every deme, the source first, sends\npropagules (proportion or fixed number)"),
    ("5. record", "sizes (residents + arrivals) and\nmigration events appended to the history"),
]


def cycle_figure(path: str) -> None:
    fig, ax = plt.subplots(figsize=(7.2, 4.6))
    ax.set_xlim(0, 10)
    ax.set_ylim(0, 7)
    ax.axis("off")
    xs = [1.0, 5.4, 5.4, 1.0, 3.2]
    ys = [5.4, 5.4, 2.8, 2.8, 0.5]
    boxes = []
    for (title, text), x, y in zip(STEPS, xs, ys):
        box = FancyBboxPatch((x, y), 3.6, 1.3, boxstyle="round,pad=0.08", fc="#eef3fa", ec="#3a5a8a")
        ax.add_patch(box)
        ax.text(x + 0.12, y + 1.05, title, fontsize=9, weight="bold", va="top")
        ax.text(x + 0.12, y + 0.72, text, fontsize=7.5, va="top")
        boxes.append((x, y))
    def arrow(p, q):
        ax.add_patch(FancyArrowPatch(p, q, arrowstyle="-|>", mutation_scale=12, color="#3a5a8a"))
    arrow((4.7, 6.05), (5.35, 6.05))
    arrow((7.2, 5.3), (7.2, 4.2))
    arrow((5.35, 3.45), (4.7, 3.45))
    arrow((2.8, 2.7), (3.6, 1.9))
    arrow((6.9, 1.2), (9.3, 1.2))
    ax.text(9.35, 1.2, "next\ngeneration", fontsize=8, va="center")
    ax.text(0.2, 6.85, "Demes step in index order 0, 1, ..., D-1; the source (deme 0) only takes "
            "part in step 4.", fontsize=8)
    ax.text(0.2, 0.1, "Emigrants leave after reproduction; they join their new deme at the start "
            "of the next generation.", fontsize=8)
    fig.savefig(path, dpi=120, bbox_inches="tight")
    plt.close(fig)


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--growth-curve", required=True, help="the helper program growth_curve")
    ap.add_argument("--params", default=os.path.join(os.path.dirname(here), "examples",
                                                     "colonisation.txt"))
    ap.add_argument("--out", default=os.path.join(here, "figures"))
    args = ap.parse_args(argv)
    try:
        rows = growth_table(args.growth_curve, args.params)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"make_figures: {e}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    growth_figure(rows, args.params, os.path.join(args.out, "growth_factor.png"))
    cycle_figure(os.path.join(args.out, "generation_cycle.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
