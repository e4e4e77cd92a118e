# Makes one reference table as chunks of simulation ids and merges them.
#
#   snakemake -s workflow/table.smk -c 4 --config priors=P template=T simulations=N seed=S chunks=8
#
# Configuration (--config key=value):
#   priors       prior file (required)
#   template     template parameter file (required)
#   simulations  number of simulations (required)
#   seed         master seed (required)
#   chunks       number of chunks (default 4)
#   first        first simulation id (default 1)
#   threads      threads of each chunk (default 1)
#   options      further options of every chunk, e.g. "--allstats --pwfst"
#   outdir       folder of the chunks and the table (default results/table_<seed>)
#   tarnwick     the program (default build/Tarnwick of this checkout)
#
# On a Slurm cluster: add --profile workflow/profiles/slurm (and drop -c).
# The merged table (outdir/table.tsv) equals the table one process makes.

import os
import shlex
import sys

sys.dont_write_bytecode = True  # no cache files in the checkout
sys.path.insert(0, os.path.join(workflow.basedir, "scripts"))
import table_chunks  # noqa: E402

PYTHON = sys.executable
SCRIPTS = os.path.join(workflow.basedir, "scripts")

for key in ("priors", "template", "simulations", "seed"):
    if key not in config:
        raise WorkflowError(f"no {key}: run with --config priors=P template=T simulations=N seed=S "
                            "[chunks=K]")
PRIORS = str(config["priors"])
TEMPLATE = str(config["template"])
SIMULATIONS = int(config["simulations"])
SEED = int(config["seed"])
FIRST = int(config.get("first", 1))
CHUNKS = int(config.get("chunks", 4))
THREADS = int(config.get("threads", 1))
OPTIONS = " ".join(shlex.quote(o) for o in shlex.split(str(config.get("options", ""))))
TARNWICK = os.path.abspath(str(config.get(
    "tarnwick", os.path.join(workflow.basedir, "..", "build", "Tarnwick"))))
if not os.access(TARNWICK, os.X_OK):
    raise WorkflowError(f"the program {TARNWICK} does not exist or cannot be run: build it "
                        "(make build) or name it with --config tarnwick=<path>")
try:
    RANGES = table_chunks.id_ranges(FIRST, SIMULATIONS, CHUNKS)
except table_chunks.TableError as e:
    raise WorkflowError(str(e))
OUT = str(config.get("outdir", os.path.join("results", f"table_{SEED}"))).rstrip("/")
WIDTH = max(3, len(str(CHUNKS)))
IDS = [str(k + 1).zfill(WIDTH) for k in range(CHUNKS)]
CHUNK = os.path.join(OUT, "chunks", "table_{id}")

wildcard_constraints:
    id=r"\d+",

localrules: all, merge


rule all:
    input:
        os.path.join(OUT, "table.tsv"),


rule table_chunk:
    input:
        PRIORS,
        TEMPLATE,
    output:
        CHUNK + ".tsv",
    log:
        CHUNK + ".log",
    threads: THREADS
    resources:
        mem_mb=1000,
        runtime=60,
    params:
        first=lambda w: RANGES[int(w.id) - 1][0],
        size=lambda w: RANGES[int(w.id) - 1][1],
    shell:
        "{TARNWICK:q} --table {PRIORS:q} {TEMPLATE:q} --simulations {params.size} "
        "--first {params.first} --seed {SEED} --threads {threads} {OPTIONS} --output {output:q} "
        "2> {log:q}"


rule merge:
    input:
        expand(CHUNK + ".tsv", id=IDS),
    output:
        os.path.join(OUT, "table.tsv"),
    shell:
        "{PYTHON:q} {SCRIPTS:q}/merge_tables.py --output {output:q} --first {FIRST} "
        "--simulations {SIMULATIONS} {input:q}"
