#!/usr/bin/env bash
# Reads the dumps of decision_instructions (cg.out.1, cg.out.2, ...) and prints each group's
# instructions per decision (per search for "staged"); with a second run's out file, both runs'
# figures side by side and the first over the second, then the smallest of those ratios.
#   bench/decision_instructions.sh <cg.out> [<before cg.out>]
set -euo pipefail
after=${1:?usage: $0 <callgrind out file> [<before callgrind out file>]}
before=${2:-}
groups() { # out file: "<label words...> <count> <instructions>" per dump
  for f in "$1".*; do
    desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^totals: //p' "$f")
    [ -n "$desc" ] && echo "$desc $total"
  done
}
{
  groups "$after" | sed 's/^/after /'
  [ -z "$before" ] || groups "$before" | sed 's/^/before /'
} | awk -v two="${before:+1}" '
  { side = $1; n = $(NF - 1); per = $NF / (n > 0 ? n : 1); key = $2
    for (i = 3; i < NF - 1; ++i) key = key " " $i
    if (side == "after") { a[key] = per; order[++count] = key } else b[key] = per }
  END {
    if (!two) {
      printf "%-40s %14s\n", "decision", "instructions"
      for (i = 1; i <= count; ++i) printf "%-40s %14.0f\n", order[i], a[order[i]]
      exit
    }
    printf "%-40s %14s %14s %7s\n", "decision", "after", "before", "ratio"
    min = 0
    for (i = 1; i <= count; ++i) {
      k = order[i]
      if (!(k in b)) { printf "%-40s %14.0f %14s\n", k, a[k], "-"; continue }
      r = b[k] / a[k]
      if (min == 0 || r < min) { min = r; at = k }
      printf "%-40s %14.0f %14.0f %6.2fx\n", k, a[k], b[k], r
    }
    printf "smallest ratio %.2fx (%s)\n", min, at
  }'
