#!/usr/bin/env bash
# The policies' instructions on an earlier commit and on this tree: builds decision_instructions
# (this tree's driver and positions, on the public API) at COMMIT in a git work tree beside this
# one (kept for the next run) and in build/, runs both under callgrind on the same decisions and
# prints, per format, policy and street, the instructions per decision on both and their ratio.
# The two builds must agree on every decision (each group's hash of boards and generator
# states); the script fails when they do not. COMMIT defaults to cd0c390, main before the
# look-ahead work. With "staged" (and optionally the three stage sample counts), the
# generator's two staged searches instead (decision_instructions' header).
#   bench/policy_before_after.sh [COMMIT [staged [S1 S2 S3]]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=${1:-cd0c390}
shift || true
jobs=${CORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
short=$(git -C "$root" rev-parse --short "$commit^{commit}")
tree=$(dirname "$root")/$(basename "$root")-before-$short
if [ ! -e "$tree/.git" ]; then
  git -C "$root" worktree add --quiet --detach "$tree" "$short"
else
  git -C "$tree" checkout --quiet --detach --force "$short"
fi
# The same driver on both sides: this tree's, built against the earlier engine.
cp "$root/bench/decision_instructions.cpp" "$root/bench/policy_positions.hpp" "$tree/bench/"
grep -q decision_instructions "$tree/bench/CMakeLists.txt" ||
  printf '\nadd_executable(decision_instructions decision_instructions.cpp)\ntarget_link_libraries(decision_instructions PRIVATE ofc_engine_internals)\n' \
    >>"$tree/bench/CMakeLists.txt"
for dir in "$tree" "$root"; do
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir/build" -j "$jobs" --target decision_instructions >/dev/null
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in before after; do
  dir=$([ "$side" = before ] && echo "$tree" || echo "$root")
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$side.out" \
    "$dir/build/bench/decision_instructions" "$@" >"$out/$side.txt" 2>"$out/$side.err"
done
echo "before = $short ($tree), after = $(git -C "$root" rev-parse --short HEAD) and its working tree"
bash "$root/bench/decision_instructions.sh" "$out/after.out" "$out/before.out"
if cmp -s "$out/before.txt" "$out/after.txt"; then
  echo "every result agrees"
else
  echo "RESULTS DISAGREE:"
  diff "$out/before.txt" "$out/after.txt" || true
  exit 1
fi
