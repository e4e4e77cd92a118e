#!/usr/bin/python3
"""Runs one chunk of a chunked run, as its manifest entry says.

  run_chunk.py --manifest FILE --chunk K [--tarnwick PROGRAM]

The program's own standard output and error go to the chunk's log. A failure
is reported on standard error (and at the end of the log) in one line naming
the chunk, the exit status and the program's message; the exit status is 1.
"""

import argparse
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache files in the checkout
import chunking  # noqa: E402
import merging  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--chunk", required=True, type=int)
    ap.add_argument("--tarnwick", default=None, help="program to run instead of the manifest's")
    args = ap.parse_args(argv)
    try:
        manifest = chunking.load_manifest(args.manifest)
        entry = manifest["chunks"][args.chunk]
    except chunking.SplitError as e:
        print(f"run_chunk: {e}", file=sys.stderr)
        return 1
    except IndexError:
        print(f"run_chunk: {args.manifest} has no chunk {args.chunk}", file=sys.stderr)
        return 1
    program = args.tarnwick or manifest["tarnwick"]
    label = merging.chunk_label(entry)
    with open(entry["log"], "w") as log:
        try:
            status = subprocess.call([program, *manifest.get("options", []), entry["parameter_file"]],
                                     stdout=log, stderr=log)
        except OSError as e:
            status, reason = None, f"cannot start {program}: {e.strerror}"
    message = None
    if status is None:
        message = f"{label} failed: {reason}"
    elif status != 0:
        with open(entry["log"]) as log:
            said = [line.strip() for line in log if line.strip()]
        cause = f": {said[-1]}" if said else ""
        message = (f"{label} failed: Tarnwick exited with status {status}{cause} "
                   f"(log {entry['log']}; parameter file {entry['parameter_file']})")
    else:
        try:
            merging.ChunkResult(entry, manifest["master"]["allee_sets"])
        except merging.MergeError as e:
            message = str(e)
    if message:
        with open(entry["log"], "a") as log:
            log.write(message + "\n")
        print(message, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
