#!/bin/sh
# The window's WM_CLASS, read with xprop on a virtual display of its own, holds the desktop
# entry's StartupWMClass.
#   wm_class.sh <corvane> <desktop entry>
bin=$1
entry=$2
want=$(sed -n 's/^StartupWMClass=//p' "$entry")
if [ -z "$want" ]; then echo "no StartupWMClass in $entry"; exit 1; fi
xvfb=$(cd "$(dirname "$0")/../../../tools" && pwd)/on-xvfb.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cat >"$home/probe.sh" <<'PROBE'
#!/bin/sh
"$1" >/dev/null 2>&1 &
pid=$!
i=0
while [ $i -lt 300 ]; do
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Corvane".*/\1/p'); do
    class=$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = //p')
    if [ -n "$class" ]; then echo "$class"; kill "$pid"; wait "$pid" 2>/dev/null; exit 0; fi
  done
  i=$((i + 1))
  sleep 0.1
done
kill "$pid"
exit 1
PROBE
class=$(HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
  NO_AT_BRIDGE=1 GIO_USE_NETWORK_MONITOR=base GSETTINGS_BACKEND=memory MESA_SHADER_CACHE_DISABLE=true \
  timeout 90 "$xvfb" -s 1024x768x24 sh "$home/probe.sh" "$bin")
if [ -z "$class" ]; then echo "no window named Corvane appeared"; exit 1; fi
# WM_CLASS is the instance name and the class, each quoted: "corvane", "Corvane".
case "$class" in
  *"\"$want\""*) echo "WM_CLASS $class holds StartupWMClass=$want" ;;
  *) echo "WM_CLASS $class does not hold StartupWMClass=$want"; exit 1 ;;
esac
