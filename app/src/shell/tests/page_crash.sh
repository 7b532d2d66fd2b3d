#!/bin/sh
# When the page's process dies under the window, the window says so on stderr, stays, and loads
# the page again in a new page process.
#   page_crash.sh <corvane>   (run under a display: on_display.sh)
bin=$1
err=$(mktemp)
trap 'rm -f "$err"; [ -n "${app:-}" ] && kill "$app" 2>/dev/null' EXIT

# The page processes under the window: every WebKitWebProcess among its descendants.
page_processes() {
  ps -eo pid=,ppid=,comm= | awk -v root="$app" '
    { parent[$1] = $2; name[$1] = $3 }
    END {
      for (p in parent) {
        if (name[p] != "WebKitWebProces" && name[p] != "WebKitWebProcess") continue
        for (q = parent[p]; q != "" && q != 0 && q != 1; q = parent[q])
          if (q == root) { print p; break }
      }
    }'
}
# Waits (up to 30 s) for a page process other than $1; prints it.
wait_for_page() {
  i=0
  while [ "$i" -lt 300 ]; do
    for p in $(page_processes); do
      [ "$p" != "$1" ] && { echo "$p"; return 0; }
    done
    i=$((i + 1))
    sleep 0.1
  done
  return 1
}

"$bin" >/dev/null 2>"$err" &
app=$!
first=$(wait_for_page none) || { echo "no page process started under the window"; cat "$err"; exit 1; }
# Let the start page load and forward before its process goes.
sleep 2
kill -KILL "$first"
second=$(wait_for_page "$first") || { echo "no new page process after the first was killed"; cat "$err"; exit 1; }
kill -0 "$app" 2>/dev/null || { echo "the window ended with its page's process"; cat "$err"; exit 1; }
i=0
until grep -q "the page's process crashed; loading the page again" "$err"; do
  i=$((i + 1))
  [ "$i" -lt 100 ] || { echo "stderr does not say the page crashed:"; cat "$err"; exit 1; }
  sleep 0.1
done
echo "page process $first killed: the window stayed and loaded the page in $second"
