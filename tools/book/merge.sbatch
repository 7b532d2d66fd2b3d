#!/usr/bin/env bash
# The merge of an opening book's shards, submitted to run after every array task succeeded:
#
#   sbatch --dependency=afterok:<array job id> tools/book/merge.sbatch
#
# Environment: BOOK_RUNNER, BOOK_DIR as for slurm.sbatch; BOOK_SHARDS the shard count (required);
# BOOK_OUT the merged library file (default: $BOOK_DIR/book.sqlite). The report is the job's
# output; the job fails when a shard is refused or a hand is missing.
#SBATCH --job-name=corvane-book-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=corvane-book-merge-%j.out
set -euo pipefail
: "${BOOK_DIR:?set BOOK_DIR to the shared folder of the shard files}"
: "${BOOK_SHARDS:?set BOOK_SHARDS to the shard count}"
runner=${BOOK_RUNNER:-corvane-run}
files=()
for ((i = 0; i < BOOK_SHARDS; i++)); do files+=("$BOOK_DIR/shard-$i-of-$BOOK_SHARDS.sqlite"); done
exec "$runner" book-merge --out "${BOOK_OUT:-$BOOK_DIR/book.sqlite}" "${files[@]}"
