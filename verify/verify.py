#!/usr/bin/python3
"""Tarnwick's verification suite: runs the program on scenarios with known
answers, compares the result files with theory and writes one PNG per check
and an index (index.md) into the report folder.

    /usr/bin/python3 verify/verify.py [--tarnwick build/Tarnwick]
        [--out verify-results] [--jobs 2] [--scale 1.0] [--only ID ...] [--quick]

Exit status 0 when every check passes (or shows only its known departure),
1 when a check fails, 2 when the program could not be run on a scenario."""

import argparse
import os
import shutil
import sys
import time
import traceback
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import checks  # noqa: E402
import report  # noqa: E402
from tarnwick_files import RunFailed, run_scenario  # noqa: E402

LARGE_FILE = 2_000_000
# The quick subset for CI: every group but the long records of the phi checks
# inside the records (a minute or two on two cores).
QUICK = ("sfs", "diversity", "forward", "founders", "phiafter", "linkage", "conditioned", "beyond")


def main(argv=None) -> int:
    repo = os.path.dirname(HERE)
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--tarnwick", default=os.path.join(repo, "build", "Tarnwick"))
    ap.add_argument("--out", default=os.path.join(repo, "verify-results"))
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--scale", type=float, default=1.0, help="factor on every replicate count")
    ap.add_argument("--only", nargs="*", help="run only the check groups named "
                    "(sfs diversity forward founders phi phiafter phirec linkage conditioned "
                    "beyond)")
    ap.add_argument("--quick", action="store_true",
                    help="only the quick subset: " + " ".join(QUICK))
    args = ap.parse_args(argv)
    if args.quick:
        args.only = [g for g in QUICK if not args.only or g in args.only]

    if not os.access(args.tarnwick, os.X_OK):
        print(f"verify: no program at {args.tarnwick}; build it first (make build)", file=sys.stderr)
        return 2
    groups = [s for s in checks.all_groups(args.scale) if not args.only or s.id in args.only]
    runs_dir = os.path.join(args.out, "runs")
    if not args.only:
        shutil.rmtree(runs_dir, ignore_errors=True)   # no runs of an earlier suite left over
    os.makedirs(runs_dir, exist_ok=True)
    jobs = [(group, scen, cond) for group in groups for scen, cond in group.scenarios]
    # the long scenarios first, so that two workers finish together
    jobs.sort(key=lambda j: -(j[1].replicates * max(1, j[1].generations) * 1.0))
    start = time.monotonic()
    results, failures = {}, []

    def one(job):
        group, scen, cond = job
        folder = os.path.join(runs_dir, scen.name)
        res = run_scenario(args.tarnwick, scen, folder, cond, keep_stdout=scen.trace_roots,
                           options=["--verbose"] if scen.trace_roots else [])
        # long records make result files of tens of megabytes; once read they
        # are dropped (the parameter file, seed included, gives them again)
        dropped = [n for n in sorted(os.listdir(folder)) if n.startswith(scen.name + "_")
                   and os.path.getsize(os.path.join(folder, n)) > LARGE_FILE]
        for n in dropped:
            os.remove(os.path.join(folder, n))
        if dropped:
            with open(os.path.join(folder, "dropped.txt"), "w") as f:
                f.write("read and then removed (over %d bytes); run Tarnwick on params.txt in "
                        "this folder to get them again:\n" % LARGE_FILE + "\n".join(dropped) + "\n")
        return scen.name, res

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(one, j) for j in jobs]
        for fut in futures:
            try:
                name, res = fut.result()
                results[name] = res
            except RunFailed as e:
                failures.append(str(e))
                print(f"verify: {e}", file=sys.stderr)
    print(f"verify: {len(results)} runs in {time.monotonic() - start:.0f} s")

    all_checks = []
    for group in groups:
        if any(s.name not in results for s, _ in group.scenarios):
            continue
        try:
            for c in group.evaluate(results):
                c.figure = report.figure(c, args.out)
                all_checks.append(c)
        except Exception:  # a result file that does not parse is a failed check group
            failures.append(f"{group.id}: could not evaluate:\n{traceback.format_exc()}")
            print(failures[-1], file=sys.stderr)
    idx = report.index(all_checks, args.out, args.tarnwick, time.monotonic() - start)

    width = max((len(c.id) for c in all_checks), default=10)
    for c in all_checks:
        zs = [abs(p.z()) for p in c.points if p.pvalue is None]
        print(f"  {c.id:<{width}}  {c.verdict:<18} {len(c.points):3d} points, worst |z| "
              f"{max(zs, default=0.0):.2f} (bound {c.bound:.2f})")
    print(f"verify: report {idx}")
    if failures:
        return 2
    return 1 if any(c.verdict == "FAIL" for c in all_checks) else 0


if __name__ == "__main__":
    sys.exit(main())
