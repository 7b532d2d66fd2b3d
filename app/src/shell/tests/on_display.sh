#!/bin/sh
# Runs a window program on a virtual display of its own, with fresh folders and no message bus
# (a bus that does not answer would hold up the web view's start).
xvfb=$(cd "$(dirname "$0")/../../../../tools" && pwd)/on-xvfb.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-session-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
  NO_AT_BRIDGE=1 GIO_USE_NETWORK_MONITOR=base GSETTINGS_BACKEND=memory \
  timeout 90 "$xvfb" -s 1024x768x24 "$@"
