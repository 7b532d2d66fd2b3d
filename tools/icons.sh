#!/usr/bin/env bash
# Draws the icon theme's PNG sizes from the scalable icon (app/icons/org.corvane.Corvane.svg)
# with rsvg-convert (Debian's librsvg2-bin). The window's own 32 and 128 pixel icons were drawn
# from the same picture and are kept as they are.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../app/icons"
for size in 16 24 48 64 256; do
  rsvg-convert -w "$size" -h "$size" org.corvane.Corvane.svg -o "${size}x${size}.png"
done
ls -l ./*.png
