# Clean Debian 12 roots for the checks (sourced by scripts/debian-fresh-check.sh
# and scripts/debian-package-check.sh): a debootstrap chroot made once and kept
# outside the checkout, copied for every check, with apt's downloads kept
# between checks; what this machine's own apt fetched is linked in first, not
# fetched again (the roots' apt keeps its own lock). Needs root.
# Environment: VELLARO_DEBIAN_CHROOT  the pristine chroot (default:
#                ${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vellaro-debian12-chroot; made anew
#                when older than 30 days)
#              VELLARO_DEBIAN_APT_CACHE  the roots' downloaded packages (default:
#                ${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vellaro-debian12-apt)

DEBIAN_MIRROR=http://deb.debian.org/debian
PRISTINE_ROOT=${VELLARO_DEBIAN_CHROOT:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vellaro-debian12-chroot}
APT_ARCHIVES=${VELLARO_DEBIAN_APT_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vellaro-debian12-apt}
FRESH_ROOTS=()

make_pristine_root() {
  if [ -f "$PRISTINE_ROOT/.complete" ] && [ -z "$(find "$PRISTINE_ROOT/.complete" -mtime +30)" ]; then
    return
  fi
  echo "Making a clean Debian 12 in $PRISTINE_ROOT (debootstrap, kept for later checks)"
  rm -rf --one-file-system "$PRISTINE_ROOT"
  mkdir -p "$(dirname "$PRISTINE_ROOT")"
  debootstrap --variant=minbase bookworm "$PRISTINE_ROOT" "$DEBIAN_MIRROR" \
    >"$PRISTINE_ROOT.log" 2>&1 || { tail -n 20 "$PRISTINE_ROOT.log"; return 1; }
  touch "$PRISTINE_ROOT/.complete"
}

remove_fresh_roots() {
  local root m
  for root in "${FRESH_ROOTS[@]}"; do
    for m in var/cache/apt/archives proc dev/pts dev sys ""; do
      if mountpoint -q "$root/$m"; then umount -l "$root/$m"; fi
    done
    rmdir "$root"
  done
  FRESH_ROOTS=()
}
trap remove_fresh_roots EXIT

# fresh_root NAME: sets NAME to a new copy of the pristine root, mounted, with
# apt's sources as a user's Debian 12 has them (the release, its updates and
# security fixes). The copy lives in memory (tmpfs; a root with a build of
# the project takes about 5 GB): gone at once when the script ends or
# remove_fresh_roots is called, where deleting it from disk takes minutes.
fresh_root() {
  local root
  root=$(mktemp -d "${TMPDIR:-/tmp}/vellaro-debian12.XXXXXX")
  FRESH_ROOTS+=("$root")
  mount -t tmpfs -o size=10g,mode=0755 vellaro-debian12 "$root"
  cp -a "$PRISTINE_ROOT/." "$root/"
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount --bind /sys "$root/sys"
  mkdir -p "$APT_ARCHIVES/partial"
  # Hard links, where both are on one file system; nothing otherwise.
  find /var/cache/apt/archives -maxdepth 1 -name '*.deb' \
    -exec cp -nl -t "$APT_ARCHIVES" {} + 2>/dev/null || true
  mount --bind "$APT_ARCHIVES" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cat >"$root/etc/apt/sources.list" <<EOF
deb $DEBIAN_MIRROR bookworm main
deb $DEBIAN_MIRROR bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
  printf -v "$1" %s "$root"
}

# in_root ROOT COMMAND...: COMMAND in ROOT as root, in the environment of a
# bare root shell: PATH and HOME only, no locale.
in_root() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
}

# as_user ROOT USER COMMAND: the shell command as USER in ROOT, no locale either.
as_user() {
  in_root "$1" su "$2" -c "$3"
}
