#!/usr/bin/env bash
# One shard of an opening book, or of a match: array task i of n runs shard i into its own file.
#
#   sbatch --array=0-<n-1> tools/book/slurm.sbatch
#
# Settings come from the environment (sbatch passes the submitting shell's environment on):
#   BOOK_RUNNER  the corvane-run binary (default: corvane-run on PATH)
#   BOOK_DIR     the folder that receives the shard files, shared by every node (required)
#   BOOK_MODE    the format key (required)
#   BOOK_COMMAND book (default) or match: what each shard runs
#   BOOK_ARGS    further options of corvane-run book: the plan, --limit, --threads
#                (e.g. "--samples 5000 --threads 1"); or of corvane-run match: the strategies,
#                the deals and the seed (e.g. "--a fast:800 --b policy:v4 --deals 1000 --seed 1");
#                keep --threads equal to --cpus-per-task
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
command=${BOOK_COMMAND:-book}
case "$command" in book) ext=sqlite ;; match) ext=jsonl ;; *) echo "BOOK_COMMAND is book or match" >&2; exit 2 ;; esac
shard=${SLURM_ARRAY_TASK_ID:?run as an array job}
shards=${SLURM_ARRAY_TASK_COUNT:?run as an array job}
mkdir -p "$BOOK_DIR"
# Slurm sends SIGTERM at the time limit; the book then stops between two samples, a match keeps
# every deal it wrote (its last line, cut short, is played again).
# shellcheck disable=SC2086
exec "$runner" "$command" --out "$BOOK_DIR/shard-$shard-of-$shards.$ext" --mode "$BOOK_MODE" \
  ${BOOK_ARGS:-} --shard "$shard" --shards "$shards"
