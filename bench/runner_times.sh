#!/usr/bin/env bash
# What a user waits for in the careful modes, on two builds one after the other: a pruned "v5"
# opening and a "v3" opening (pruned and not) of 2,000 samples on one thread through the runner,
# then one blind hand of the generator at its default plan on one and two threads. Each row says
# the load when it started; the replies of the two builds must be byte-identical.
#   bench/runner_times.sh <before build dir> <after build dir>
set -euo pipefail
before=$1 after=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

request() { # policy pruning
  printf '{"body":{"mode":"pineapple","tray":[12,24,33,43,0],"hero":{"top":[],"mid":[],"bot":[]},"street":0,"fl":15,"seed":1,"samples":2000,"policy":"%s","pruning":%s,"threads":1,"job":1}}' "$1" "$2"
}
load() { cut -d' ' -f1 /proc/loadavg; }

rc=0
for run in "v5 true" "v3 true" "v3 false"; do
  set -- $run
  for side in before after; do
    dir=${!side}
    l=$(load)
    /usr/bin/time -f "%e %U" -o "$out/time" "$dir/app/corvane-run" solve_trainer_lines "$(request "$1" "$2")" \
      >"$out/$side.json" 2>/dev/null
    read -r wall user <"$out/time"
    echo "opening policy=$1 pruning=$2 $side: wall ${wall} s, user ${user} s, load $l"
  done
  cmp -s "$out/before.json" "$out/after.json" || { echo "  the replies differ"; rc=1; }
done
for side in before after; do
  dir=${!side}
  echo "blind hand $side (load $(load)):"
  "$dir/bench/bench_pipeline" --benchmark_filter=BM_BlindHand 2>/dev/null | grep -E 'BlindHand|checksum' || rc=1
done
exit "$rc"
