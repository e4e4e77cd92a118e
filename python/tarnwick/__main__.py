"""tarnwick export --format genepop|structure --replicate N [--allee-set A]
[--map-distances] BASE OUTFILE

The command an installed package puts on PATH; python3 -m tarnwick is the same."""

import argparse
import os
import sys

from .exports import export
from .file_rules import OutputError
from .records import TarnwickError


def main(argv=None):
    # Named as it was started, so that usage lines show a command that works.
    started_as_module = os.path.basename(sys.argv[0]) == "__main__.py"
    ap = argparse.ArgumentParser(prog="python3 -m tarnwick" if started_as_module else "tarnwick",
                                 description="Tarnwick's result files for other programs.")
    sub = ap.add_subparsers(dest="command", required=True)
    ex = sub.add_parser("export", help="a replicate's genotypes as Genepop or STRUCTURE input")
    ex.add_argument("--format", required=True, choices=["genepop", "structure"])
    ex.add_argument("--replicate", required=True, type=int, help="replicate number, from 1")
    ex.add_argument("--allee-set", type=int, default=1, help="Allee set number, from 1 (default 1)")
    ex.add_argument("--map-distances", action="store_true",
                    help="STRUCTURE: add the row of map distances from the recombination rates")
    ex.add_argument("base", help="the result files' name without _output.txt, e.g. results/test")
    ex.add_argument("outfile")
    args = ap.parse_args(argv)
    try:
        export(args.base, args.format, args.replicate, args.outfile, args.allee_set,
               args.map_distances)
    except OutputError as e:
        print(f"tarnwick export: {e}", file=sys.stderr)
        return e.status
    except (TarnwickError, OSError) as e:
        print(f"tarnwick export: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
