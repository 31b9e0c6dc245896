#!/usr/bin/env python3
"""The shipped Kubernetes manifests and Slurm scripts, parsed and run as written at a tiny size.

Each command is run as the cluster would run it (the container's command and args with its
environment; the batch scripts through an sbatch that runs them at once), with only the run's size
and the results folder changed, and the merged output must be byte for byte one run's.
Usage: deploy_test.py CITYDRIVE_BIN SOURCE_DIR
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

import yaml

BIN, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
DEPLOY = os.path.join(SOURCE, "deploy")
# The run's size in the test: more shards than players leaves some shards empty.
TINY = {"PLAYERS": "5", "DAYS": "1"}


def load(name):
    with open(os.path.join(DEPLOY, "kubernetes", name)) as f:
        docs = [d for d in yaml.safe_load_all(f) if d is not None]
    assert len(docs) == 1, f"{name}: one object per file"
    return docs[0]


def cpus(quantity):
    """A CPU quantity ("4", "500m") in whole CPUs, rounded up, as resourceFieldRef with divisor 1."""
    q = str(quantity)
    return math.ceil(int(q[:-1]) / 1000) if q.endswith("m") else math.ceil(float(q))


def container_env(container, mount, local_mount):
    """The container's variables as its pod sees them, with the volume's mount moved to local_mount."""
    env = {}
    for e in container.get("env", []):
        if "value" in e:
            value = e["value"]
            if value.startswith(mount + "/") or value == mount:
                value = local_mount + value[len(mount):]
            env[e["name"]] = value
        else:
            ref = e["valueFrom"]["resourceFieldRef"]
            assert ref["resource"] == "limits.cpu" and str(ref.get("divisor", "1")) == "1", e
            assert ref.get("containerName", container["name"]) == container["name"], e
            env[e["name"]] = str(cpus(container["resources"]["limits"]["cpu"]))
    return env


def desired(obj):
    """An object's desired state: the one key it holds beside its type and its metadata."""
    (state,) = [value for key, value in obj.items() if key not in ("apiVersion", "kind", "metadata")]
    return state


def the_container(job):
    pod = desired(desired(job)["template"])
    assert pod["restartPolicy"] == "Never", "a failed pod is retried by the Job, not restarted in place"
    (c,) = pod["containers"]
    for kind in ("requests", "limits"):
        for r in ("cpu", "memory"):
            assert r in c["resources"][kind], f"{job['metadata']['name']}: resources.{kind}.{r}"
    (m,) = c["volumeMounts"]
    (v,) = [v for v in pod["volumes"] if v["name"] == m["name"]]
    return c, m["mountPath"], v["persistentVolumeClaim"]["claimName"]


def run(command, env, cwd):
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True)


class Deploy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="cd_deploy_")
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        os.symlink(BIN, os.path.join(bin_dir, "citydrive"))
        os.symlink(os.path.join(SOURCE, "tests", "deploy", "fake_sbatch.py"), os.path.join(bin_dir, "sbatch"))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])

    def tearDown(self):
        shutil.rmtree(self.dir)

    def assertSameAsOneRun(self, merged, players, days, seed):
        one = os.path.join(self.dir, f"one-{players}-{days}-{seed}")
        if not os.path.exists(one):
            r = run(["citydrive", "simulate", "--players", players, "--days", days, "--seed", seed, "--out", one],
                    self.env, self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
        for f in ("sessions.jsonl", "summary.json"):
            with open(os.path.join(one, f), "rb") as a, open(os.path.join(merged, f), "rb") as b:
                self.assertEqual(a.read(), b.read(), f)

    def test_kubernetes_indexed_job_then_merge(self):
        claim = load("results-volume.yaml")
        self.assertEqual(claim["kind"], "PersistentVolumeClaim")
        self.assertIn("ReadWriteMany", desired(claim)["accessModes"])

        shards, merge = load("shards.yaml"), load("merge.yaml")
        self.assertEqual(shards["kind"], "Job")
        self.assertEqual(merge["kind"], "Job")
        self.assertEqual(desired(shards)["completionMode"], "Indexed")
        completions = desired(shards)["completions"]
        local = os.path.join(self.dir, "volume")
        os.mkdir(local)
        sc, smount, sclaim = the_container(shards)
        mc, mmount, mclaim = the_container(merge)
        self.assertEqual({sclaim, mclaim}, {claim["metadata"]["name"]}, "both Jobs mount the results claim")
        senv, menv = container_env(sc, smount, local), container_env(mc, mmount, local)
        self.assertEqual(senv["SHARDS"], str(completions), "a shard per completion index")
        self.assertEqual(senv["RUN"], menv["RUN"], "the merge reads the folder the shards write")
        self.assertTrue(senv["RUN"].startswith(local + "/"), "the run is written on the shared volume")
        self.assertEqual(senv["CPUS"], str(cpus(sc["resources"]["limits"]["cpu"])))
        self.assertTrue(set(TINY) <= set(senv), "the run's size is set in the environment")
        senv.update(TINY)

        def pod(index):
            env = dict(self.env, **senv, JOB_COMPLETION_INDEX=str(index))
            return run(sc["command"] + sc.get("args", []), env, "/")

        with ThreadPoolExecutor(max_workers=desired(shards).get("parallelism", 1)) as pool:
            pods = list(pool.map(pod, range(completions)))
        for k, r in enumerate(pods):
            self.assertEqual(r.returncode, 0, f"pod {k}: {r.stderr}")
            self.assertIn(f"wrote {senv['RUN']}/shard-{k}\n", r.stdout)
            # The threads come from the CPU limit, so no more than the limit ever play.
            threads = int(r.stdout.split(" on ")[1].split(" thread")[0])
            self.assertLessEqual(threads, int(senv["CPUS"]), r.stdout)

        r = run(mc["command"] + mc.get("args", []), dict(self.env, **menv), "/")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"merged {completions} shards", r.stdout)
        self.assertSameAsOneRun(os.path.join(senv["RUN"], "all"), senv["PLAYERS"], senv["DAYS"], senv["SEED"])

    def test_slurm_array_then_merge_after_it(self):
        state = os.path.join(self.dir, "sbatch.json")
        env = dict(self.env, **TINY, SBATCH_FAKE_STATE=state, RESULTS="results/run-7", SEED="7")
        r = run(["sh", os.path.join(DEPLOY, "slurm", "submit.sh")], env, self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "submitted shards as job 1000 and their merge as job 1001\n")
        for k in range(8):
            with open(os.path.join(self.dir, f"citydrive-shard-{k}.log")) as f:
                self.assertIn(f"wrote results/run-7/shard-{k}\n", f.read())
        with open(os.path.join(self.dir, "citydrive-merge.log")) as f:
            self.assertIn("merged 8 shards", f.read())
        self.assertSameAsOneRun(os.path.join(self.dir, "results", "run-7", "all"), TINY["PLAYERS"], TINY["DAYS"], "7")

        # An array of another size is a run of as many shards; a failed shard holds the merge back.
        env["RESULTS"] = "results/run-7b"
        r = run(["sh", os.path.join(DEPLOY, "slurm", "submit.sh"), "--array=0-2"], env, self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertSameAsOneRun(os.path.join(self.dir, "results", "run-7b", "all"), TINY["PLAYERS"], TINY["DAYS"], "7")
        env["RESULTS"], env["DAYS"] = "results/run-7c", "0"
        r = run(["sh", os.path.join(DEPLOY, "slurm", "submit.sh"), "--array=0-1"], env, self.dir)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("dependency never satisfied", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "results", "run-7c", "all")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
