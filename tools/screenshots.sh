#!/usr/bin/env bash
# Takes the README's screenshots (docs/images/*.png) from the real window under a virtual
# display: builds the window's test build and the fixture builder, runs tools/screenshots.js,
# then shrinks the pictures with pngquant when it is installed.
#   tools/screenshots.sh [folder [name...]]   write them there instead of docs/images; with
#                                             names (review, library ...), only those
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=${1:-docs/images}
shift || true
cmake --build build --target corvane-test library-fixture -j "${CORVANE_JOBS:-4}" >/dev/null
(cd ui/tests && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
export MESA_SHADER_CACHE_DISABLE=true
tools/on-xvfb.sh node tools/screenshots.js "$out" "$@"
taken=()
if [ $# -gt 0 ]; then for n in "$@"; do taken+=("$out/$n.png"); done; else taken=("$out"/*.png); fi
if command -v pngquant >/dev/null 2>&1; then
  for f in "${taken[@]}"; do pngquant --force --skip-if-larger --quality 70-95 --output "$f" -- "$f" || true; done
fi
ls -l "${taken[@]}"
