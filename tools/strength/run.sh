#!/usr/bin/env bash
# The strength table's matches, one file per cell, cheapest cells first. A cell already in the
# folder is continued where it stopped (corvane-run match resumes its file), so the script can be
# stopped and started again at any time; docs/strength.md is made from the folder by table.py.
#
#   tools/strength/run.sh OUT_DIR [CELLS_FILE]
#
# Environment: STRENGTH_RUNNER (default build/app/corvane-run), STRENGTH_THREADS (default 5),
# STRENGTH_SEED (default 2027). CELLS_FILE lists one cell a line, "FORMAT PLAYERS STRATEGY
# OPPONENT DEALS" (default: cells.txt beside this script); lines starting with # are skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:?usage: run.sh OUT_DIR [CELLS_FILE]}
cells=${2:-$here/cells.txt}
runner=${STRENGTH_RUNNER:-build/app/corvane-run}
threads=${STRENGTH_THREADS:-5}
seed=${STRENGTH_SEED:-2027}
mkdir -p "$out"
grep -v '^#' "$cells" | while read -r format players strategy opponent deals; do
  [ -n "$format" ] || continue
  name="$format-$players-${strategy//:/_}-vs-${opponent//:/_}-$deals"
  [ -s "$out/$name.summary" ] && continue
  "$runner" match --a "$strategy" --b "$opponent" --mode "$format" --players "$players" \
    --deals "$deals" --seed "$seed" --threads "$threads" --out "$out/$name.jsonl" \
    2>"$out/$name.timing" | tail -n 1 >"$out/$name.summary.part"
  mv "$out/$name.summary.part" "$out/$name.summary"
  echo "$(date -u +%H:%M:%S) $name: $(cat "$out/$name.summary" | head -c 200)"
done
