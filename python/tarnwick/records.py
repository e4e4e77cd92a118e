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


def read_lines(name, required=True, what=""):
    """The lines of a result file. A file that does not end in a line end did not finish;
    a carriage return before a line end means the file was converted after the run (the
    program writes LF ends only), which would shift every last value of a row."""
    try:
        # A record's free text (the parameter file's comments) may not be UTF-8.
        with open(name, newline="", encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        if not required:
            return []
        raise TarnwickError(f"cannot read {what}{name}: {e.strerror}") from None
    if text and not text.endswith("\n"):
        raise TarnwickError(f"{name} ends in the middle of a line: the run did not finish")
    lines = text.split("\n")[:-1] if text else []
    if "\r" in text:
        k = next(i for i, line in enumerate(lines) if "\r" in line)
        raise TarnwickError(f"{name}, line {k + 1}: a carriage return (CR LF line ends): the file "
                            "was changed after the run; give it back its LF line ends (dos2unix)")
    return lines


class Part:
    """One program run: its settings and the replicates it wrote per Allee set."""

    def __init__(self, described, where, status):
        self.where = where
        self.status = status  # the record's exit status line: "0" for a finished run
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
        self.files = described["files"]
        self.switches = described["build_switches"]  # those in force for the run
        self.recombination = [values.get(f"recombination_rates_{c}", []) for c in range(len(self.loci))]

    def propagule(self, i):
        """The value of replicate i (from 0) of this part within its Allee set."""
        return self.propagules[min(i, len(self.propagules) - 1)]


class Run:
    """What the loaders need from a run record."""

    def __init__(self, record_name, merged, parts, allow_stopped=False, demography_all=False):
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
        self.finished = all(p.status == "0" for p in parts)
        for p in parts:
            if p.status != "0" and not allow_stopped:
                why = ("the run is still going or was killed" if p.status == "(running)"
                       else "the run did not finish")
                raise TarnwickError(f"{p.where}: exit status {p.status}: {why}; load it with "
                                    "allow_stopped to read the replicates it wrote")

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


def _status_of(lines, where):
    """The exit status line of one run record's lines."""
    for line in lines:
        if line.startswith("exit status: "):
            return line[len("exit status: "):]
    raise TarnwickError(f"{where} has no exit status line: it is not a whole run record")


def _settings_of(lines, where):
    """The settings object of one run record's lines."""
    if SETTINGS_LINE not in lines:
        raise TarnwickError(f"{where} holds no settings: it was written by a Tarnwick older than "
                            "the loaders; run the parameter file again")
    start = lines.index(SETTINGS_LINE) + 1
    if "}" not in lines[start:]:
        raise TarnwickError(f"{where}: its settings are cut short: the record is not whole")
    end = lines.index("}", start)
    try:
        return json.loads("\n".join(lines[start:end + 1]))
    except ValueError as e:
        raise TarnwickError(f"{where}: its settings are not readable JSON ({e})") from None


def read_run(base, allow_stopped=False):
    """The Run of base_run.txt (base is the result files' name without the suffix). A run
    whose exit status is not 0 is refused unless allow_stopped."""
    name = base + "_run.txt"
    lines = read_lines(name, what="the run record ")
    if not lines:
        raise TarnwickError(f"{name} is empty")
    if lines[0] == SINGLE:
        return Run(name, False, [Part(_settings_of(lines, name), name, _status_of(lines, name))],
                   allow_stopped, any(line.startswith(DEMOGRAPHY_ALL) for line in lines))
    if lines[0] == MERGED:
        starts = [i for i, line in enumerate(lines) if line.startswith("=== chunk ")]
        if not starts:
            raise TarnwickError(f"{name}: a chunked run record without chunks")
        parts = []
        for k, s in enumerate(starts):
            end = starts[k + 1] if k + 1 < len(starts) else len(lines)
            where = f"{name} ({lines[s].strip('= ')})"
            parts.append(Part(_settings_of(lines[s + 1:end], where), where,
                              _status_of(lines[s + 1:end], where)))
        return Run(name, True, parts, allow_stopped)
    raise TarnwickError(f"{name} is not a Tarnwick run record (its first line is '{lines[0][:60]}')")
