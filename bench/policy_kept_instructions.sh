#!/usr/bin/env bash
# Reads the dumps of policy_kept_instructions (cg.out.1, cg.out.2, ...) and prints, per format,
# policy and street, the instructions per decision on the engine's path and the kept path and
# their ratio, then the smallest ratio.
set -euo pipefail
out=${1:?usage: $0 <callgrind out file given to the run>}
for f in "$out".*; do
  desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  total=$(sed -n 's/^totals: //p' "$f")
  [ -n "$desc" ] && echo "$desc $total"
done | sort -t. -k1 | awk '
  { key = $1 " " $2 " " $3; n = $5; per = $6 / n
    if ($4 == "kept") kept[key] = per; else engine[key] = per
    if (!(key in seen)) { seen[key] = 1; order[++count] = key } }
  END {
    printf "%-28s %14s %14s %7s\n", "decision", "engine", "kept", "ratio"
    min = 0
    for (i = 1; i <= count; ++i) {
      k = order[i]; r = kept[k] / engine[k]
      if (min == 0 || r < min) { min = r; at = k }
      printf "%-28s %14.0f %14.0f %6.2fx\n", k, engine[k], kept[k], r
    }
    printf "smallest ratio %.2fx (%s)\n", min, at
  }'
