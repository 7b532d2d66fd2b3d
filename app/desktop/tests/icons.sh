#!/bin/sh
# Every icon the theme gets is a PNG of the size its name says, and the scalable one is an SVG.
#   icons.sh <icon folder> <application id>
dir=$1
id=$2
status=0
for size in 16 24 32 48 64 128 256; do
  got=$(file -b "$dir/${size}x${size}.png" 2>/dev/null)
  case "$got" in
    "PNG image data, $size x $size,"*) ;;
    *) echo "${size}x${size}.png: $got"; status=1 ;;
  esac
done
grep -q '<svg' "$dir/$id.svg" || { echo "$id.svg is not an SVG picture"; status=1; }
[ "$status" = 0 ] && echo "icons: 7 sizes and the scalable one"
exit "$status"
