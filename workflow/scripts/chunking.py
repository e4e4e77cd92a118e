"""Splitting one Tarnwick run into chunks of replicates.

Reads the first eleven entries of a master parameter file as the program reads
them, derives one seed per chunk from the master seed, and writes one
parameter file per chunk plus the manifest that records, per chunk, its seed,
replicate range, propagule list and parameter file.

A chunk's parameter file is the master file with four entries replaced, each
by one line: the seed (mode 'n' with the chunk seed), the base name, the
number of replicates and the propagule list (the values its replicates would
have had in the single run). Every other byte is the master's.
"""

import datetime
import hashlib
import json
import os
import re
import shlex
import subprocess
import tempfile
import time

MANIFEST_FORMAT = "tarnwick-chunks 1"

RESULT_SUFFIXES = ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt")

CHUNK_SEED_RULE = ("chunk seed = upper 32 bits of output number (chunk + 1) of SplitMix64 "
                   "started from the master seed")

# What the program's formatted extraction takes as a number.
_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
_INTEGER = re.compile(r"[+-]?\d+")


class SplitError(Exception):
    """A master parameter file or a request the workflow cannot split."""


class Scanner:
    """The master file's text with a reading position, read as the program reads it:
    blank skips cross line ends, an entry ends by skipping the rest of its line."""

    def __init__(self, text, path):
        self.text, self.path, self.pos = text, path, 0

    def line(self, pos=None):
        return self.text.count("\n", 0, self.pos if pos is None else pos) + 1

    def fail(self, detail, pos=None):
        raise SplitError(f"{self.path}, line {self.line(pos)}: {detail}")

    def at_end(self):
        return self.pos >= len(self.text)

    def skip_blanks(self):
        """True when a line end was among the blanks."""
        start = self.pos
        while not self.at_end() and self.text[self.pos].isspace():
            self.pos += 1
        return "\n" in self.text[start:self.pos]

    def skip_line(self):
        end = self.text.find("\n", self.pos)
        self.pos = len(self.text) if end < 0 else end + 1

    def skip_on_line(self, n, what):
        chunk = self.text[self.pos:self.pos + n]
        if len(chunk) < n or "\n" in chunk:
            self.fail(f"the {what} ends early")
        self.pos += n

    def found(self):
        if self.at_end():
            return "the end of the file"
        return repr(self.text[self.pos:].split(None, 1)[0][:40])

    def token(self, pattern, what):
        self.skip_blanks()
        m = pattern.match(self.text, self.pos)
        if not m:
            self.fail(f"expected {what}, found {self.found()}")
        self.pos = m.end()
        return m.group(0)

    def number(self, what="a number"):
        return self.token(_NUMBER, what)

    def whole(self, what="a whole number"):
        return int(self.token(_INTEGER, what))

    def char(self):
        self.skip_blanks()
        if self.at_end():
            self.fail("expected a letter, found the end of the file")
        self.pos += 1
        return self.text[self.pos - 1]

    def word(self):
        self.skip_blanks()
        start = self.pos
        while not self.at_end() and not self.text[self.pos].isspace():
            self.pos += 1
        if start == self.pos:
            self.fail("expected a word, found the end of the file")
        return self.text[start:self.pos]

    def entry(self, read):
        """Runs read() on the next entry; returns its value and the span of whole lines it
        stands on (from the start of the line of its first value to the end of its line)."""
        self.skip_blanks()
        first = self.text.rfind("\n", 0, self.pos) + 1
        value = read()
        self.skip_line()
        return value, (first, self.pos)

    def separator(self, line):
        """List rule: one character after a value is skipped, then the next non-blank one is
        the separator. Both stay on the list's line, or the list would swallow the next line."""
        if self.at_end() or self.text[self.pos] == "\n":
            self.fail("the list must continue on its own line after its last value "
                      "(a blank and a comment, e.g. '0.3 & 5 # propagules')", line)
        self.pos += 1
        if self.skip_blanks() or self.at_end():
            self.fail("no separator or comment after the last value; the program would read the "
                      "next line as part of this list (write e.g. '0.3 & 5 # propagules')", line)
        self.pos += 1
        return self.text[self.pos - 1]

    def list_value(self):
        line = self.pos
        if self.skip_blanks():
            self.fail("a list value must follow its separator on the same line", line)
        return self.number()

    def read_list(self, grouped):
        """Entry 8 (grouped: '|' inside a group of at most three values, '&' between groups)
        or entry 11 ('&' between values). Returns the values as written."""
        groups = [[self.number()]]
        while True:
            sep = self.separator(self.pos - 1)
            if grouped and sep == "|":
                if len(groups[-1]) == 3:
                    self.fail("an Allee set holds at most three values")
                groups[-1].append(self.list_value())
            elif sep == "&":
                groups.append([self.list_value()])
            else:
                break
        return groups if grouped else [g[0] for g in groups]

    def matrix(self, n, first_width, what):
        """Matrix rule: off-diagonal numbers, fixed-width diagonal placeholders, three
        characters after each row, all on one line."""
        for i in range(n):
            for j in range(n):
                if i == j:
                    self.skip_on_line(first_width if i == 0 else 3, what)
                else:
                    if self.skip_blanks():
                        self.fail(f"the {what} ends early")
                    self.number()
            self.skip_on_line(3, what)


def parse_list(text, grouped, path="parameter file", line=1):
    """Reads one list entry from a line of text by the program's list rule."""
    s = Scanner(text, path)
    try:
        return s.read_list(grouped)
    except SplitError as e:
        raise SplitError(str(e).replace(f"{path}, line 1:", f"{path}, line {line}:", 1)) from None


