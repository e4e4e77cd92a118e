"""Splitting one Tarnwick run into chunks of replicates.

Asks the program how it reads a master parameter file (its machine-readable
dry run, Tarnwick --check --json), derives one seed per chunk from the master
seed, and writes one parameter file per chunk plus the manifest that records,
per chunk, its seed, replicate range, propagule list and parameter file.

A chunk's parameter file is the master file with four entries replaced, each
by one line: the seed (mode 'n' with the chunk seed), the base name, the
number of replicates and the propagule list (the values its replicates would
have had in the single run). Every other byte is the master's.
"""

import datetime
import hashlib
import json
import os
import shlex
import subprocess
import time

MANIFEST_FORMAT = "tarnwick-chunks 1"

RESULT_SUFFIXES = ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt")

CHUNK_SEED_RULE = ("chunk seed = upper 32 bits of output number (chunk + 1) of SplitMix64 "
                   "started from the master seed")


class SplitError(Exception):
    """A master parameter file or a request the workflow cannot split."""


CHECK_FORMAT = "tarnwick-check 1"

# Exit status of a dry run that read the file but could not create a result file
# under the master's base name; the chunks have base names of their own.
_CANNOT_CREATE = 4


def default_tarnwick():
    """The program of this checkout, or the one TARNWICK_BINARY names."""
    here = os.path.dirname(os.path.abspath(__file__))
    return os.environ.get("TARNWICK_BINARY") or os.path.join(here, "..", "..", "build", "Tarnwick")


