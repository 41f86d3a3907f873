#!/usr/bin/env bash
# Checks the Debian package the way a user gets it: installed with apt into a
# clean Debian 12 (a debootstrap chroot, made once and copied for every
# check), then the headless command run as a plain user on a generated folder.
# Also checks that a plain install brings no Java runtime.
# Usage: scripts/debian-package-check.sh [build-dir]   (default: build-deb, as
#        scripts/debian-package.sh leaves it: the package and vellaro-fixtures)
# Environment: VELLARO_DEBIAN_CHROOT  the pristine chroot
#              (default: ${XDG_CACHE_HOME:-$HOME/.cache}/vellaro-debian12-chroot)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build-deb}")
BASE=${VELLARO_DEBIAN_CHROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/vellaro-debian12-chroot}
MIRROR=http://deb.debian.org/debian

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
deb=$(ls "$BUILD_DIR"/vellaro_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ] || [ ! -x "$BUILD_DIR/bin/vellaro-fixtures" ]; then
  echo "No package or vellaro-fixtures in $BUILD_DIR: run scripts/debian-package.sh first." >&2
  exit 1
fi
scripts/ensure-packages.sh debootstrap

if [ ! -f "$BASE/.complete" ]; then
  echo "Making a clean Debian 12 in $BASE (once)"
  rm -rf "$BASE"
  debootstrap --variant=minbase bookworm "$BASE" "$MIRROR" >/dev/null
  touch "$BASE/.complete"
fi

ROOT=$(mktemp -d)
cleanup() {
  for m in proc dev/pts dev sys; do
    mountpoint -q "$ROOT/$m" && umount -l "$ROOT/$m"
  done
  rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT
cp -a "$BASE/." "$ROOT/"
mount -t proc proc "$ROOT/proc"
mount --bind /dev "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
mount --bind /sys "$ROOT/sys"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
# As a user's Debian 12 has them: the release, its updates and security fixes.
cat >"$ROOT/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp "$deb" "$ROOT/tmp/"

in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
echo "Installing $(basename "$deb") with apt"
in_root bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  /tmp/$(basename "$deb") >/tmp/apt.log 2>&1 || { tail -n 30 /tmp/apt.log; exit 1; }"

failures=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
check "no Java runtime installed with the package" \
  bash -c "! chroot '$ROOT' dpkg-query -W -f='\${Package} \${Status}\n' 2>/dev/null | grep -E '^(openjdk|default-jre|osmosis)' | grep -q 'install ok installed'"

in_root useradd -m -s /bin/bash parcel
data="/home/parcel/지적도 자료"
"$BUILD_DIR/bin/vellaro-fixtures" sample "$ROOT$data" >/dev/null
chroot "$ROOT" chown -R parcel:parcel "$data"
status=0
in_root su parcel -c "cd && LANG=C.UTF-8 vellaro-convert '$data'" >"$ROOT/tmp/run.log" 2>&1 || status=$?
tail -n 5 "$ROOT/tmp/run.log"
check "vellaro-convert as a plain user: exit code $status" [ "$status" = 0 ]
maps=$(find "$ROOT/home/parcel/.local/share/vellaro/split_result" -name '*.map' 2>/dev/null | wc -l)
check "maps in ~/.local/share/vellaro/split_result: $maps" [ "$maps" -gt 0 ]
check "nothing written into /usr/lib/vellaro" \
  bash -c "[ -z \"\$(find '$ROOT/usr/lib/vellaro' -newer '$ROOT/tmp/$(basename "$deb")' -type f)\" ]"

if [ "$failures" -ne 0 ]; then
  echo "Debian package check: $failures failed"
  exit 1
fi
echo "Debian package check: all passed"
