#!/usr/bin/env bash
# Checks the Windows program of scripts/windows-package.sh under Wine, from
# its zip and its installer, against the Linux build:
#  - vellaro-convert.exe with the built-in engine on a generated folder (cp949
#    and UTF-8 files) whose name holds Korean, blanks, "&" and parentheses, in
#    ordinary and split mode: the exit codes of the Linux build (also on a
#    folder without shapefiles and on a usage error), the same map names
#    (서울특별시_11000.map), every map read back by the Mapsforge reader with
#    the Linux map's ways and labelled points, and every map equal byte for
#    byte to the Linux map but for the header's creation date;
#  - the installer, silent: the installed program keeps its split results in
#    %LOCALAPPDATA%\Vellaro, and the uninstaller leaves no file of its own;
#  - vellaro.exe opens on a virtual screen (Xvfb) with a Korean font in the
#    Wine prefix and the colour emoji font in Wine's reach, runs a split
#    conversion from its "🚀 지도 생성" button to its end box and stays open;
#    the folder kept in its settings shows in its folder field (dark text
#    pixels in the field); its maps are the Linux split maps; the pictures
#    of the finished run are saved as docs/window-wine.png (or the path in
#    VELLARO_WINE_SCREENSHOT)
#    and, with its maps in the map view, docs/window-wine-map.png;
#  - vellaro-convert.exe opened with a console of its own (as from Explorer)
#    waits for a key before its console closes.
# Usage: scripts/windows-wine-check.sh [linux-build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
LINUX_BUILD=$(realpath "${1:-build}")
OUT=$REPO/build-windows
ZIP=$OUT/vellaro-windows-x64.zip
SETUP=$OUT/vellaro-windows-x64-setup.exe
SCREENSHOT=${VELLARO_WINE_SCREENSHOT:-$REPO/docs/window-wine.png}

for f in "$ZIP" "$SETUP" "$LINUX_BUILD/bin/vellaro-convert" "$LINUX_BUILD/bin/vellaro-fixtures" \
  "$LINUX_BUILD/tests/java/MapCheck.class"; do
  if [ ! -e "$f" ]; then
    echo "Missing $f: run scripts/windows-package.sh and scripts/setup.sh first." >&2
    exit 1
  fi
done
scripts/ensure-packages.sh wine64 xvfb x11-utils xdotool imagemagick unzip locales fonts-nanum \
  fonts-noto-color-emoji fontconfig python3 default-jre-headless libmapsforge-java \
  binutils-mingw-w64-x86-64 tmux

# Wine runs under a Korean UTF-8 locale: the Windows side then has the code
# page of a Korean Windows (949) while file names stay UTF-8 on this side.
WINE_LOCALE=ko_KR.UTF-8
if ! locale -a 2>/dev/null | grep -qx "ko_KR.utf8"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i ko_KR -f UTF-8 "$WINE_LOCALE"
fi
export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX="$OUT/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=$WINE_LOCALE
export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix in $WINEPREFIX"
  wine64 wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# A Korean font for the window, in this prefix only.
cp -u /usr/share/fonts/truetype/nanum/NanumGothic.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# The window's own font: Wine's Korean prefix, as a Korean Windows, names the
# dialog font "MS Shell Dlg", which stands for Gulim, but has no Gulim. NanumGothic
# stands in for it; without it Qt, finding neither that font nor any of its own
# stand-ins, takes the first family it knows (DejaVu Math TeX Gyre, whose line
# height from GDI is four times its size: a line edit centres on it and puts its
# text above the field, out of sight).
wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Gulim /t REG_SZ /d NanumGothic /f \
  >/dev/null 2>&1

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
check() { # check DESCRIPTION COMMAND...: runs the command, counts a failure
  if "${@:2}"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    failures=$((failures + 1))
  fi
}
win_path() { wine64 winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# The program folder from the zip, as a user unpacks it.
unzip -q "$ZIP" -d "$WORK/zip"
WIN_BIN=$WORK/zip/Vellaro
LINUX_BIN=$LINUX_BUILD/bin

# The library tests (strict decoding over the trimmed ICU data) beside the DLLs.
cp -r "$WIN_BIN" "$WORK/tests"
cp "$OUT/program/bin/vellaro_windows_library_tests.exe" "$WORK/tests/"
status=0
(cd "$WORK/tests" && wine64 vellaro_windows_library_tests.exe --gtest_brief=1) >"$WORK/tests.log" 2>&1 || status=$?
[ "$status" = 0 ] || cat "$WORK/tests.log"
check "library tests under Wine: $(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$WORK/tests.log" || echo none)" \
  [ "$status" = 0 ]

