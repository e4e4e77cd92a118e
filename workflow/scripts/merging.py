"""Merging the result files of the chunks of one run.

The merged files are laid out as a single run lays them out: one header, then
the rows, founder lines, demography lines and genotype lines Allee set by
Allee set, and inside each set chunk by chunk (chunk k holds the replicates
that follow those of chunk k - 1). Every chunk is checked first: a chunk that
failed or stopped early stops the merge with a message naming it.

The genotype file has no line for a replicate without samples. Such a
replicate's output row is the row of missing values, which has a value for
every column like any other row but is the only row whose last value is not
followed by a blank; so the rows tell how many genotype lines each chunk holds
in each Allee set.
"""

import datetime
import os


class MergeError(Exception):
    """A chunk whose results cannot be merged."""


def read_lines(path, what):
    """The lines of a result file, without line ends; refuses a cut-off last line."""
    try:
        with open(path, newline="") as f:
            text = f.read()
    except OSError as e:
        raise MergeError(f"the {what} {path} cannot be read ({e.strerror}); the chunk did not run "
                         "or did not finish")
    if text and not text.endswith("\n"):
        raise MergeError(f"the {what} {path} ends in the middle of a line: the chunk did not finish")
    return text.split("\n")[:-1] if text else []


def run_record_fields(lines):
    fields = {}
    for line in lines:
        if line == "parameter file text:" or line.startswith("settings ("):
            break
        key, sep, value = line.partition(": ")
        if sep:
            fields[key] = value
    return fields


def chunk_label(entry):
    """How messages name a chunk: numbers from 1 (manifest entries count from 0)."""
    return (f"chunk {entry['chunk'] + 1} (replicates {entry['first_replicate'] + 1} to "
            f"{entry['last_replicate'] + 1})")


def analysed(row):
    """False for the row of missing values of a replicate without samples: every value of a
    row is followed by a blank, except in that row, which ends on its last nan."""
    return row.endswith(" ")


class ChunkResult:
    """One chunk's result files, checked against what its manifest entry promises."""

    def __init__(self, entry, allee_sets):
        self.entry = entry
        files = entry["result_files"]
        expected = entry["replicates"] * allee_sets
        self.label = chunk_label(entry)
        hint = f"rerun it alone with: {entry['command']}"

        record = read_lines(files[4], f"run record of {self.label}")
        fields = run_record_fields(record)
        status = fields.get("exit status")
        if status != "0":
            stop = fields.get("stopped by", "")
            raise MergeError(f"{self.label} failed: its run record {files[4]} gives exit status "
                             f"{status or 'none'}" + (f" ({stop})" if stop else "") + f"; {hint}")
        written = fields.get("replicates written", "")
        if written != f"{expected} of {expected}":
            raise MergeError(f"{self.label}: its run record {files[4]} says replicates written "
                             f"{written or 'nothing'}, expected {expected} of {expected}; {hint}")
        self.record = record

        output = read_lines(files[0], f"output file of {self.label}")
        if not output:
            raise MergeError(f"{self.label}: the output file {files[0]} is empty; {hint}")
        self.header, self.rows = output[0], output[1:]
        self.founder = read_lines(files[1], f"founder file of {self.label}")
        self.demography = read_lines(files[2], f"demography file of {self.label}")
        self.genotypes = read_lines(files[3], f"genotype file of {self.label}")
        for name, lines, allowed in (("output rows", self.rows, (expected,)),
                                     ("founder lines", self.founder, (expected,)),
                                     ("demography lines", self.demography, (expected, 0))):
            if len(lines) not in allowed:
                raise MergeError(f"{self.label}: {len(lines)} {name}, expected {expected} "
                                 f"({entry['replicates']} replicates x {allee_sets} Allee sets); {hint}")

        n = entry["replicates"]
        self.analysed = [sum(1 for row in self.rows[a * n:(a + 1) * n] if analysed(row))
                         for a in range(allee_sets)]
        if len(self.genotypes) not in (0, sum(self.analysed)):
            raise MergeError(f"{self.label}: {len(self.genotypes)} genotype lines for "
                             f"{sum(self.analysed)} analysed replicates; {hint}")

    def allee_set(self, lines, a, per_set):
        """The slice of lines that belongs to Allee set a, given the lines per set."""
        start = sum(per_set[:a])
        return lines[start:start + per_set[a]]


def merge(manifest, manifest_path=None, now=None):
    """Checks every chunk and returns the merged files' texts by result-file suffix."""
    allee_sets = manifest["master"]["allee_sets"]
    chunks = [ChunkResult(e, allee_sets) for e in manifest["chunks"]]
    first = chunks[0]
    expected = manifest.get("header", first.header)
    for c in chunks:
        if c.header != expected:
            other = "the header of the master file" if "header" in manifest else f"that of {first.label}"
            raise MergeError(f"{c.label}: its output header differs from {other}; "
                             "the chunks were not run with the same program and settings")
    for name in ("demography", "genotypes"):
        written = [bool(getattr(c, name)) for c in chunks]
        if any(written) and not all(written):
            missing = [c.label for c, w in zip(chunks, written) if not w]
            raise MergeError(f"{', '.join(missing)}: no {name} lines while other chunks have them; "
                             "the chunks were not run with the same program build")

    output, founder, demography, genotypes = [first.header], [], [], []
    for a in range(allee_sets):
        for c in chunks:
            n = [c.entry["replicates"]] * allee_sets
            output += c.allee_set(c.rows, a, n)
            founder += c.allee_set(c.founder, a, n)
            demography += c.allee_set(c.demography, a, n)
            if c.genotypes:
                genotypes += c.allee_set(c.genotypes, a, c.analysed)

    return {
        "_output.txt": join_lines(output),
        "_founder.txt": join_lines(founder),
        "_Dfile.txt": join_lines(demography),
        "_Gfile.txt": join_lines(genotypes),
        "_run.txt": merged_record(manifest, chunks, manifest_path, now),
    }


def join_lines(lines):
    return "".join(line + "\n" for line in lines)


def merged_record(manifest, chunks, manifest_path, now):
    m = manifest["master"]
    now = now or datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")
    out = [
        "Tarnwick chunked run record",
        f"master parameter file: {m['parameter_file']} (sha256 {m['sha256']})",
        f"master seed: {m['seed']} (seed mode {m['seed_mode']}, from the {m['seed_source']})",
        f"replicates: {m['replicates']} per Allee set, {m['allee_sets']} Allee sets",
        f"chunks: {len(chunks)}",
        f"chunk seeds: {manifest['chunk_seed_rule']}",
        f"manifest: {manifest_path or '(not named)'}",
        f"merged at: {now}",
    ]
    for c in chunks:
        e = c.entry
        out.append(f"=== chunk {e['chunk'] + 1}: replicates {e['first_replicate'] + 1} to {e['last_replicate'] + 1}, "
                   f"seed {e['seed']}, parameter file {e['parameter_file']} ===")
        out += c.record
    return join_lines(out)


def write_merged(manifest, manifest_path=None):
    """Merges and writes the merged files; nothing is written unless every chunk is sound."""
    texts = merge(manifest, manifest_path)
    targets = manifest["merged"]
    for suffix, text in texts.items():
        tmp = targets[suffix] + ".tmp"
        os.makedirs(os.path.dirname(tmp) or ".", exist_ok=True)
        with open(tmp, "w", newline="") as f:
            f.write(text)
    for suffix in texts:
        os.replace(targets[suffix] + ".tmp", targets[suffix])
    return targets
