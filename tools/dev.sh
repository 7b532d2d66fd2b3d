#!/usr/bin/env bash
# Developer entry point: dependencies, build, run, tests, benchmarks. As root on Debian 12 it
# installs the Debian packages a subcommand needs and are missing.
#   tools/dev.sh run     install what building and running need, build the programs, start Corvane
#   tools/dev.sh test    install the test tools too, build, run every test (prints each stage's time)
#   tools/dev.sh check   build and run the fast native tests only: the edit-test loop
#   tools/dev.sh build   install what building needs and build everything into build/
#   tools/dev.sh bench   build and run the benchmarks (native, then the pages')
#   tools/dev.sh fuzz    only the fuzz runs (30 s per target; CORVANE_FUZZ_SECONDS changes it)
#   tools/dev.sh package build the Debian package build/corvane_<version>_amd64.deb (CPack)
#   tools/dev.sh package-check  build it, install it on this machine and check it (a test stage)
#   tools/dev.sh deps    only install what is missing for the test command
# CORVANE_JOBS sets the build's and ctest's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${CORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# What building and running need (the build always has its tests and benchmarks).
run_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev libbrotli-dev esbuild
  libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev
)
# What the Debian package needs: dpkg-shlibdeps (dpkg-dev) and file.
package_packages=(dpkg-dev file)
# The test tools: the page tests' drivers (the window's and Chromium's) and display, the instruction counts, the fuzzer, the
# desktop files' validators, the window's class reader and the one-node batch scheduler of
# the opening book's check.
test_packages=(
  "${package_packages[@]}"
  webkit2gtk-driver chromium chromium-driver xvfb xauth x11-utils valgrind clang libclang-rt-14-dev
  desktop-file-utils appstream
  slurmctld slurmd slurm-client munge parallel sqlite3
)

