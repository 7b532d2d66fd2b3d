#!/bin/sh
# Start-up without any display: the failure text with its reason on stderr and exit status 1,
# within seconds.
bin=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
home=$(mktemp -d)
env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND -u BROADWAY_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" timeout 30 "$bin" 2>"$err" >/dev/null </dev/null
rc=$?
rm -rf "$home"
if [ "$rc" -ne 1 ]; then
  echo "expected exit status 1, got $rc"; cat "$err"; exit 1
fi
if ! grep -qx "Corvane could not open its screens. (no display could be opened)" "$err"; then
  echo "the failure text is missing from stderr:"; cat "$err"; exit 1
fi
echo "exit 1 with the failure text"
