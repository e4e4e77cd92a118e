#!/usr/bin/python3
"""Checks the rule by which the Python loader trusts pandas' default float parser
(python/tarnwick/quick.py, EXACT_POWER): every number of six significant digits, as the
output file writes it (%g: scientific for every exponent given, and the fixed form too for
exponents -5 to 5), both signs, parsed by pandas' default parser and by its round-trip
parser (Python's correctly rounded one). Inside -17 .. 27 (a power of ten within 10^22)
no value may differ; outside, the script also counts the values that do, to show the
bound is where the parser stops being exact.

  /usr/bin/python3 tools/check_float_parsing.py [--low -17] [--high 27] [--outside 3]

About 100 million numbers for the default range: 3 to 5 minutes on one core.
"""

import argparse
import io
import sys

import numpy as np
import pandas as pd


def parse(text, precision):
    return pd.read_csv(io.BytesIO(text), header=None, names=["x"], dtype=np.float64,
                       engine="c", float_precision=precision)["x"].to_numpy().view(np.uint64)


def forms(exponent, digits):
    """The %g texts of every mantissa d.ddddd at one decimal exponent."""
    yield [f"{d[0]}.{d[1:]}e{exponent:+03d}" for d in digits]
    if -5 <= exponent <= 5:
        if exponent >= 0:
            point = exponent + 1
            yield [d[:point] + ("." + d[point:] if point < 6 else "") for d in digits]
        else:
            yield ["0." + "0" * (-exponent - 1) + d for d in digits]


def differing(exponent, digits):
    bad = total = 0
    for texts in forms(exponent, digits):
        for sign in ("", "-"):
            text = "".join(f"{sign}{t}\n" for t in texts).encode()
            bad += int((parse(text, "high") != parse(text, "round_trip")).sum())
            total += len(texts)
    return bad, total


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--low", type=int, default=-17)
    ap.add_argument("--high", type=int, default=27)
    ap.add_argument("--outside", type=int, default=3, help="exponents checked past each end")
    a = ap.parse_args()
    digits = [str(m) for m in range(100000, 1000000)]
    inside = [0, 0]
    for e in range(a.low, a.high + 1):
        bad, total = differing(e, digits)
        inside[0] += bad
        inside[1] += total
        print(f"exponent {e:+d}: {bad} of {total} differ", flush=True)
    for e in list(range(a.low - a.outside, a.low)) + list(range(a.high + 1, a.high + 1 + a.outside)):
        bad, total = differing(e, digits)
        print(f"exponent {e:+d} (outside): {bad} of {total} differ", flush=True)
    print(f"inside {a.low} .. {a.high}: {inside[0]} of {inside[1]} values differ")
    return 1 if inside[0] else 0


if __name__ == "__main__":
    sys.exit(main())
