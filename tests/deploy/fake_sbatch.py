#!/usr/bin/env python3
"""sbatch for the deploy test: runs a batch script at once, as Slurm would run it on a node.

Reads the script's #SBATCH lines (before its first command, as sbatch does) and the command line's
options, refuses what it does not know, checks an afterok dependency against the jobs it ran, runs
every task of an array at once with the variables Slurm sets, and prints the job id (with a
cluster name after --parsable, as a federation's sbatch does). Jobs are numbered in $SBATCH_FAKE_STATE.
"""
import json
import os
import re
import subprocess
import sys

KNOWN = {"--array", "--cpus-per-task", "--mem", "--time", "--job-name", "--output", "--dependency"}


def fail(message):
    print(f"sbatch: error: {message}", file=sys.stderr)
    sys.exit(1)


def options(words, where):
    out = {}
    for w in words:
        name, eq, value = w.partition("=")
        if name not in KNOWN or not eq:
            fail(f"{where}: unrecognized option '{w}'")
        out[name] = value
    return out


def directives(script):
    words = []
    with open(script) as f:
        for i, line in enumerate(f):
            line = line.strip()
            if i == 0 and line.startswith("#!"):
                continue
            if line.startswith("#SBATCH"):
                words.extend(line.split()[1:])
            elif line and not line.startswith("#"):
                break  # sbatch stops reading directives at the first command
    return options(words, script)


def tasks(indices):
    m = re.fullmatch(r"(\d+)-(\d+)(%\d+)?", indices)
    if not m or int(m.group(1)) > int(m.group(2)):
        fail(f"invalid --array '{indices}'")
    return list(range(int(m.group(1)), int(m.group(2)) + 1))


def main(argv):
    parsable = "--parsable" in argv
    argv = [a for a in argv if a != "--parsable"]
    if not argv or argv[-1].startswith("-"):
        fail("name the batch script last")
    script, given = argv[-1], options(argv[:-1], "command line")
    opts = {**directives(script), **given}

    state_path = os.environ["SBATCH_FAKE_STATE"]
    state = json.load(open(state_path)) if os.path.exists(state_path) else {"jobs": {}}
    dep = opts.get("--dependency")
    if dep is not None:
        m = re.fullmatch(r"afterok:(\d+)", dep)
        if not m or m.group(1) not in state["jobs"]:
            fail(f"invalid --dependency '{dep}'")
        if state["jobs"][m.group(1)] != "COMPLETED":
            fail(f"job {m.group(1)} did not succeed: dependency never satisfied")

    job = str(1000 + len(state["jobs"]))
    base = dict(os.environ, SLURM_JOB_ID=job, SLURM_CPUS_PER_TASK=opts.get("--cpus-per-task", "1"))
    runs = []
    if "--array" in opts:
        ids = tasks(opts["--array"])
        for k in ids:
            env = dict(base, SLURM_ARRAY_JOB_ID=job, SLURM_ARRAY_TASK_ID=str(k), SLURM_ARRAY_TASK_COUNT=str(len(ids)),
                       SLURM_ARRAY_TASK_MIN=str(ids[0]), SLURM_ARRAY_TASK_MAX=str(ids[-1]))
            log = opts.get("--output", "slurm-%A_%a.out").replace("%A", job).replace("%a", str(k))
            runs.append((env, log))
    else:
        runs.append((base, opts.get("--output", "slurm-%j.out").replace("%j", job)))
    procs = [subprocess.Popen(["/bin/sh", script], env=env, stdout=open(log, "w"), stderr=subprocess.STDOUT)
             for env, log in runs]
    ok = all(p.wait() == 0 for p in procs)
    state["jobs"][job] = "COMPLETED" if ok else "FAILED"
    json.dump(state, open(state_path, "w"))
    print(f"{job};cluster" if parsable else f"Submitted batch job {job}")


if __name__ == "__main__":
    main(sys.argv[1:])
