#!/bin/sh
# Runs a command on a virtual X display of its own and ends the display with it.
#   on-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] command [args...]
# The X server picks a free display number itself (-displayfd): it takes the number's lock file
# atomically, so commands started at the same moment never share a display, and one of them
# ending never takes the display from under another (xvfb-run -a looks for a free number before
# the server starts, and two runs started together can be handed the same one).
# Exits with the command's status; 125 when no display could be started.
set -u
screen=1600x1000x24
if [ "${1:-}" = -s ]; then
  screen=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "on-xvfb.sh: no command given" >&2; exit 125; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-xvfb.XXXXXX") || exit 125
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# No listening on TCP, no access control needed beyond the local socket: the display lives as
# long as this script.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
pid=$!
i=0
# The server writes the number and a newline once it accepts clients.
until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; do
  if ! kill -0 "$pid" 2>/dev/null || [ "$i" -ge 300 ]; then
    echo "on-xvfb.sh: the virtual display did not start:" >&2
    cat "$dir/log" >&2
    exit 125
  fi
  i=$((i + 1))
  sleep 0.05
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY
unset XAUTHORITY
"$@"