def check_json(path, tarnwick, options=()):
    """The program's machine-readable dry run of a parameter file (Tarnwick --check --json),
    under the program options a run would be given.

    A file the program refuses raises SplitError with the program's own message."""
    try:
        p = subprocess.run([tarnwick, "--check", "--json", *options, path], capture_output=True,
                           text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise SplitError(f"cannot run {tarnwick} to check {path}: {e}")
    if p.returncode not in (0, _CANNOT_CREATE) or not p.stdout.strip():
        said = [line for line in p.stderr.splitlines() if line.strip()]
        reason = said[-1] if said else f"exit status {p.returncode}"
        raise SplitError(f"{tarnwick} refuses {path}: {reason}")
    try:
        described = json.loads(p.stdout)
    except ValueError as e:
        raise SplitError(f"{tarnwick} --check --json {path} did not write JSON: {e}")
    if described.get("format") != CHECK_FORMAT:
        raise SplitError(f"{tarnwick} describes {path} in the format {described.get('format')!r}, "
                         f"not {CHECK_FORMAT!r}: use the program of this checkout")
    return described


def _line_starts(text):
    """Offset of the start of every line (line n starts at index n - 1), and the text's end."""
    starts = [0]
    for i, c in enumerate(text):
        if c == "\n":
            starts.append(i + 1)
    if starts[-1] != len(text):
        starts.append(len(text))
    return starts


class Master:
    """The settings of a master parameter file that the split needs, as the program read them."""

    def __init__(self, path, text, described):
        self.path = path
        self.text = text              # the whole file, line ends kept
        self.described = described    # the program's --check --json object
        settings = {s["key"]: s for s in described["settings"]}
        starts = _line_starts(text)
        # entry name -> (start, end) of the whole lines it stands on
        self.spans = {}
        for name, key in (("seed", "seed"), ("basename", "basename"),
                          ("replicates", "replicates"), ("propagules", "propagules")):
            s = settings[key]
            self.spans[name] = (starts[s["line"] - 1], starts[min(s["last_line"], len(starts) - 1)])
        seed = settings["seed"]["value"]
        self.seedmode = seed["mode"]
        self.seed = None if self.seedmode == "t" else seed["seed"]  # 't': resolved at the split
        self.seed_source = {"n": "parameter file", "t": "clock"}.get(self.seedmode, "seed file")
        self.basename = settings["basename"]["value"]
        self.replicates = settings["replicates"]["value"]
        self.demes = settings["demes"]["value"]
        self.alleesets = settings["allee_sets"]["value"]          # groups of numbers
        self.propagules = settings["propagules"]["written"]      # values as written
        self.header = "".join(name + " " for name in described["files"]["output"]["columns"])
        # The program's warnings about the master (a number after an entry's values).
        self.warnings = [w["message"] for w in described.get("warnings", [])]


def read_master(path, tarnwick=None, options=()):
    """Reads the master file through the program's dry run.

    Seed mode 'f' reads its seed file there (relative to the working directory,
    as a run would); mode 't' is left unresolved (see resolve_seed). A file the
    program refuses stops here with its message.
    """
    try:
        with open(path, newline="") as f:
            text = f.read()
    except OSError as e:
        raise SplitError(f"cannot open the parameter file {path}: {e.strerror}")
    described = check_json(path, tarnwick or default_tarnwick(), options)
    master = Master(path, text, described)
    if master.replicates < 1:
        line = next(s["line"] for s in described["settings"] if s["key"] == "replicates")
        raise SplitError(f"{path}, line {line}: nothing to split: {master.replicates} replicates")
    return master


def resolve_seed(master, override=None, clock=time.time):
    """Fixes the master seed once: a given override wins, mode 't' takes the clock."""
    if override is not None:
        override = int(override)
        if not 0 <= override <= 0xFFFFFFFF:
            raise SplitError(f"master_seed must be a whole number from 0 to 4294967295, found {override}")
        master.seed, master.seed_source = override, "workflow configuration (master_seed)"
    elif master.seed is None:
        master.seed = int(clock()) & 0xFFFFFFFF
        master.seed_source = "clock at the split (seed mode 't'), recorded here once"
    return master.seed


_MASK64 = (1 << 64) - 1


def chunk_seed(master_seed, chunk):
    """Upper 32 bits of output number chunk + 1 of SplitMix64 started from master_seed."""
    z = (master_seed + (chunk + 1) * 0x9E3779B97F4A7C15) & _MASK64
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & _MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & _MASK64
    z ^= z >> 31
    return z >> 32


def replicate_ranges(replicates, chunks):
    """(first, count) per chunk: as even as possible, the larger chunks first."""
    if chunks < 1:
        raise SplitError(f"the number of chunks must be at least 1, found {chunks}")
    if chunks > replicates:
        raise SplitError(f"{chunks} chunks for {replicates} replicates: every chunk needs at least one "
                         "replicate; ask for fewer chunks")
    base, extra = divmod(replicates, chunks)
    ranges, first = [], 0
    for k in range(chunks):
        count = base + (1 if k < extra else 0)
        ranges.append((first, count))
        first += count
    return ranges


def chunk_propagules(propagules, first, count):
    """The list whose entry i is propagules[min(first + i, len - 1)] for i < count.

    Written only as far as it changes: the program repeats its last value for
    every later replicate, as the single run would.
    """
    last = len(propagules) - 1
    start = min(first, last)
    stop = max(min(first + count, len(propagules)), start + 1)
    return propagules[start:stop]


def chunk_id(chunk, chunks):
    return str(chunk).zfill(max(3, len(str(chunks - 1))))


def merged_name(basename):
    """Name stem of the merged files: the last component of the master's base name."""
    return os.path.basename(basename.rstrip("/")) or "tarnwick"


def _replace_entries(master, texts):
    """The master text with each named entry's lines replaced by one line of text."""
    out, at = [], 0
    for name, (first, end) in sorted(master.spans.items(), key=lambda item: item[1]):
        if name not in texts:
            continue
        old = master.text[first:end]
        ending = "\r\n" if old.endswith("\r\n") else "\n"
        out += [master.text[at:first], texts[name], ending]
        at = end
    out.append(master.text[at:])
    return "".join(out)


def chunk_parameter_text(master, chunk, chunks, seed, first, count, basename):
    # The comments count chunks and replicates from 1, as a user does; the
    # arguments, the manifest and the file names count from 0.
    shown, last = first + 1, first + count
    return _replace_entries(master, {
        "seed": f"n {seed} chunk seed (chunk {chunk + 1} of {chunks}, master seed {master.seed})",
        "basename": f"{basename} file name base of chunk {chunk + 1}",
        "replicates": f"{count} replicates: {shown} to {last} of the master run's {master.replicates}",
        "propagules": " & ".join(chunk_propagules(master.propagules, first, count))
        + f" # propagules of replicates {shown} to {last}",
    })



# Options of the program that take the next word as their value.
_VALUE_OPTIONS = ("--max-attempts", "--max-generations")


def program_options(text):
    """The options every chunk is run with (e.g. '--allstats --genotypes --max-attempts 1000'),
    as a list. Only options and their values: a file name or an action of its own would change
    what a chunk does."""
    try:
        words = shlex.split(text or "")
    except ValueError as e:
        raise SplitError(f"cannot read the options {text!r}: {e}")
    for k, w in enumerate(words):
        if not w.startswith("-") and k > 0 and words[k - 1] in _VALUE_OPTIONS:
            continue
        if not w.startswith("-") or w in ("-", "--", "--check", "--json", "--help", "-h", "--version"):
            raise SplitError(f"options: {w!r} is not an option a chunk can be run with "
                             "(give switches such as --allstats or --genotypes)")
    return words


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


def split(master, chunks, outdir, tarnwick, workdir, options=()):
    """Writes the chunk parameter files and the manifest; returns the manifest."""
    if any(c.isspace() for c in outdir):
        raise SplitError(f"the output folder {outdir!r} contains a blank; the program reads its "
                         "file name base as one word")
    name = merged_name(master.basename)
    chunkdir = os.path.join(outdir, "chunks")
    os.makedirs(chunkdir, exist_ok=True)
    options = list(options)
    header = master.header
    words = "".join(" " + shlex.quote(o) for o in options)
    entries = []
    for k, (first, count) in enumerate(replicate_ranges(master.replicates, chunks)):
        cid = chunk_id(k, chunks)
        base = os.path.join(chunkdir, f"chunk_{cid}")
        params = base + "_params.txt"
        seed = chunk_seed(master.seed, k)
        with open(params, "w", newline="") as f:
            f.write(chunk_parameter_text(master, k, chunks, seed, first, count, base))
        entries.append({
            "chunk": k,
            "id": cid,
            "seed": seed,
            "first_replicate": first,
            "last_replicate": first + count - 1,
            "replicates": count,
            "propagules": chunk_propagules(master.propagules, first, count),
            "parameter_file": params,
            "basename": base,
            "result_files": [base + s for s in RESULT_SUFFIXES],
            "log": base + ".log",
            "command": f"cd {shlex.quote(workdir)} && {shlex.quote(tarnwick)}{words} {shlex.quote(params)}",
        })
    manifest = {
        "format": MANIFEST_FORMAT,
        "created": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC"),
        "master": {
            "parameter_file": master.path,
            "sha256": sha256_of(master.path),
            "seed_mode": master.seedmode,
            "seed": master.seed,
            "seed_source": master.seed_source,
            "basename": master.basename,
            "replicates": master.replicates,
            "demes": master.demes,
            "allee_sets": len(master.alleesets),
            "propagules": master.propagules,
        },
        "chunk_seed_rule": CHUNK_SEED_RULE,
        "tarnwick": tarnwick,
        "options": options,
        "workdir": workdir,
        "header": header.rstrip("\n"),
        "merged": {s: os.path.join(outdir, name + s) for s in RESULT_SUFFIXES},
        "chunks": entries,
    }
    write_json(os.path.join(outdir, "manifest.json"), manifest)
    return manifest


def write_json(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(data, f, indent=2)
        f.write("\n")
    os.replace(tmp, path)


def load_manifest(path):
    try:
        with open(path) as f:
            manifest = json.load(f)
    except (OSError, ValueError) as e:
        raise SplitError(f"cannot read the manifest {path}: {e}")
    if manifest.get("format") != MANIFEST_FORMAT:
        raise SplitError(f"{path} is not a manifest of this workflow (format {manifest.get('format')!r})")
    return manifest
