#!/usr/bin/env bash
# Renders the icon's PNG sizes (the freedesktop icon theme's) from vellaro.svg,
# with librsvg's rsvg-convert, and the Windows icon from them. All are kept
# beside it in the repository.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || ../../scripts/ensure-packages.sh librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vellaro.svg -o "vellaro-$size.png"
done

# The Windows icon (vellaro.ico, built into the .exe files and used by the
# installer): every size but 22 as a PNG entry, as Windows Vista and later read it.
python3 - vellaro.ico vellaro-{16,24,32,48,64,128,256}.png <<'PY'
import struct, sys
images = [open(name, "rb").read() for name in sys.argv[2:]]
entries, offset = b"", 6 + 16 * len(images)
for png in images:
    width, height = struct.unpack(">II", png[16:24])  # the PNG header's size
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
with open(sys.argv[1], "wb") as out:
    out.write(struct.pack("<HHH", 0, 1, len(images)) + entries + b"".join(images))
PY
