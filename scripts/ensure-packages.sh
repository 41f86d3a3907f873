#!/usr/bin/env bash
# Installs the given Debian packages when they are missing (apt, as root or via
# sudo), with apt's and dpkg's progress in a log file. Without root or sudo it
# says, in Korean and English, what is missing and the command root runs.
# Usage: scripts/ensure-packages.sh PACKAGE...
# Environment: VELLARO_APT_LOG  the log (default: ${TMPDIR:-/tmp}/vellaro-apt.log)
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null; then
  SUDO=(sudo)
else
  cat >&2 <<EOF
필요한 패키지가 설치되어 있지 않고, sudo가 없어 설치할 수 없습니다: ${missing[*]}
Packages are missing, and without sudo they cannot be installed here: ${missing[*]}
root로 다음 명령을 실행한 뒤 다시 시도하세요 / Run this as root, then try again:

  su -c 'apt-get update && ${install[*]}'

EOF
  exit 1
fi

LOG=${VELLARO_APT_LOG:-${TMPDIR:-/tmp}/vellaro-apt.log}
echo "Installing ${#missing[@]} packages: ${missing[*]}"
if ! { "${SUDO[@]}" apt-get update -q &&
       "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"; } >"$LOG" 2>&1; then
  tail -n 20 "$LOG" >&2
  echo "Installing failed (above, the end of what apt and dpkg said; all of it: $LOG)" >&2
  exit 1
fi
echo "Installed (apt and dpkg progress: $LOG)"
