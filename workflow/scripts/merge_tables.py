#!/usr/bin/python3
"""Merges chunks of one reference table in simulation id order.

  merge_tables.py --output TABLE [--first I --simulations N] [--allow-incomplete] CHUNK...

Refuses (exit status 1, one line naming the chunk) chunks with differing
comment lines or headers, rows with the wrong number of cells, duplicated or
missing simulation ids, chunks without a complete end line (unless
--allow-incomplete), an output that is one of the chunks; then no table is
written. An output another merge is writing is refused with status 4.
"""

import argparse
import sys

sys.dont_write_bytecode = True  # no cache files in the checkout
import table_chunks  # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--output", required=True)
    ap.add_argument("--first", type=int)
    ap.add_argument("--simulations", type=int)
    ap.add_argument("--allow-incomplete", action="store_true",
                    help="merge chunks that were stopped or cut short, as they are")
    ap.add_argument("chunks", nargs="+")
    args = ap.parse_args(argv)
    if (args.first is None) != (args.simulations is None):
        print("merge stopped: give --first and --simulations together", file=sys.stderr)
        return 1
    try:
        table_chunks.write_merged(args.chunks, args.output, args.first, args.simulations,
                                  args.allow_incomplete)
    except table_chunks.file_rules.OutputError as e:
        print(f"merge stopped: {e}", file=sys.stderr)
        return e.status
    except (table_chunks.TableError, OSError) as e:
        print(f"merge stopped: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
