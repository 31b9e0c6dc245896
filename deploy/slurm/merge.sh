#!/bin/sh
# Joins the shards of shards.sh into $RESULTS/all; submit.sh starts it once every shard succeeded.
#SBATCH --job-name=citydrive-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=01:00:00
#SBATCH --output=citydrive-merge.log
set -eu
: "${RESULTS:=results/run-42}"
exec citydrive simulate merge "$RESULTS"/shard-* --out "$RESULTS/all"
