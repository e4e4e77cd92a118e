#!/usr/bin/python3
"""Snakemake cluster-status command for Slurm without an accounting database.

Prints running, success or failed for the job id given, from scontrol. A job
that the controller no longer knows (it forgets finished jobs after
MinJobAge) counts as success: Snakemake then checks its output files, and the
merge checks every chunk's run record.
"""

import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED",
           "REQUEUE_HOLD", "REQUEUE_FED", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED"}


def main():
    jobid = sys.argv[1].split(";")[0].strip()
    try:
        p = subprocess.run(["scontrol", "show", "job", "-o", jobid], capture_output=True, text=True,
                           timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        print("running")  # asked again later
        return
    if p.returncode != 0:
        print("success" if "Invalid job id" in p.stderr else "running")
        return
    state = ""
    for field in p.stdout.split():
        if field.startswith("JobState="):
            state = field.split("=", 1)[1]
    if state in RUNNING or not state:
        print("running")
    elif state == "COMPLETED":
        print("success")
    else:
        print("failed")


if __name__ == "__main__":
    main()