DATA_NAME="한글 폴더 & (1)"
for side in linux windows; do
  mkdir -p "$WORK/$side"
  "$LINUX_BIN/vellaro-fixtures" sample "$WORK/$side/$DATA_NAME" >/dev/null
done
mkdir -p "$WORK/linux/empty" "$WORK/windows/empty"

run_linux() { # run_linux ARGS...: exit code of the Linux command
  local status=0
  XDG_DATA_HOME=$WORK/xdg "$LINUX_BIN/vellaro-convert" "$@" >"$WORK/linux.log" 2>&1 || status=$?
  echo "$status"
}
run_windows() { # run_windows EXE ARGS... (last argument a folder on this side)
  local exe=$1 status=0
  shift
  local args=("${@:1:$#-1}")
  wine64 "$exe" "${args[@]}" "$(win_path "${!#}")" >"$WORK/windows.log" 2>&1 || status=$?
  echo "$status"
}

# Exit codes: a conversion, a folder without shapefiles, a usage error.
while IFS='|' read -r what args folder; do
  read -ra argv <<<"$args"
  linux=$(run_linux "${argv[@]}" "$WORK/linux/$folder")
  windows=$(run_windows "$WIN_BIN/vellaro-convert.exe" "${argv[@]}" "$WORK/windows/$folder")
  check "exit code $windows = Linux's $linux: $what" [ "$windows" = "$linux" ]
  [ "$linux" = 0 ] || [ "$what" != "ordinary mode" ] || cat "$WORK/linux.log"
  [ "$windows" = 0 ] || [ "$what" != "ordinary mode" ] || cat "$WORK/windows.log"
done <<EOF
ordinary mode|--engine native --no-split|$DATA_NAME
no shapefile|--engine native --no-split|empty
usage error|--engine nosuch|$DATA_NAME
split mode|--engine native --split COL_ADM_SE|$DATA_NAME
EOF

# The maps: same names, same bytes but the date, same content to the reader.
READER_CP="$LINUX_BUILD/tests/java:/usr/share/java/mapsforge-map-reader.jar:/usr/share/java/mapsforge-core.jar:/usr/share/java/mapsforge-map.jar"
compare_maps() { # compare_maps LINUX_DIR WINDOWS_DIR: every map of both
  local ldir=$1 wdir=$2 names_l names_w map
  names_l=$(cd "$ldir" && ls -- *.map 2>/dev/null | sort)
  names_w=$(cd "$wdir" && ls -- *.map 2>/dev/null | sort)
  check "same maps in $(basename "$wdir"): $(echo "$names_w" | tr '\n' ' ')" \
    [ -n "$names_l" -a "$names_l" = "$names_w" ]
  while read -r map; do
    [ -n "$map" ] && [ -f "$wdir/$map" ] || continue
    check "$map: equal to Linux's but the creation date" \
      python3 - "$ldir/$map" "$wdir/$map" <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
# Header: magic (20), header size (4), version (4), file size (8), creation date (8).
differ = [i for i in range(max(len(a), len(b))) if i >= min(len(a), len(b)) or a[i] != b[i]]
sys.exit(0 if len(a) == len(b) and all(36 <= i < 44 for i in differ) else 1)
PY
    local box
    box=$(python3 - "$wdir/$map" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(60)
print(" ".join(str(v / 1e6) for v in struct.unpack(">4i", data[44:60])))
PY
)
    # shellcheck disable=SC2086
    java -cp "$READER_CP" MapCheck "$wdir/$map" $box >"$WORK/read-windows.txt" 2>&1 || true
    # shellcheck disable=SC2086
    java -cp "$READER_CP" MapCheck "$ldir/$map" $box >"$WORK/read-linux.txt" 2>&1 || true
    local points
    points=$(grep -c '^POI .*name=' "$WORK/read-windows.txt" || true)
    check "$map: read back, $points labelled points, as Linux's" \
      bash -c '[ "$0" -gt 0 ] && cmp -s "$1" "$2"' "$points" "$WORK/read-windows.txt" "$WORK/read-linux.txt"
  done <<<"$names_l"
}
compare_maps "$WORK/linux/$DATA_NAME" "$WORK/windows/$DATA_NAME"
compare_maps "$LINUX_BIN/split_result" "$WIN_BIN/split_result"
check "split map named 서울특별시_11000.map" [ -f "$WIN_BIN/split_result/서울특별시_11000.map" ]
# The split shapefiles kept beside the maps: the same bytes as Linux's.
for shp in "$LINUX_BIN"/split_result/*.shp; do
  check "$(basename "$shp"): the same bytes as Linux's" \
    cmp -s "$shp" "$WIN_BIN/split_result/$(basename "$shp")"
done

# The icon Explorer, the Start menu and the list of installed programs show for
# each program (IDI_ICON1, the seven sizes of packaging/icons/vellaro.ico), and
# the version its properties give, as the files hold them.
VERSION=$(scripts/project-version.sh)
carries_icon_and_version() { # carries_icon_and_version EXE
  local rc
  rc=$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null) || return 1
  [[ "$rc" == *'"IDI_ICON1" 14 /* RT_GROUP_ICON */'* ]] &&
    [ "$(grep -c ' 3 /\* RT_ICON \*/' <<<"$rc")" = 7 ] &&
    [[ "$rc" == *"VALUE \"ProductVersion\", \"$VERSION\""* ]]
}
for exe in vellaro.exe vellaro-convert.exe; do
  check "$exe: the program's icon (7 sizes) and version $VERSION" carries_icon_and_version "$WIN_BIN/$exe"
