#!/usr/bin/python3
"""Writes one parameter file per chunk and the manifest of a chunked run.

  split_run.py --params FILE --chunks N --outdir DIR --tarnwick PROGRAM [--master-seed S]
               [--options "--allstats --genotypes ..."]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the checkout
import chunking  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--params", required=True, help="master parameter file")
    ap.add_argument("--chunks", required=True, type=int, help="number of chunks")
    ap.add_argument("--outdir", required=True, help="folder of the chunks, manifest and merged files")
    ap.add_argument("--tarnwick", required=True, help="the Tarnwick program the chunks run")
    ap.add_argument("--master-seed", default=None,
                    help="master seed; overrides the parameter file's seed entry")
    ap.add_argument("--options", default="",
                    help="program options every chunk is run with, as one string of shell words")
    args = ap.parse_args(argv)
    try:
        options = chunking.program_options(args.options)
        master = chunking.read_master(args.params, args.tarnwick, options)
        for warning in master.warnings:
            print(f"split: {warning}", file=sys.stderr)
        chunking.resolve_seed(master, args.master_seed)
        manifest = chunking.split(master, args.chunks, args.outdir, args.tarnwick, os.getcwd(),
                                  options)
    except chunking.SplitError as e:
        print(f"split: {e}", file=sys.stderr)
        return 1
    print(f"split: {master.replicates} replicates x {len(master.alleesets)} Allee sets into "
          f"{len(manifest['chunks'])} chunks, master seed {master.seed} ({master.seed_source})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
