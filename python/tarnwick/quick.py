"""Whole-file readers for result files as the program writes them.

Each reader takes a file's bytes and returns its values, or None when the file
holds anything the quick path cannot vouch for (a byte no value has, two blanks,
a short row with statistics, ...). The caller then reads the file with the plain
line-by-line reader, which gives the same tables, or the message naming the line.
So the quick path never has messages of its own.
"""

import contextlib
import io
import threading

import numpy as np
import pandas as pd

try:
    from numpy._core.multiarray import _set_madvise_hugepage
except ImportError:
    try:
        from numpy.core.multiarray import _set_madvise_hugepage
    except ImportError:
        _set_madvise_hugepage = None

# The bytes of the values the program writes (decimal numbers, nan, -nan, inf).
NUMBER_BYTES = b"0123456789.eE+-naif"
WHOLE_BYTES = b"0123456789-"
NEGATIVE_NAN = np.uint64(0xFFF8000000000000)  # float("-nan"), as the plain reader gives it
# pandas' default float parser gathers up to 17 digits into a double and scales it by one
# power of ten: exact, so the same double as a correctly rounded parse, while the digits
# fit in 2^53 and the power of ten is a double itself (10^22 at most). So a token of up to
# 15 bytes whose exponent less its decimals lies within -22 .. 22 is read exactly (%g's
# six digits from 1e-17 to 1e+27); the others are parsed again one by one.
EXACT_BYTES = 15
EXACT_POWER = 22
# Above this share of tokens to parse again, the round-trip parser reads the whole file.
AGAIN_SHARE = 1 / 8


# numpy asks the kernel for huge pages for large arrays. Where the kernel first compacts
# memory to find them (transparent huge pages with defrag=madvise), a fresh process fills
# the few hundred MiB of a big run's tables far slower than with plain pages, so the
# loader turns the request off while it runs (and back on after the last loader in the
# process ends).
_pages_lock = threading.Lock()
_pages = {"loaders": 0, "before": None}


@contextlib.contextmanager
def plain_pages():
    if _set_madvise_hugepage is None:
        yield
        return
    with _pages_lock:
        if _pages["loaders"] == 0:
            _pages["before"] = _set_madvise_hugepage(False)
        _pages["loaders"] += 1
    try:
        yield
    finally:
        with _pages_lock:
            _pages["loaders"] -= 1
            if _pages["loaders"] == 0:
                _set_madvise_hugepage(_pages["before"])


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


def _inexact(body, arr, seps, lengths):
    """Byte positions in the tokens the default parser may round otherwise than a correctly
    rounded parse: those longer than EXACT_BYTES, and those whose power of ten (exponent
    less decimals) is beyond EXACT_POWER or whose exponent has more than three digits."""
    e = np.flatnonzero(arr == ord("e"))
    if b"E" in body:
        e = np.union1d(e, np.flatnonzero(arr == ord("E")))
    if len(e):
        at = np.searchsorted(seps, e)
        start, end = np.where(at > 0, seps[np.maximum(at - 1, 0)] + 1, 0), seps[at]
        sign = arr[e + 1]
        first = e + 1 + ((sign == ord("-")) | (sign == ord("+")))
        n = end - first
        power = np.zeros(len(e), np.int64)
        for o in range(3):
            digit = arr[np.minimum(first + o, len(arr) - 1)].astype(np.int64) - ord("0")
            power = np.where(o < n, power * 10 + digit, power)
        power = np.where(sign == ord("-"), -power, power)
        dots = np.flatnonzero(arr == ord("."))
        last = np.searchsorted(dots, e) - 1
        dot = dots[np.maximum(last, 0)] if len(dots) else np.full(len(e), -1)
        power -= np.where((last >= 0) & (dot >= start), e - dot - 1, 0)  # less the decimals
        e = e[(n < 1) | (n > 3) | (np.abs(power) > EXACT_POWER)]
    return np.unique(np.concatenate([e, seps[lengths > EXACT_BYTES] - 1]))


def output_rows(body, ncol, unsampled, whole):
    """The values (float64, rows x ncol) of the output file's rows (bytes after the header)
    and their token counts, or None. Rows hold one blank between values (a trailing blank
    or none) and ncol or unsampled values; the columns `whole` hold -?[0-9]+ only."""
    if body.translate(None, NUMBER_BYTES + b" \n") or b"+nan" in body:
        return None
    body = body.replace(b" \n", b"\n")
    arr = np.frombuffer(body, np.uint8)
    seps = np.flatnonzero(arr <= 32)
    # every token one byte or more: no blank or line end first, none after another
    lengths = np.diff(seps, prepend=-1) - 1
    if len(seps) and lengths.min() < 1:
        return None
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
    again = _inexact(body, arr, seps, lengths)
    del lengths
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


def _blank_after_each(arr, ends):
    """The blanks of a file of digits, blanks and line ends, when every value of every line
    is followed by exactly one blank, as the program writes them (then a line holds as many
    values as blanks); else None."""
    blanks = np.flatnonzero(arr == 32)
    if len(blanks) and (blanks[0] == 0 or (arr[blanks - 1] <= 32).any()):
        return None  # a blank first in the file or a line, or after another
    before = arr[ends[ends > 0] - 1]
    return blanks if ((before == 32) | (before == 10)).all() else None


# The whole numbers are parsed a piece at a time: the parser holds the interpreter, and
# between pieces the thread reading the output file gets it back.
PIECE_BYTES = 1 << 20


def whole_lines(data, rows=1):
    """(block, values per line) of a file of whole numbers separated by blanks: the values
    in the last row of a (rows, values) int64 block, whose other rows the caller fills; or
    None. Every token is -?[0-9]+ and its value fits int64."""
    if data.translate(None, WHOLE_BYTES + b" \n"):
        return None
    arr = np.frombuffer(data, np.uint8)
    ends = np.flatnonzero(arr == 10)
    if len(ends) == 0:
        return np.zeros((rows, 0), np.int64), np.zeros(0, np.int64)
    if b"-" in data:
        minus = np.flatnonzero(arr == 45)
        # a minus starts a token and a digit follows it (the file ends in a line end)
        before, after = arr[np.maximum(minus - 1, 0)], arr[minus + 1]
        if (((before > 32) & (minus > 0)) | (after < 48) | (after > 57)).any():
            return None
        del minus, before, after
    begins = _blank_after_each(arr, ends)
    if begins is None:
        value = arr > 32
        begins = value.copy()
        begins[1:] &= ~value[:-1]
        del value
        begins = np.flatnonzero(begins)
    before = np.searchsorted(begins, ends)  # values before each line end
    counts = np.diff(before, prepend=0)
    del begins
    block = np.empty((rows, int(before[-1])), np.int64)
    values = block[-1]
    cuts = np.unique(np.searchsorted(ends, np.arange(PIECE_BYTES, len(data), PIECE_BYTES)))
    cuts = np.concatenate((cuts[cuts < len(ends) - 1], [len(ends) - 1]))
    start, done = 0, 0
    for k in cuts:  # each piece ends with line k
        piece = np.fromstring(data[start:ends[k] + 1], dtype=np.int64, sep=" ")
        # strtoll saturates where the plain reader would fail: leave those to it
        if len(piece) != before[k] - done or len(piece) and (
                piece.max() > 9 * 10 ** 18 or piece.min() < -9 * 10 ** 18):
            return None
        values[done:before[k]] = piece
        start, done = ends[k] + 1, before[k]
    return block, counts
