#!/usr/bin/env bash
# The light path for a few machines: GNU Parallel runs the shards over ssh, as many at a time on
# each machine as its slots allow, brings every shard file back and merges them here.
#
#   BOOK_MODE=upj27 tools/book/parallel.sh SHARDS HOSTS_FILE OUT_FILE [corvane-run book options]
#   BOOK_COMMAND=match BOOK_MODE=pineapple tools/book/parallel.sh SHARDS HOSTS_FILE OUT_FILE \
#     --a fast:800 --b policy:v4 --deals 1000 --seed 1
#
# HOSTS_FILE lists the machines as GNU Parallel's --sshloginfile reads them ("8/user@host" for
# eight shards at a time on host; ":" is this machine). Every machine needs corvane-run at the
# same path (BOOK_RUNNER, default: corvane-run on PATH); no shared folder is needed. The shard
# files come back into BOOK_DIR (default: ./book-shards) and stay there; the merge runs when every
# shard succeeded, and can be run again by hand (corvane-run book-merge) over what came back.
set -euo pipefail
usage="usage: parallel.sh SHARDS HOSTS_FILE OUT_FILE [corvane-run book or match options]"
shards=${1:?$usage}
hosts=$(realpath "${2:?$usage}")
out=$(realpath -m "${3:?$usage}")
shift 3
: "${BOOK_MODE:?set BOOK_MODE to the format key}"
runner=${BOOK_RUNNER:-corvane-run}
command=${BOOK_COMMAND:-book}
case "$command" in book) ext=sqlite ;; match) ext=jsonl ;; *) echo "BOOK_COMMAND is book or match" >&2; exit 2 ;; esac
dir=$(realpath -m "${BOOK_DIR:-book-shards}")
mkdir -p "$dir"
shard='shard-{}-of-'"$shards.$ext"
# A match's shard keeps its decision times beside it (FILE.times): they come back too.
returns=(--return "$shard")
[ "$command" = match ] && returns+=(--return "$shard.times")
# Remote shards work in the login's home folder; --return brings the file back and --cleanup
# removes the remote copy. The first failing shard stops the others.
(cd "$dir" && parallel --sshloginfile "$hosts" "${returns[@]}" --cleanup --halt now,fail=1 \
  --line-buffer --tagstring 'shard {}' \
  "$runner" "$command" --out "$shard" --mode "$BOOK_MODE" "$@" --shard '{}' --shards "$shards" \
  ::: $(seq 0 $((shards - 1))))
files=()
for ((i = 0; i < shards; i++)); do files+=("$dir/shard-$i-of-$shards.$ext"); done
"$runner" "$command-merge" --out "$out" "${files[@]}"
