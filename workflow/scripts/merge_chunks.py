#!/usr/bin/python3
"""Checks every chunk of a chunked run and merges their result files.

  merge_chunks.py --manifest FILE

Writes the merged output, founder, demography and genotype files and the
merged run record named in the manifest. A chunk that failed, stopped early or
does not match the others stops the merge (exit status 1) with a message
naming it; then no merged file is written.
"""

import argparse
import sys

sys.dont_write_bytecode = True  # no cache files in the checkout
import chunking  # noqa: E402
import merging  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--manifest", required=True)
    args = ap.parse_args(argv)
    try:
        manifest = chunking.load_manifest(args.manifest)
        targets = merging.write_merged(manifest, args.manifest)
    except (chunking.SplitError, merging.MergeError) as e:
        print(f"merge stopped: {e}", file=sys.stderr)
        return 1
    print(f"merged {len(manifest['chunks'])} chunks into {targets['_output.txt']} and its companions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
