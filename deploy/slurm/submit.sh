#!/bin/sh
# Submits a simulation run: the shards as a job array, then their merge as a job that Slurm starts
# only once every task of the array has succeeded. Run it from a folder every node shares; options
# are passed on to the array's sbatch (e.g. --array=0-15 --partition=long).
#   PLAYERS=2000 DAYS=7 SEED=42 RESULTS=results/run-42 deploy/slurm/submit.sh
set -eu
here=$(dirname "$0")
shards=$(sbatch --parsable "$@" "$here/shards.sh")
shards=${shards%%;*}  # --parsable prints "jobid" or "jobid;cluster"
merge=$(sbatch --parsable --dependency="afterok:$shards" "$here/merge.sh")
merge=${merge%%;*}
echo "submitted shards as job $shards and their merge as job $merge"
