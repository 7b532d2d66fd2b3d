#!/usr/bin/env bash
# Developer entry point: dependencies, build, run, tests, benchmarks.
#   tools/dev.sh run     install what is missing, build, start Corvane
#   tools/dev.sh test    install what is missing, build, run every test
#   tools/dev.sh bench   build and run the benchmarks (native, then the pages')
#   tools/dev.sh deps    only install what is missing
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${CORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth valgrind clang libclang-rt-14-dev
)

deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure() { # dir build-type [extra cmake args]
  local dir=$1 type=$2; shift 2
  # Re-run every time: cheap when nothing changed, and picks up new packages.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

build() {
  configure build Release
  cmake --build build -j "$jobs"
}

sanitize() {
  configure build-asan Debug -DCORVANE_SANITIZE=ON
  cmake --build build-asan -j "$jobs" --target engine_tests
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan -L engine --output-on-failure -j "$jobs"
}

# The seeds of the command fuzz target: the runner goldens (command line and arguments) and the
# page-shaped requests in app/fuzz/seeds.
command_seeds() { # dir
  local dir=$1 r
  cp app/fuzz/seeds/* "$dir/"
  for r in testdata/runner/*.request; do
    { sed -n 1p "$r"; sed -n '3,$p' "$r"; } | head -c -1 >"$dir/golden_$(basename "$r" .request)"
  done
}

# One bounded libFuzzer run: target, corpus name, then its options and seed folders. The corpus
# is kept under $CORVANE_FUZZ_CORPUS when that is set, else thrown away.
fuzz_run() {
  local target=$1 name=$2 corpus log rc=0
  shift 2
  if [ -n "${CORVANE_FUZZ_CORPUS:-}" ]; then
    corpus=$CORVANE_FUZZ_CORPUS/$name
    mkdir -p "$corpus"
  else
    corpus=$(mktemp -d)
  fi
  log=$(mktemp)
  "$target" -max_total_time="${CORVANE_FUZZ_SECONDS:-30}" "$corpus" "$@" >"$log" 2>&1 || rc=$?
  echo "fuzz $name:"
  tail -n "$([ "$rc" = 0 ] && echo 1 || echo 40)" "$log"
  rm -f "$log"
  [ -n "${CORVANE_FUZZ_CORPUS:-}" ] || rm -rf "$corpus"
  return "$rc"
}

# Short libFuzzer runs, when clang is at hand: the engine's public functions, then every command
# through the command layer.
fuzz() {
  command -v clang++ >/dev/null 2>&1 || { echo "fuzz: clang++ not found, skipped"; return 0; }
  configure build-fuzz RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON
  cmake --build build-fuzz -j "$jobs" --target fuzz_engine fuzz_commands
  local seeds rc=0
  fuzz_run build-fuzz/ofc-engine/fuzz_engine engine -max_len=256 || rc=$?
  seeds=$(mktemp -d)
  command_seeds "$seeds"
  fuzz_run build-fuzz/app/fuzz_commands commands -max_len=4096 -timeout=20 \
    -dict=app/fuzz/commands.dict "$seeds" || rc=$?
  rm -rf "$seeds"
  return "$rc"
}

case "${1:-}" in
  deps) deps ;;
  fuzz) deps; fuzz ;;
  build) deps; build ;;
  run)
    deps; build
    if [ -x build/app/corvane ]; then exec build/app/corvane; fi
    exec "$0" bench
    ;;
  test)
    deps; build
    ctest --test-dir build --output-on-failure -j "$jobs"
    sanitize
    fuzz
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh; fi
    ;;
  bench)
    deps; build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b" --benchmark_min_time=0.2; done
    # The page benchmarks drive the test build of the window.
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh bench; fi
    ;;
  *) echo "usage: $0 run|test|bench|fuzz|deps|build" >&2; exit 2 ;;
esac
