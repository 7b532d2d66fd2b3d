#!/usr/bin/env bash
# One shard of an opening book: array task i of n solves shard i into its own library file.
#
#   sbatch --array=0-<n-1> tools/book/slurm.sbatch
#
# Settings come from the environment (sbatch passes the submitting shell's environment on):
#   BOOK_RUNNER  the corvane-run binary (default: corvane-run on PATH)
#   BOOK_DIR     the folder that receives the shard files, shared by every node (required)
#   BOOK_MODE    the format key (required)
#   BOOK_ARGS    further options of corvane-run book: the plan, --limit, --threads
#                (e.g. "--samples 5000 --threads 1"); keep --threads equal to --cpus-per-task
# The shard count is the array's size, so the array must count from 0 without gaps. A task that
# is started again (requeued, or the whole array resubmitted) continues its file where it stopped.
#SBATCH --job-name=corvane-book
#SBATCH --cpus-per-task=1
#SBATCH --output=corvane-book-%A_%a.out
#SBATCH --requeue
set -euo pipefail
: "${BOOK_DIR:?set BOOK_DIR to the shared folder of the shard files}"
: "${BOOK_MODE:?set BOOK_MODE to the format key}"
runner=${BOOK_RUNNER:-corvane-run}
shard=${SLURM_ARRAY_TASK_ID:?run as an array job}
shards=${SLURM_ARRAY_TASK_COUNT:?run as an array job}
mkdir -p "$BOOK_DIR"
# Slurm sends SIGTERM at the time limit; the runner then stops between two samples.
# shellcheck disable=SC2086
exec "$runner" book --out "$BOOK_DIR/shard-$shard-of-$shards.sqlite" --mode "$BOOK_MODE" \
  ${BOOK_ARGS:-} --shard "$shard" --shards "$shards"
