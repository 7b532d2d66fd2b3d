#!/usr/bin/env bash
# The merge of an opening book's (or a match's, BOOK_COMMAND=match) shards, submitted to run after every array task succeeded:
#
#   sbatch --dependency=afterok:<array job id> tools/book/merge.sbatch
#
# Environment: BOOK_RUNNER, BOOK_DIR as for slurm.sbatch; BOOK_SHARDS the shard count (required);
# BOOK_OUT the merged file (default: $BOOK_DIR/book.sqlite, or $BOOK_DIR/match.jsonl). The report
# is the job's output; the job fails when a shard is refused or a hand (a deal) is missing.
#SBATCH --job-name=corvane-book-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=corvane-book-merge-%j.out
set -euo pipefail
: "${BOOK_DIR:?set BOOK_DIR to the shared folder of the shard files}"
: "${BOOK_SHARDS:?set BOOK_SHARDS to the shard count}"
runner=${BOOK_RUNNER:-corvane-run}
command=${BOOK_COMMAND:-book}
case "$command" in book) ext=sqlite ;; match) ext=jsonl ;; *) echo "BOOK_COMMAND is book or match" >&2; exit 2 ;; esac
files=()
for ((i = 0; i < BOOK_SHARDS; i++)); do files+=("$BOOK_DIR/shard-$i-of-$BOOK_SHARDS.$ext"); done
exec "$runner" "$command-merge" --out "${BOOK_OUT:-$BOOK_DIR/$command.$ext}" "${files[@]}"
