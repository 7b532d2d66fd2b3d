#!/usr/bin/env bash
# The light path for a few machines: GNU Parallel runs the shards over ssh, as many at a time on
# each machine as its slots allow, brings every shard file back and merges them here.
#
#   BOOK_MODE=upj27 tools/book/parallel.sh SHARDS HOSTS_FILE OUT_FILE [corvane-run book options]
#
# HOSTS_FILE lists the machines as GNU Parallel's --sshloginfile reads them ("8/user@host" for
# eight shards at a time on host; ":" is this machine). Every machine needs corvane-run at the
# same path (BOOK_RUNNER, default: corvane-run on PATH); no shared folder is needed. The shard
# files come back into BOOK_DIR (default: ./book-shards) and stay there; the merge runs when every
# shard succeeded, and can be run again by hand (corvane-run book-merge) over what came back.
set -euo pipefail
usage="usage: parallel.sh SHARDS HOSTS_FILE OUT_FILE [corvane-run book options]"
shards=${1:?$usage}
hosts=$(realpath "${2:?$usage}")
out=$(realpath -m "${3:?$usage}")
shift 3
: "${BOOK_MODE:?set BOOK_MODE to the format key}"
runner=${BOOK_RUNNER:-corvane-run}
dir=$(realpath -m "${BOOK_DIR:-book-shards}")
mkdir -p "$dir"
shard='shard-{}-of-'"$shards"'.sqlite'
# Remote shards work in the login's home folder; --return brings the file back and --cleanup
# removes the remote copy. The first failing shard stops the others.
(cd "$dir" && parallel --sshloginfile "$hosts" --return "$shard" --cleanup --halt now,fail=1 \
  --line-buffer --tagstring 'shard {}' \
  "$runner" book --out "$shard" --mode "$BOOK_MODE" "$@" --shard '{}' --shards "$shards" \
  ::: $(seq 0 $((shards - 1))))
files=()
for ((i = 0; i < shards; i++)); do files+=("$dir/shard-$i-of-$shards.sqlite"); done
"$runner" book-merge --out "$out" "${files[@]}"
