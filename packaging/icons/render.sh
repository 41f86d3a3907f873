#!/usr/bin/env bash
# Renders the icon's PNG sizes (the freedesktop icon theme's) from vellaro.svg,
# with librsvg's rsvg-convert. The PNGs are kept beside it in the repository.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || ../../scripts/ensure-packages.sh librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vellaro.svg -o "vellaro-$size.png"
done
