#!/bin/sh
# One simulation run as a job array: task K plays shard K/N, N the array's task count, and writes
# $RESULTS/shard-K. The array must run from 0 to N-1 (override it with sbatch --array=0-15).
# submit.sh submits it together with its merge; the values below may be set in the environment
# sbatch is called from (it passes it on to the job).
#SBATCH --job-name=citydrive-shards
#SBATCH --array=0-7
#SBATCH --cpus-per-task=4
#SBATCH --mem=1G
#SBATCH --time=12:00:00
#SBATCH --output=citydrive-shard-%a.log
set -eu
: "${PLAYERS:=2000}" "${DAYS:=7}" "${SEED:=42}" "${RESULTS:=results/run-42}"
exec citydrive simulate --players "$PLAYERS" --days "$DAYS" --seed "$SEED" \
  --jobs "$SLURM_CPUS_PER_TASK" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --out "$RESULTS/shard-$SLURM_ARRAY_TASK_ID"
