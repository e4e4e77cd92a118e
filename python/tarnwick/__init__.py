"""Tarnwick's result files as pandas tables, and a replicate's genotypes for
Genepop and STRUCTURE.

    import tarnwick
    tables = tarnwick.load("results/test")   # dict of DataFrames
    tarnwick.export("results/test", "genepop", replicate=1, outfile="r1.gen")

load() returns the tables "output", "demography", "founders" and "genotypes"
(the README, "Using the results", describes every column). The settings of the
run come from its run record (base_run.txt), which holds them as the program's
machine-readable dry run writes them; no parameter file is read again.
"""

__version__ = "0.1.0"  # the program's version (CMakeLists.txt), checked by the tests

from .records import TarnwickError, read_run
from .tables import load
from .exports import export, genepop_text, structure_text

__all__ = ["__version__", "TarnwickError", "read_run", "load", "export", "genepop_text", "structure_text"]
