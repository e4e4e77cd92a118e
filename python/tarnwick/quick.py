"""Whole-file readers for result files as the program writes them.

Each reader takes a file's bytes and returns its values, or None when the file
holds anything the quick path cannot vouch for (a byte no value has, two blanks,
a short row with statistics, ...). The caller then reads the file with the plain
line-by-line reader, which gives the same tables, or the message naming the line.
So the quick path never has messages of its own.
"""

import io

import numpy as np
import pandas as pd

# The bytes of the values the program writes (decimal numbers, nan, -nan, inf).
NUMBER_BYTES = b"0123456789.eE+-naif"
WHOLE_BYTES = b"0123456789-"
NEGATIVE_NAN = np.uint64(0xFFF8000000000000)  # float("-nan"), as the plain reader gives it
# pandas' default float parser gathers up to 17 digits into a double and scales it by one
# power of ten: exact, so the same double as a correctly rounded parse, while the digits
# fit in 2^53 and the power of ten is a double itself (10^22 at most). A token of up to
# 15 bytes without an exponent always is; the others are parsed again one by one.
EXACT_BYTES = 15
# Above this share of tokens to parse again, the round-trip parser reads the whole file.
AGAIN_SHARE = 1 / 8


def raw(name):
    """The bytes of a file that ends in a line end and has no carriage return, else None."""
    try:
        with open(name, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if data and not data.endswith(b"\n") or b"\r" in data:
        return None
    return data


def _where(positions, seps, ends, blanks, first):
    """Row, column and byte span of the tokens at the given byte positions."""
    at = np.searchsorted(seps, positions)
    rows = np.searchsorted(ends, positions)
    columns = np.searchsorted(blanks, positions) - first[rows]
    starts = np.where(at > 0, seps[np.maximum(at - 1, 0)] + 1, 0)
    return rows, columns, starts, seps[at]


def _inexact(arr, seps):
    """Byte positions in the tokens the default parser may round otherwise than a correctly
    rounded parse: those with an exponent and those longer than EXACT_BYTES."""
    lengths = np.diff(seps, prepend=-1) - 1
    inside = [np.flatnonzero((arr | 32) == ord("e")), seps[lengths > EXACT_BYTES] - 1]
    return np.unique(np.concatenate(inside))


def output_rows(body, ncol, unsampled, whole):
    """The values (float64, rows x ncol) of the output file's rows (bytes after the header)
    and their token counts, or None. Rows hold one blank between values (a trailing blank
    or none) and ncol or unsampled values; the columns `whole` hold -?[0-9]+ only."""
    if body.translate(None, NUMBER_BYTES + b" \n"):
        return None
    if body.startswith((b" ", b"\n")) or any(s in body for s in (b"  ", b"\n ", b"\n\n", b"+nan")):
        return None
    body = body.replace(b" \n", b"\n")
    arr = np.frombuffer(body, np.uint8)
    seps = np.flatnonzero(arr <= 32)
    newline = arr[seps] == 10
    ends, blanks = seps[newline], seps[~newline]
    del newline
    rows = len(ends)
    if rows == 0:
        return np.zeros((0, ncol)), np.zeros(0, np.int64)
    first = np.searchsorted(blanks, np.concatenate(([-1], ends[:-1])))  # first blank of each line
    counts = np.diff(np.append(first, len(blanks))) + 1
    if not np.isin(counts, (ncol, unsampled)).all():
        return None
    starts = np.concatenate(([0], ends[:-1] + 1))
    for j in whole:  # token j of every row: -?[0-9]+
        a = starts if j == 0 else blanks[first + j - 1] + 1
        b = blanks[first + j]
        n = b - a
        if (n < 1).any():
            return None
        for o in range(int(n.max())):
            at = o < n
            c = arr[a[at] + o]
            ok = (c >= 48) & (c <= 57)
            if o == 0:
                ok |= (c == 45) & (n[at] > 1)
            if not ok.all():
                return None
    again = _inexact(arr, seps)
    precision = "high"
    if len(again) > AGAIN_SHARE * len(seps):
        precision, again = "round_trip", again[:0]
    try:
        table = pd.read_csv(io.BytesIO(body), sep=" ", header=None, names=range(ncol),
                            dtype=np.float64, engine="c", float_precision=precision,
                            keep_default_na=False, na_values=["nan", "-nan", ""])
    except (ValueError, OverflowError):
        return None
    values = table.to_numpy(dtype=np.float64)
    del table
    if len(values) != rows:
        return None
    if len(again):
        r, c, a, b = _where(again, seps, ends, blanks, first)
        keep = np.concatenate(([True], (r[1:] != r[:-1]) | (c[1:] != c[:-1])))  # once per token
        try:
            for k, j, x, y in zip(r[keep], c[keep], a[keep], b[keep]):
                values[k, j] = float(body[x:y])
        except ValueError:
            return None
    # pandas reads -nan as its plain NaN; the plain reader keeps the sign.
    if b"-nan" in body:
        minus = np.flatnonzero((arr[:-1] == ord("-")) & (arr[1:] == ord("n")))
        r, c, _, _ = _where(minus, seps, ends, blanks, first)
        values.view(np.uint64)[r, c] = NEGATIVE_NAN
    return values, counts


def _program_layout(data, arr, ends):
    """Whether every value of every line is followed by exactly one blank, as the program
    writes them: then a line holds as many values as blanks."""
    if data.startswith(b" ") or b"  " in data or b"\n " in data:
        return False
    before = arr[ends[ends > 0] - 1]
    return bool(((before == 32) | (before == 10)).all())


def whole_lines(data):
    """(values int64, values per line) of a file of whole numbers separated by blanks, or
    None. Every token is -?[0-9]+ and its value fits int64."""
    if data.translate(None, WHOLE_BYTES + b" \n"):
        return None
    arr = np.frombuffer(data, np.uint8)
    ends = np.flatnonzero(arr == 10)
    if len(ends) == 0:
        return np.zeros(0, np.int64), np.zeros(0, np.int64)
    if b"-" not in data and _program_layout(data, arr, ends):
        begins = np.flatnonzero(arr == 32)  # one blank after each value
    else:
        value = arr > 32
        begins = value.copy()
        begins[1:] &= ~value[:-1]
        del value
        begins = np.flatnonzero(begins)
        if b"-" in data:
            minus = np.flatnonzero(arr == 45)
            # a minus starts a token and a digit follows it (the file ends in a line end)
            after = arr[minus + 1]
            if not np.isin(minus, begins).all() or ((after < 48) | (after > 57)).any():
                return None
    counts = np.diff(np.concatenate(([0], np.searchsorted(begins, ends))))
    values = np.fromstring(data, dtype=np.int64, sep=" ")
    # strtoll saturates where the plain reader would fail: leave those to it
    if len(values) != len(begins) or len(values) and (values.max() > 9 * 10 ** 18 or values.min() < -9 * 10 ** 18):
        return None
    return values, counts
