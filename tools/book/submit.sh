#!/usr/bin/env bash
# Submits an opening book to Slurm: an array of SHARDS tasks, then the merge once all succeeded.
#
#   BOOK_DIR=/shared/book BOOK_MODE=upj27 tools/book/submit.sh SHARDS [sbatch options...]
#
# The sbatch options (a partition, a time limit, an account) go to both jobs. Prints the two job
# ids: the array's, then the merge's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
shards=${1:?usage: submit.sh SHARDS [sbatch options...]}
shift
array=$(sbatch --parsable "$@" --array=0-$((shards - 1)) "$here/slurm.sbatch")
array=${array%%;*}
merge=$(BOOK_SHARDS=$shards sbatch --parsable "$@" --dependency=afterok:"$array" "$here/merge.sbatch")
echo "$array ${merge%%;*}"
