#!/usr/bin/env bash
# The page tests: unit tests of the page scripts in node, the server's tests (corvane-test
# serve), then the end-to-end tests that drive the test build of the window
# (build/app/corvane-test) through WebKitWebDriver under a virtual display, and the same
# scenarios in headless Chromium against the test build's server. Exits non-zero when a test
# fails.
#   run.sh bench       the page benchmarks instead (bench/*.bench.js), each printing its figures
#   CORVANE_TEST_BIN   the window test build to drive (default: build/app/corvane-test)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here"

# Exactly the locked packages; the npm cache serves them when it can.
npm ci --no-audit --no-fund --prefer-offline --loglevel=error

if [ -z "${CORVANE_TEST_BIN:-}" ] && [ -f "$root/build/build.ninja" ]; then
  cmake --build "$root/build" --target corvane-test library-fixture -j 3
fi

# Each command gets a virtual display of its own (the server picks a free number itself).
display=("$root/tools/on-xvfb.sh")

if [ "${1:-}" = bench ]; then
  for b in bench/*.bench.js; do
    [ -e "$b" ] || continue
    timeout 900 "${display[@]}" node "$b"
  done
  exit 0
fi

# The page sources pass the linter (rules: ui/src/README.md), then their unit tests run.
(cd "$root/ui/src" && "$here/node_modules/.bin/eslint" --config "$here/eslint.config.mjs" --max-warnings 0 .)
node --test unit/

# corvane serve (the test build's): what it refuses and runs nothing for, and its page loads kept
# apart from one another. No display: the server needs none.
node --test serve/

# The end-to-end files, two at a time, each in its own node process and display (the tests give
# the window fresh HOME and XDG folders). Real solves run in them, so a file's limit is generous,
# but a hung file ends alone and the others still run. Each file's output is printed whole once
# all are done, then one line per file with its wall time and result.
#
# Then the same scenarios in headless Chromium against `corvane-test serve` (CORVANE_E2E_TARGET,
# see e2e/harness.js), every file but those of the window itself; such a run is named
# "chromium-<file>". CORVANE_E2E_CHROMIUM=0 leaves them out.
file_limit=${CORVANE_E2E_FILE_SECONDS:-420}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
window_only='^e2e/(window|lifecycle)\.test\.js$'
runs=(e2e/*.test.js)
if [ "${CORVANE_E2E_CHROMIUM:-1}" != 0 ]; then
  for f in e2e/*.test.js; do
    [[ "$f" =~ $window_only ]] || runs+=("chromium:$f")
  done
fi
run_name() { # run
  case "$1" in
    chromium:*) local f=${1#chromium:}; echo "chromium-$(basename "$f" .test.js)" ;;
    *) basename "$1" .test.js ;;
  esac
}
e2e_file() { # run: a file, or chromium:<file>
  local name start rc=0 file=$1 target=window
  name=$(run_name "$1")
  case "$1" in chromium:*) target=chromium file=${1#chromium:} ;; esac
  start=$(date +%s%N)
  CORVANE_E2E_TARGET=$target CORVANE_E2E_DRIVER_LOG="$logs/$name.driver" timeout -k 10 "$file_limit" \
    "$root/tools/on-xvfb.sh" node --test "$file" >"$logs/$name.log" 2>&1 || rc=$?
  echo "$rc $(( ($(date +%s%N) - start) / 1000000 ))" >"$logs/$name.status"
}
export -f e2e_file run_name
export logs file_limit root
printf '%s\n' "${runs[@]}" | xargs -P 2 -I{} bash -c 'e2e_file "$1"' _ {}

# A file whose window was lost under it (the driver ended its session, or the window said its
# page's process crashed: seen now and then on a loaded machine) runs again, alone, up to twice;
# every run is printed, and the last decides. Any other failure stands as it is.
lost='NoSuchSessionError|session deleted because of page crash|the window did not start within'
window_lost() { # name
  grep -Eq "$lost" "$logs/$1.log" || grep -q "the page's process crashed" "$logs/$1.driver" 2>/dev/null
}
for f in "${runs[@]}"; do
  name=$(run_name "$f")
  for try in 1 2; do
    read -r rc ms <"$logs/$name.status"
    [ "$rc" = 0 ] && break
    window_lost "$name" || break
    for part in log driver status; do [ -f "$logs/$name.$part" ] && mv "$logs/$name.$part" "$logs/$name.run$try-$part"; done
    e2e_file "$f"
  done
done

# A run's output; for a failed run, what the driver and the windows it started wrote after it
# (the toolkit's and the web view's own messages): where a window crashed or hung, the cause
# shows there.
print_run() { # name log driver status
  local rc
  read -r rc _ <"$4"
  cat "$2"
  if [ "$rc" != 0 ] && [ -s "$3" ]; then
    echo "# the driver's and windows' own output for $1 (last 80 lines):"
    tail -n 80 "$3"
  fi
}
failed=0
for f in "${runs[@]}"; do
  name=$(run_name "$f")
  for try in 1 2; do
    [ -f "$logs/$name.run$try-status" ] || continue
    echo "# run $try of $name (its window was lost; it ran again alone):"
    print_run "$name" "$logs/$name.run$try-log" "$logs/$name.run$try-driver" "$logs/$name.run$try-status"
  done
  print_run "$name" "$logs/$name.log" "$logs/$name.driver" "$logs/$name.status"
done
for f in "${runs[@]}"; do
  name=$(run_name "$f")
  read -r rc ms <"$logs/$name.status"
  pass=$(sed -n 's/^# pass //p' "$logs/$name.log" | head -n 1)
  fail=$(sed -n 's/^# fail //p' "$logs/$name.log" | head -n 1)
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    result="stopped at the limit of $file_limit s"
  elif [ "$rc" = 0 ]; then
    result="${pass:-0} passed"
  else
    result="${pass:-0} passed, ${fail:-?} failed (exit $rc)"
  fi
  [ "$rc" = 0 ] || failed=1
  reruns=$(find "$logs" -name "$name.run*-status" | wc -l)
  [ "$reruns" = 0 ] || result="$result, on run $((reruns + 1)) (the earlier lost their window)"
  printf 'e2e %s: %d.%d s, %s\n' "$name" $((ms / 1000)) $(((ms % 1000) / 100)) "$result"
done
exit "$failed"