deps() { # [test|package]
  local missing=() wanted=("${run_packages[@]}")
  [ "${1:-}" != test ] || wanted+=("${test_packages[@]}")
  [ "${1:-}" != package ] || wanted+=("${package_packages[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${1:-}" = test ]; then
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    command -v npm >/dev/null 2>&1 || missing+=(npm)
  fi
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

build() { # [targets...]
  configure build Release
  if [ $# -gt 0 ]; then
    cmake --build build -j "$jobs" --target "$@"
  else
    cmake --build build -j "$jobs"
  fi
}

# The fast native tests: every ctest test but the generator kill test and the match the advice
# must win (label strength), with the exhaustive and
# random differential suites at the sanitizer build's sizes. Without a virtual display (a
# test tool) the window's look is not probed.
check() {
  local skip='^GenerationKill\.|^MatchStrength\.'
  command -v Xvfb >/dev/null 2>&1 || skip+='|^shell_window_look$|^shell_page_crash$'
  CORVANE_EXHAUSTIVE_STRIDE=61 CORVANE_RANDOM_BOARDS=3000 CORVANE_RANDOM_POSITIONS=4 \
    CORVANE_RANDOM_HANDS=3000 ctest --test-dir build --output-on-failure -j "$jobs" -E "$skip"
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

# The Debian package of the two programs, their desktop entry, metainfo and icons.
package() {
  configure build Release
  cmake --build build -j "$jobs" --target corvane corvane-run
  rm -f build/corvane_*.deb
  (cd build && cpack -G DEB)
}

# The package as a user gets it: its contents listed, installed on this machine, its desktop
# files valid where they were installed, and corvane-run answering from the installed path.
package_check() {
  local deb data out rc=0
  deb=$(ls build/corvane_*.deb)
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --reinstall --no-install-recommends "./$deb" >/dev/null
  desktop-file-validate /usr/share/applications/org.corvane.Corvane.desktop
  appstreamcli validate --no-net /usr/share/metainfo/org.corvane.Corvane.metainfo.xml
  for f in /usr/bin/corvane /usr/share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg \
           /usr/share/icons/hicolor/256x256/apps/org.corvane.Corvane.png; do
    dpkg -S "$f" >/dev/null || { echo "package: $f is not installed by the package" >&2; rc=1; }
  done
  if ldd /usr/bin/corvane | grep -q 'not found'; then
    echo "package: /usr/bin/corvane misses libraries:" >&2; ldd /usr/bin/corvane | grep 'not found' >&2; rc=1
  fi
  data=$(mktemp -d)
  out=$(cd / && env -u XDG_DATA_HOME APPDATA="$data" /usr/bin/corvane-run --processors 2 library_api \
    '{"request":{"url":"/api/summary"}}') || rc=1
  rm -rf "$data"
  case "$out" in
    *'"databaseName":"Library.sqlite"'*) echo "package: /usr/bin/corvane-run answered: ${out:0:80}..." ;;
    *) echo "package: /usr/bin/corvane-run did not answer the summary: $out" >&2; rc=1 ;;
  esac
  package_serve_check || rc=1
  return "$rc"
}

# The installed `corvane serve`, with no display: its address first, then its start page for the
# token's cookie.
package_serve_check() {
  local data pid url port token page rc=0
  data=$(mktemp -d)
  coproc serve { cd / && exec env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/corvane serve --port 0 --data "$data/data" 2>&1; }
  pid=$serve_PID
  read -r -t 20 url <&"${serve[0]}" || url=""
  if [[ "$url" =~ ^http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{64})$ ]]; then
    port=${BASH_REMATCH[1]} token=${BASH_REMATCH[2]}
    exec 7<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nCookie: corvane_token_%s=%s\r\nConnection: close\r\n\r\n' \
      "$port" "$port" "$token" >&7
    page=$(timeout 10 cat <&7 | head -c 100000 | tr -d '\0')
    exec 7<&-
    case "$page" in
      "HTTP/1.1 200 OK"*corvaneHost*) echo "package: /usr/bin/corvane serve answered at ${url%%\?*}" ;;
      *) echo "package: /usr/bin/corvane serve did not serve its start page: ${page:0:200}" >&2; rc=1 ;;
    esac
  else
    echo "package: /usr/bin/corvane serve did not print its address: $url" >&2; rc=1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$data"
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
  deps) deps test ;;
  fuzz) deps test; fuzz ;;
  build) deps; build ;;
  check) deps; build; check ;;
  package) deps package; package ;;
  package-check) deps test; package >/dev/null; package_check ;;
  run)
    deps
    # The window program is built only where GTK 3 and WebKitGTK 4.1 are found.
    configure build Release
    if ! cmake --build build -j "$jobs" --target corvane corvane-run || [ ! -x build/app/corvane ]; then
      echo "run: the window program build/app/corvane could not be built (it needs GTK 3 and WebKitGTK 4.1: libgtk-3-dev, libwebkit2gtk-4.1-dev)" >&2
      exit 1
    fi
    exec build/app/corvane
    ;;
  test)
    trap stage_end EXIT
    stage build
    deps test; build
    stage ctest
    ctest --test-dir build --output-on-failure -j "$jobs"
    stage "slurm book"
    bash tools/book/slurm_test.sh build/app/corvane-run
    stage sanitize
    sanitize
    stage fuzz
    fuzz
    stage "page tests"
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh; fi
    stage package
    package >/dev/null
    package_check
    stage_end
    ;;
  bench)
    deps test; build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b" --benchmark_min_time=0.2; done
    # The policies' decisions and the generator's staged searches (one thread, 80 / 300 / 300
    # samples: the default plan's 5000 in the last stage takes about half an hour under
    # callgrind) against main before the look-ahead work, on the same driver (callgrind).
    bench/policy_before_after.sh cd0c390
    bench/policy_before_after.sh cd0c390 staged 80 300 300
    # The page benchmarks drive the test build of the window.
    if [ -f ui/tests/run.sh ]; then bash ui/tests/run.sh bench; fi
    ;;
  *) echo "usage: $0 run|test|check|build|bench|fuzz|package|package-check|deps" >&2; exit 2 ;;
esac
