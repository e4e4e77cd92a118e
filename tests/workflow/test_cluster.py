#!/usr/bin/python3
"""The chunked-run workflow on a real one-node Slurm cluster.

Starts munged, slurmctld and slurmd on this machine (tools/slurm/start.sh,
state in a temporary folder), runs the small case through the Slurm profile
and compares the merged files with those of a local run of the same case
(same master seed, so the same chunk seeds and the same bytes). Stops the
cluster afterwards, whatever happened.

  /usr/bin/python3 tests/workflow/test_cluster.py [-v]

Needs Debian's snakemake, slurm-wlm and munge, and the program (TARNWICK_BINARY,
default build/Tarnwick).
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache files in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_table_workflow as ttw  # noqa: E402
import test_workflow as tw  # noqa: E402

PROFILE = os.path.join(tw.REPO, "workflow", "profiles", "slurm")
START = os.path.join(tw.REPO, "tools", "slurm", "start.sh")
STOP = os.path.join(tw.REPO, "tools", "slurm", "stop.sh")
STARTED = []  # cluster folders to stop however the run ends
FOLDERS = []  # and the test folders to remove


def stop_clusters():
    while STARTED:
        subprocess.run(["sh", STOP, STARTED.pop()], timeout=120)


class ClusterWorkflowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tarnwick-cluster-")
        FOLDERS.append(cls.tmp)
        cls.cluster = os.path.join(cls.tmp, "slurm")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        STARTED.append(cls.cluster)
        cls.addClassCleanup(stop_clusters)
        p = subprocess.run(["sh", START, cls.cluster], capture_output=True, text=True, timeout=180)
        if p.returncode != 0:
            raise AssertionError(f"the test cluster did not start:\n{p.stdout}{p.stderr}")
        os.environ["SLURM_CONF"] = os.path.join(cls.cluster, "slurm.conf")

    def workdir(self, name):
        path = os.path.join(self.tmp, name)
        os.makedirs(path)
        return path

    def test_cluster_run_gives_the_local_result(self):
        local = self.workdir("local")
        p = tw.run_workflow(local, tw.SMALL, 3, ["-c", "3"])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        remote = self.workdir("cluster")
        p = tw.run_workflow(remote, tw.SMALL, 3, ["--profile", PROFILE])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        # Every chunk went through sbatch: one external job id and one Slurm log each.
        self.assertEqual(len(re.findall(r"Submitted job \d+ with external jobid '\d+'", p.stdout)), 3)
        self.assertEqual(len(glob.glob(os.path.join(remote, "logs", "slurm", "run_chunk-*.out"))), 3)
        self.assertTrue(tw.read(os.path.join(local, "results", "small", "small_Gfile.txt")))
        for suffix in tw.SUFFIXES:
            with self.subTest(file=suffix):
                self.assertEqual(tw.read(os.path.join(remote, "results", "small", "small" + suffix)),
                                 tw.read(os.path.join(local, "results", "small", "small" + suffix)))

    def test_cluster_table_equals_the_one_process_table(self):
        work = self.workdir("table")
        ttw.write_inputs(work)
        p = ttw.run_table_workflow(work, 9, 33, 3, ["--profile", PROFILE])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        self.assertEqual(len(glob.glob(os.path.join(work, "logs", "slurm", "table_chunk-*.out"))), 3)
        self.assertEqual(tw.read(os.path.join(work, "results", "table_33", "table.tsv")),
                         ttw.one_process_table(work, 9, 33))

    def test_a_failing_cluster_job_stops_the_merge(self):
        work = self.workdir("failing")
        p = tw.run_workflow(work, tw.SMALL, 3, ["-c", "1"], targets=["split"])
        self.assertEqual(p.returncode, 0, p.stdout[-3000:])
        params = os.path.join(work, "results", "small", "chunks", "chunk_002_params.txt")
        text = tw.read(params).splitlines(keepends=True)
        text[3] = "many replicates\n"
        tw.write(params, "".join(text))
        p = tw.run_workflow(work, tw.SMALL, 3, ["--profile", PROFILE])
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("Error in rule run_chunk", p.stdout)
        self.assertIn("chunk_002.log", p.stdout)
        self.assertIn("chunk 3 (replicates 7 to 8) failed: Tarnwick exited with status 1",
                      tw.read(os.path.join(work, "results", "small", "chunks", "chunk_002.log")))
        self.assertFalse(os.path.exists(os.path.join(work, "results", "small", "small_output.txt")))


def main():
    # A test stopped from outside (CI's time limit, ^C) still stops the cluster.
    def interrupted(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupted)
    try:
        return tw.main()
    finally:
        stop_clusters()
        for folder in FOLDERS:
            shutil.rmtree(folder, True)


if __name__ == "__main__":
    sys.exit(main())