class Master:
    """The entries of a master parameter file that the split needs."""

    def __init__(self, path, text, spans, seedmode, seed, seed_source, basename, replicates,
                 demes, alleesets, propagules):
        self.path = path
        self.text = text              # the whole file, line ends kept
        self.spans = spans            # entry name -> (start, end) of the lines it stands on
        self.seedmode = seedmode
        self.seed = seed              # None for mode 't' until resolved
        self.seed_source = seed_source
        self.basename = basename
        self.replicates = replicates
        self.demes = demes
        self.alleesets = alleesets    # list of groups of values as written
        self.propagules = propagules  # list of values as written


def _read_seed_file(name, s):
    try:
        with open(name) as f:
            text = f.read()
    except OSError as e:
        s.fail(f"cannot read the seed file {name}: {e.strerror}")
    m = _INTEGER.match(text.lstrip())
    if not m or not 0 <= int(m.group(0)) <= 0xFFFFFFFF:
        s.fail(f"the seed file {name} does not start with a seed (a whole number from 0 to 4294967295)")
    return int(m.group(0))


def read_master(path):
    """Reads entries 1 to 11 of the master file as the program does.

    Seed mode 'f' reads its seed file here (relative to the working directory,
    as the program would); mode 't' is left unresolved (see resolve_seed).
    The rest of the file is checked by the program itself (check_master).
    """
    try:
        with open(path, newline="") as f:
            text = f.read()
    except OSError as e:
        raise SplitError(f"cannot open the parameter file {path}: {e.strerror}")
    s = Scanner(text, path)
    spans = {}
    s.skip_line()  # header line

    def seed_entry():
        mode = s.char()
        if mode == "n":
            seed = s.whole("a seed after 'n'")
            if not 0 <= seed <= 0xFFFFFFFF:
                s.fail(f"the seed must be a whole number from 0 to 4294967295, found {seed}")
            return mode, seed, "parameter file"
        if mode == "t":
            return mode, None, "clock"
        if mode == "f":
            name = s.word()
            return mode, _read_seed_file(name, s), f"seed file {name}"
        s.fail(f"seed mode must be 'n', 't' or 'f', found {mode!r}", s.pos - 1)

    (mode, seed, source), spans["seed"] = s.entry(seed_entry)
    basename, spans["basename"] = s.entry(s.word)
    replicates, spans["replicates"] = s.entry(lambda: s.whole("the number of replicates"))
    if replicates < 1:
        s.fail(f"nothing to split: {replicates} replicates", spans["replicates"][0])
    demes, _ = s.entry(lambda: s.whole("the number of demes"))
    if demes < 2:
        s.fail(f"a run needs at least two demes, found {demes}", s.pos - 1)
    s.entry(lambda: [s.whole("a carrying capacity") for _ in range(demes)])
    s.entry(s.number)  # growth rate
    alleesets, _ = s.entry(lambda: s.read_list(True))
    s.entry(s.number)  # extinction probability
    # The matrix counts characters from the start of its line.
    s.matrix(demes, 2, "migration matrix")
    s.skip_line()
    propagules, spans["propagules"] = s.entry(lambda: s.read_list(False))
    return Master(path, text, spans, mode, seed, source, basename, replicates, demes, alleesets,
                  propagules)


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
    last = first + count - 1
    return _replace_entries(master, {
        "seed": f"n {seed} chunk seed (chunk {chunk} of {chunks}, master seed {master.seed})",
        "basename": f"{basename} file name base of chunk {chunk}",
        "replicates": f"{count} replicates: {first} to {last} of the master run's {master.replicates}",
        "propagules": " & ".join(chunk_propagules(master.propagules, first, count))
        + f" # propagules of replicates {first} to {last}",
    })


def program_options(text):
    """The options every chunk is run with (e.g. '--allstats --genotypes'), as a list.
    Only options: a file name or an action of its own would change what a chunk does."""
    try:
        words = shlex.split(text or "")
    except ValueError as e:
        raise SplitError(f"cannot read the options {text!r}: {e}")
    for w in words:
        if not w.startswith("-") or w in ("-", "--", "--check", "--help", "-h", "--version"):
            raise SplitError(f"options: {w!r} is not an option a chunk can be run with "
                             "(give switches such as --allstats or --genotypes)")
    return words


def check_master(master, tarnwick, scratch, options=()):
    """Lets the program itself read the whole master file, with no replicate to run, so a
    file it refuses stops the split with its own message instead of failing every chunk.
    Returns the header line a run of the master writes."""
    with tempfile.TemporaryDirectory(prefix="check-", dir=scratch) as d:
        base = os.path.join(d, "check")
        with open(base + "_params.txt", "w", newline="") as f:
            f.write(_replace_entries(master, {
                "seed": f"n {master.seed} seed of the check",
                "basename": f"{base} file name base of the check",
                "replicates": "0 replicates: the file is only read",
            }))
        try:
            p = subprocess.run([tarnwick, *options, base + "_params.txt"], capture_output=True,
                               text=True, timeout=120)
        except (OSError, subprocess.TimeoutExpired) as e:
            raise SplitError(f"cannot run {tarnwick} to check {master.path}: {e}")
        if p.returncode != 0:
            said = [line for line in p.stderr.splitlines() if line.strip()]
            reason = said[-1] if said else f"exit status {p.returncode}"
            raise SplitError(f"{tarnwick} refuses {master.path}: "
                             + reason.replace(base + "_params.txt", master.path))
        with open(base + "_output.txt") as f:
            return f.readline()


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
    header = check_master(master, tarnwick, chunkdir, options)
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