done

# The command in a console: run on a terminal (tmux's, on a server of the
# check's own), Wine gives it the terminal as its console, as a command prompt
# window is on Windows. Its Korean help must read as Korean there.
console_shows_korean() {
  local tmux=(tmux -L vellaro-wine-check) pane="" _
  "${tmux[@]}" kill-server 2>/dev/null || true
  "${tmux[@]}" new-session -d -x 200 -y 50 \
    "env PATH='$PATH' WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all LC_ALL=$WINE_LOCALE \
       wine64 '$WIN_BIN/vellaro-convert.exe' --help; echo '== ended'; sleep 120"
  for _ in $(seq 1 60); do
    pane=$("${tmux[@]}" capture-pane -p -J -S - 2>/dev/null || true)
    [[ "$pane" == *"== ended"* ]] && break
    sleep 1
  done
  "${tmux[@]}" kill-server 2>/dev/null || true
  [[ "$pane" == *"== ended"* && "$pane" == *"옵션:"* && "$pane" == *"속성 글자의 인코딩"* ]]
}
check "vellaro-convert.exe --help in a console: its Korean reads as Korean" console_shows_korean

# The installer, silent, into its default folder (Program Files\Vellaro); the
# installed program writes into %LOCALAPPDATA%\Vellaro.
UNIX_INSTALL="$WINEPREFIX/drive_c/Program Files/Vellaro"
LOCAL_APPDATA=$(wine64 cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
UNIX_APPDATA=$(wine64 winepath -u "$LOCAL_APPDATA\\Vellaro" 2>/dev/null | tr -d '\r')
rm -rf "$UNIX_INSTALL" "$UNIX_APPDATA"
wine64 "$SETUP" /S >/dev/null 2>&1 || true
wineserver -w
check "installer: program, marker and Start-menu entry" \
  [ -f "$UNIX_INSTALL/vellaro-convert.exe" -a -f "$UNIX_INSTALL/vellaro-installed" -a \
  -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VELLARO 지적도 변환기.lnk" ]
status=$(run_windows "$UNIX_INSTALL/vellaro-convert.exe" --engine native --split COL_ADM_SE \
  "$WORK/windows/$DATA_NAME")
check "installed program: exit code $status, maps in %LOCALAPPDATA%\\Vellaro\\split_result" \
  [ "$status" = 0 -a -f "$UNIX_APPDATA/split_result/서울특별시_11000.map" -a ! -e "$UNIX_INSTALL/split_result" ]
wine64 "$UNIX_INSTALL/uninstall.exe" /S >/dev/null 2>&1 || true
sleep 2 # the uninstaller runs on from a copy of itself
wineserver -w
check "uninstaller: the installed files removed" [ ! -e "$UNIX_INSTALL" ]

# The window on a virtual screen, with the colour emoji font this machine has
# (fonts-noto-color-emoji, as scripts/setup.sh installs it) in Wine's reach:
# a split run started with its "🚀 지도 생성" button, in a fresh copy of the
# zip's folder, on settings kept as the window keeps them (the folder, split
# on, the split column). The run must end with its end box, leave the maps
# of the Linux split run and the window open; the pictures of the finished
# run are kept.
check "the colour emoji font is installed (Noto Color Emoji)" \
  bash -c 'fc-list | grep -q "Noto Color Emoji"'
# Wine's session takes the screen of its first program: the screen comes first.
Xvfb :87 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=:87
unzip -q "$ZIP" -d "$WORK/window"
WINDOW_BIN=$WORK/window/Vellaro
"$LINUX_BIN/vellaro-fixtures" sample "$WORK/window-data/$DATA_NAME" >/dev/null
window_folder=$(win_path "$WORK/window-data/$DATA_NAME")
printf '[General]\nfolder="%s"\nsplit_on=true\nsplit_column=COL_ADM_SE\n' "${window_folder//\\//}" \
  >"$WINDOW_BIN/settings.ini"
wine64 "$WINDOW_BIN/vellaro.exe" >"$OUT/window.log" 2>&1 &
WINDOW_PID=$!
# Whether a window whose title starts with $1 is on the screen (the list is
# read whole: grep -q would cut it short and fail the pipe).
window_shown() { [[ "$(xwininfo -root -tree 2>/dev/null || true)" == *"\"$1"* ]]; }
wait_for_window() { # wait_for_window TITLE-START SECONDS, while the window program lives
  local _
  for _ in $(seq 1 "$2"); do
    window_shown "$1" && return 0
    kill -0 "$WINDOW_PID" 2>/dev/null || return 1
    sleep 1
  done
  return 1
}
field_text_pixels() { # field_text_pixels PNG: dark pixels in the topmost text field of the screen
  local count # the counting, in Python
  count=$(cat <<'PY'
import sys
width, height = int(sys.argv[1]), int(sys.argv[2])
data = sys.stdin.buffer.read() # the picture's RGB bytes, row by row
def rgb(x, y):
    i = 3 * (y * width + x)
    return data[i:i + 3]
def longest_white(y): # (length, start) of the row's longest run of white
    best, start = (0, 0), None
    for x in range(width + 1):
        if x < width and rgb(x, y) == b"\xff\xff\xff":
            start = x if start is None else start
        elif start is not None:
            best = max(best, (x - start, start))
            start = None
    return best
# The field: the first white box from the top a third of the screen wide and
# eight rows high or more (a frame's light edge is a single row).
for top in range(height):
    run, left = longest_white(top)
    if run < width // 3:
        continue
    right, bottom = left + run - 1, top
    while bottom + 1 < height and rgb(left, bottom + 1) == rgb(right, bottom + 1) == b"\xff\xff\xff":
        bottom += 1
    if bottom - top >= 7:
        print(sum(sum(rgb(x, y)) < 300 for y in range(top, bottom + 1) for x in range(left, right + 1)))
        sys.exit()
print(0)
PY
  )
  # The picture's width and height, as two words.
  convert "$1" -depth 8 rgb:- | python3 -c "$count" $(identify -format '%w %h' "$1")
}
window_alive() { kill -0 "$WINDOW_PID" 2>/dev/null && window_shown vellaro_; }
window_up=1
wait_for_window vellaro_ 120 && window_up=0
check "vellaro.exe: its window opened" [ "$window_up" = 0 ]
[ "$window_up" = 0 ] || cat "$OUT/window.log"
if [ "$window_up" = 0 ]; then
  sleep 5 # the first paint, the kept folder read and its columns loaded
  # The kept folder in the folder field: dark text in the field's white box.
  import -window root "$WORK/window-start.png"
  text_pixels=$(field_text_pixels "$WORK/window-start.png")
  check "window: the folder field shows the kept folder ($text_pixels dark pixels in it)" \
    [ "$text_pixels" -ge 20 ]
  # The focus starts on the first button ("프로그램정보"); backwards it goes
  # through the log's widgets (which a space leaves alone) to "🚀 지도 생성"
  # (the buttons beside it wait for a run): one step back and a space at a
  # time, until the run has begun (its lock beside the split result folder).
  started=1
  for _ in $(seq 1 8); do
    xdotool key shift+Tab && sleep 0.5 && xdotool key space
    for _ in $(seq 1 6); do
      [ -e "$WINDOW_BIN/split_result.lock" ] || [ -d "$WINDOW_BIN/split_result" ] && started=0
      [ "$started" = 1 ] || break 2
      sleep 0.5
    done
  done
  check "window: \"🚀 지도 생성\" pressed, the run begun" [ "$started" = 0 ]
  ended=1
  wait_for_window 완료 600 && ended=0
  check "window: the run from \"🚀 지도 생성\" ended with its end box" [ "$ended" = 0 ]
  [ "$ended" = 0 ] || cat "$OUT/window.log"
  xdotool key Return && sleep 3 # the end box closed: the log of the finished run
  check "window: still open after the run" window_alive
  import -window root "$SCREENSHOT"
  # The focus is left on the log's tabs: the next tab shows the maps made.
  xdotool key Right && sleep 3
  import -window root "${SCREENSHOT%.png}-map.png"
  echo "Screenshots: $SCREENSHOT, ${SCREENSHOT%.png}-map.png"
  compare_maps "$LINUX_BIN/split_result" "$WINDOW_BIN/split_result"
fi
wineserver -k 2>/dev/null || true

# vellaro-convert.exe opened as Explorer opens it, with a console of its own:
# it stays open, saying what it is, until a key is pressed.
wine64 start /wait /unix "$WIN_BIN/vellaro-convert.exe" >/dev/null 2>&1 &
START_PID=$!
for _ in $(seq 1 60); do
  window_shown "$(win_path "$WIN_BIN/vellaro-convert.exe")" && break
  sleep 1
done
sleep 3
import -window root "$OUT/convert-double-click.png"
check "double-clicked vellaro-convert.exe: stays open in its console" kill -0 "$START_PID"
xdotool mousemove 200 100 click 1 && sleep 0.5 && xdotool key space
closed=1
for _ in $(seq 1 20); do
  kill -0 "$START_PID" 2>/dev/null || { closed=0; break; }
  sleep 1
done
check "double-clicked vellaro-convert.exe: closes on a key (picture: $OUT/convert-double-click.png)" \
  [ "$closed" = 0 ]
wineserver -k 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
  echo "Wine check: $failures failed"
  exit 1
fi
echo "Wine check: all passed"
