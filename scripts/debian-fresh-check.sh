#!/usr/bin/env bash
# Checks the README's set-up on a fresh Debian 12 as a new user meets it, in a
# clean root (see scripts/debian-roots.sh) with no locale (LANG unset) and no sudo:
#   a plain user's ./test.sh says which packages are missing and the root command;
#   root's ./test.sh installs them, builds without a warning, passes every test;
# then packs the Debian package from that build, has lintian look at it (no
# error, no warning) and checks it with scripts/debian-package-check.sh.
# Usage: scripts/debian-fresh-check.sh
# Leaves in build-fresh/: the package, test.log (./test.sh's output), lintian.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi
OUT=$PWD/build-fresh
rm -rf "$OUT" && mkdir -p "$OUT"
scripts/ensure-packages.sh debootstrap lintian git
source scripts/debian-roots.sh
make_pristine_root
fresh_root ROOT

# The checkout as it stands (committed or not), owned by a plain user.
in_root "$ROOT" useradd -m -s /bin/bash parcel
SRC=/home/parcel/vellaro
mkdir -p "$ROOT$SRC"
git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$ROOT$SRC" -xf -
in_root "$ROOT" chown -R parcel:parcel "$SRC"

failures=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

status=0
as_user "$ROOT" parcel "cd $SRC && ./test.sh" >"$OUT/no-sudo.log" 2>&1 || status=$?
sed 's/^/  | /' "$OUT/no-sudo.log"
check "./test.sh as a plain user without sudo: exit code $status, the missing packages and the root command named" \
  bash -c "[ $status = 1 ] && grep -q '^Packages are missing' '$OUT/no-sudo.log' &&
           grep -q \"^  su -c 'apt-get update && apt-get install\" '$OUT/no-sudo.log'"

echo "./test.sh as root, LANG unset (the whole output: $OUT/test.log)"
status=0
in_root "$ROOT" bash -c "cd $SRC && ./test.sh" >"$OUT/test.log" 2>&1 || status=$?
# What it printed, less a line for each test that passed.
grep -vE '^ +Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$OUT/test.log" | sed 's/^/  | /'
check "./test.sh as root without a locale: exit code $status" [ "$status" = 0 ]
check "no compiler warning in the build" bash -c "! sed '/^Testing in /q' '$OUT/test.log' | grep -q 'warning:'"

# The package, from that build (cpack builds nothing more: everything is built).
in_root "$ROOT" bash -c "cd $SRC/build && cpack -G DEB" >"$OUT/cpack.log" 2>&1 || { tail -n 20 "$OUT/cpack.log"; exit 1; }
cp "$ROOT$SRC"/build/vellaro_*.deb "$OUT/"
lintian --tag-display-limit 0 "$OUT"/vellaro_*.deb >"$OUT/lintian.txt" 2>/dev/null || true
sed 's/^/  | /' "$OUT/lintian.txt"
check "lintian: no error or warning" bash -c "! grep -qE '^(E|W):' '$OUT/lintian.txt'"

if [ "$failures" -ne 0 ]; then
  echo "Fresh Debian 12 check: $failures failed"
  exit 1
fi
echo "Fresh Debian 12 check: all passed"
remove_fresh_roots # the package check makes its own
scripts/debian-package-check.sh "$OUT"
