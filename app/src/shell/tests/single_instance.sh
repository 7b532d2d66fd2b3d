#!/bin/sh
# The window runs once per user: on a virtual display with a session bus of its own, a second
# start hands over to the first (which raises its window) and ends with status 0 while the first
# goes on. While the first is stopped (SIGSTOP), a second start gives up after a few seconds,
# says the running window does not answer and ends with status 1; the first goes on after it.
bin=$1
xvfb=$(cd "$(dirname "$0")/../../../../tools" && pwd)/on-xvfb.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cat >"$home/inner.sh" <<'INNER'
bin=$1
"$bin" >/dev/null 2>"$HOME/first.txt" &
first=$!
owned=""
for _ in $(seq 1 300); do
  owned=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.corvane.Corvane 2>/dev/null)
  [ "$owned" = "(true,)" ] && break
  kill -0 "$first" 2>/dev/null || { echo "the first start ended:"; cat "$HOME/first.txt"; exit 1; }
  sleep 0.1
done
[ "$owned" = "(true,)" ] || { echo "the first start never took its name on the bus"; kill "$first"; exit 1; }
timeout 30 "$bin" >/dev/null 2>"$HOME/second.txt"
rc=$?
if [ "$rc" -ne 0 ]; then echo "the second start answered $rc"; cat "$HOME/second.txt"; kill "$first"; exit 1; fi
kill -0 "$first" 2>/dev/null || { echo "the first start ended with the second"; exit 1; }
kill -STOP "$first"
timeout 60 "$bin" >/dev/null 2>"$HOME/third.txt"
rc=$?
kill -CONT "$first"
if [ "$rc" -ne 1 ]; then echo "a start beside a stopped window answered $rc"; cat "$HOME/third.txt"; kill "$first"; exit 1; fi
grep -q "its window does not answer" "$HOME/third.txt" ||
  { echo "a start beside a stopped window did not say why:"; cat "$HOME/third.txt"; kill "$first"; exit 1; }
kill -0 "$first" 2>/dev/null || { echo "the first start ended while it was stopped"; exit 1; }
kill "$first"
wait "$first" 2>/dev/null
echo "a second start handed over to the first; beside a stopped first it gave up and said so"
INNER
HOME="$home" APPDATA="$home/data" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
  NO_AT_BRIDGE=1 GIO_USE_NETWORK_MONITOR=base GSETTINGS_BACKEND=memory \
  timeout 120 "$xvfb" -s 1024x768x24 dbus-run-session -- sh "$home/inner.sh" "$bin"
