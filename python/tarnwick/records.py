"""The run record of a run, or of a merged chunked run: the settings of every
part (a single run has one part, a merged run one per chunk, in chunk order)."""

import json

SETTINGS_LINE = "settings (as Tarnwick --check --json writes them):"
CHECK_FORMAT = "tarnwick-check 1"
SINGLE = "Tarnwick run record"
MERGED = "Tarnwick chunked run record"
# The line of a run with --demography-all, naming its two files of every colonised deme.
DEMOGRAPHY_ALL = "demography of every colonised deme:"


class TarnwickError(Exception):
    """Result files that cannot be read as a Tarnwick run; the message names the file."""


class Part:
    """One program run: its settings and the replicates it wrote per Allee set."""

    def __init__(self, described, where):
        if described.get("format") != CHECK_FORMAT:
            raise TarnwickError(f"{where}: settings in the format {described.get('format')!r}, "
                                f"not {CHECK_FORMAT!r}")
        self.described = described
        values = {s["key"]: s.get("value") for s in described["settings"]}
        derived = described["derived"]
        self.demes = values["demes"]
        self.sample_sizes = list(values["sample_sizes"])
        self.loci = list(values["loci"])
        self.model = values["mutation_model"]
        self.propagules = list(values["propagules"])
        self.allee_sets = derived["allee_sets"]
        self.replicates = derived["replicates_per_set"]
        self.conditioned = derived["conditioned"]
        self.columns = list(described["files"]["output"]["columns"])
        self.statistics_columns = described["files"]["output"]["statistics_columns"]
        self.switches = described["build_switches"]  # those in force for the run
        self.recombination = [values.get(f"recombination_rates_{c}", []) for c in range(len(self.loci))]

    def propagule(self, i):
        """The value of replicate i (from 0) of this part within its Allee set."""
        return self.propagules[min(i, len(self.propagules) - 1)]


class Run:
    """What the loaders need from a run record."""

    def __init__(self, record_name, merged, parts, demography_all=False):
        self.record_name = record_name
        # Whether this run wrote base_Dfile_all.txt and base_founder_all.txt: a file of
        # those names left by an earlier run is not this run's.
        self.demography_all = demography_all
        self.merged = merged
        self.parts = parts
        first = parts[0]
        self.allee_sets = first.allee_sets
        for p in parts[1:]:
            if (p.columns, p.allee_sets, p.sample_sizes, p.loci, p.model) != (
                    first.columns, first.allee_sets, first.sample_sizes, first.loci, first.model):
                raise TarnwickError(f"{record_name}: the chunks were not run with the same settings")

    @property
    def first(self):
        return self.parts[0]

    def replicate_ids(self):
        """(Allee set, replicate, propagule) of every row in file order; both numbers from 1."""
        ids = []
        for a in range(self.allee_sets):
            offset = 0
            for p in self.parts:
                ids += [(a + 1, offset + i + 1, p.propagule(i)) for i in range(p.replicates)]
                offset += p.replicates
        return ids


def _settings_of(lines, where):
    """The settings object of one run record's lines."""
    try:
        start = lines.index(SETTINGS_LINE) + 1
        end = lines.index("}", start)
    except ValueError:
        raise TarnwickError(f"{where} holds no settings: it was written by a Tarnwick older than "
                            "the loaders; run the parameter file again") from None
    try:
        return json.loads("\n".join(lines[start:end + 1]))
    except ValueError as e:
        raise TarnwickError(f"{where}: its settings are not readable JSON ({e})") from None


def read_run(base):
    """The Run of base_run.txt (base is the result files' name without the suffix)."""
    name = base + "_run.txt"
    try:
        # A record's free text (the parameter file's comments) may not be UTF-8.
        with open(name, newline="", encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise TarnwickError(f"cannot read the run record {name}: {e.strerror}") from None
    if lines[0] == SINGLE:
        return Run(name, False, [Part(_settings_of(lines, name), name)],
                   any(line.startswith(DEMOGRAPHY_ALL) for line in lines))
    if lines[0] == MERGED:
        starts = [i for i, line in enumerate(lines) if line.startswith("=== chunk ")]
        if not starts:
            raise TarnwickError(f"{name}: a chunked run record without chunks")
        parts = []
        for k, s in enumerate(starts):
            end = starts[k + 1] if k + 1 < len(starts) else len(lines)
            where = f"{name} ({lines[s].strip('= ')})"
            parts.append(Part(_settings_of(lines[s + 1:end], where), where))
        return Run(name, True, parts)
    raise TarnwickError(f"{name} is not a Tarnwick run record (its first line is {lines[0][:60]!r})")
