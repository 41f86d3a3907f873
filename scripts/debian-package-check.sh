#!/usr/bin/env bash
# Checks the Debian package the way a user gets it: installed with apt into a
# clean Debian 12 (see scripts/debian-roots.sh), then, as a plain user without
# a locale: the sample folder written and converted by the headless command,
# the window program without a desktop, and what the package brings along
# (fonts for Korean and emoji, the icon of its desktop entry, no Java runtime).
# Usage: scripts/debian-package-check.sh [folder]   (default: build-deb, as
#        scripts/debian-package.sh leaves it; the folder holding vellaro_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGE_DIR=$(realpath "${1:-build-deb}")
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
deb=$(ls "$PACKAGE_DIR"/vellaro_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ]; then
  echo "No package in $PACKAGE_DIR: run scripts/debian-package.sh first." >&2
  exit 1
fi
scripts/ensure-packages.sh debootstrap
source scripts/debian-roots.sh
make_pristine_root
fresh_root ROOT
cp "$deb" "$ROOT/tmp/"

echo "Installing $(basename "$deb") with apt into a clean Debian 12"
in_root "$ROOT" bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  /tmp/$(basename "$deb") >/tmp/apt.log 2>&1 || { tail -n 30 /tmp/apt.log; exit 1; }"

failures=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
check "no Java runtime installed with the package" \
  bash -c "! chroot '$ROOT' dpkg-query -W -f='\${Package} \${Status}\n' 2>/dev/null | grep -E '^(openjdk|default-jre|osmosis)' | grep -q 'install ok installed'"
check "the window's fonts installed with the package: Korean (Nanum) and emoji (Noto Color Emoji)" \
  test -s "$ROOT/usr/share/fonts/truetype/nanum/NanumGothic.ttf" -a \
       -s "$ROOT/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
icon=$(sed -n 's/^Icon=//p' "$ROOT/usr/share/applications/vellaro.desktop")
check "the desktop entry's icon ($icon) in every size" \
  bash -c "for s in 16 22 24 32 48 64 128 256; do [ -s '$ROOT/usr/share/icons/hicolor/'\$s'x'\$s'/apps/$icon.png' ] || exit 1; done"

in_root "$ROOT" useradd -m -s /bin/bash parcel
data="/home/parcel/지적도 자료"
status=0
as_user "$ROOT" parcel "vellaro-convert --sample '$data'" >"$ROOT/tmp/sample.log" 2>&1 || status=$?
cat "$ROOT/tmp/sample.log"
check "vellaro-convert --sample as a plain user: exit code $status" [ "$status" = 0 ]
status=0
as_user "$ROOT" parcel "cd && vellaro-convert '$data'" >"$ROOT/tmp/run.log" 2>&1 || status=$?
tail -n 5 "$ROOT/tmp/run.log"
check "vellaro-convert as a plain user: exit code $status" [ "$status" = 0 ]
maps=$(find "$ROOT/home/parcel/.local/share/vellaro/split_result" -name '*.map' 2>/dev/null | wc -l)
check "maps in ~/.local/share/vellaro/split_result: $maps" [ "$maps" -gt 0 ]
check "nothing written into /usr/lib/vellaro" \
  bash -c "[ -z \"\$(find '$ROOT/usr/lib/vellaro' -newer '$ROOT/tmp/$(basename "$deb")' -type f)\" ]"
status=0
as_user "$ROOT" parcel "vellaro" >"$ROOT/tmp/window.log" 2>&1 || status=$?
check "vellaro without a desktop: exit code $status, and what to do instead" \
  bash -c "[ $status = 1 ] && grep -q 'QT_QPA_PLATFORM=offscreen' '$ROOT/tmp/window.log' && grep -q 'vellaro-convert --help' '$ROOT/tmp/window.log'"

if [ "$failures" -ne 0 ]; then
  echo "Debian package check: $failures failed"
  exit 1
fi
echo "Debian package check: all passed"
