#!/usr/bin/env bash
# Developer entry point: dependencies, build, run, tests, benchmarks.
#   tools/dev.sh run     install what is missing, build, start Corvane
#   tools/dev.sh test    install what is missing, build, run every test (prints each stage's time)
#   tools/dev.sh bench   build and run the benchmarks (native, then the pages')
#   tools/dev.sh deps    only install what is missing
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${CORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev libbrotli-dev esbuild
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

# Stage wall times for the test command, one line each: "stage <name>: <seconds> s". A stage
# ends when the next begins or the script exits, so a failing stage still reports its time.
stage_name=""
stage_start=0
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
stage_end() {
  [ -n "$stage_name" ] || return 0
  local ms=$(( $(now_ms) - stage_start ))
  printf 'stage %s: %d.%d s\n' "$stage_name" $((ms / 1000)) $(((ms % 1000) / 100))
  stage_name=""
}
stage() { stage_end; stage_name=$1; stage_start=$(now_ms); }

case "${1:-}" in
  deps) deps ;;
  fuzz) deps; fuzz ;;
  build) deps; build ;;
  run)
    deps; build
    # The window program is built only where GTK 3 and WebKitGTK 4.1 are found.
    if ! cmake --build build -j "$jobs" --target corvane >/dev/null 2>&1 || [ ! -x build/app/corvane ]; then
      echo "run: the window program build/app/corvane could not be built (it needs GTK 3 and WebKitGTK 4.1: libgtk-3-dev, libwebkit2gtk-4.1-dev)" >&2
      exit 1
    fi
    exec build/app/corvane
    ;;
  test)
    trap stage_end EXIT
    stage build
    deps; build
    stage ctest
    ctest --test-dir build --output-on-failure -j "$jobs"
    stage sanitize
    sanitize
    stage fuzz
    fuzz
    stage "page tests"
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh; fi
    stage_end
    ;;
  bench)
    deps; build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b" --benchmark_min_time=0.2; done
    # The page benchmarks drive the test build of the window.
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh bench; fi
    ;;
  *) echo "usage: $0 run|test|bench|fuzz|deps|build" >&2; exit 2 ;;
esac
