#!/usr/bin/env bash
# The page tests: unit tests of the page scripts in node, then the end-to-end tests that drive
# the test build of the window (build/app/corvane-test) through WebKitWebDriver under a virtual
# display. Exits non-zero when a test fails.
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

display=(xvfb-run -a -s "-screen 0 1600x1000x24")

if [ "${1:-}" = bench ]; then
  for b in bench/*.bench.js; do
    [ -e "$b" ] || continue
    timeout 900 "${display[@]}" node "$b"
  done
  exit 0
fi

node --test unit/

# Each run gets its own display; the tests give the window fresh HOME and XDG folders. Real
# solves run in these tests, so the limit is generous, but a hung run still ends.
timeout 1500 "${display[@]}" node --test --test-concurrency=2 e2e/
