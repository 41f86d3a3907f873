#!/bin/sh
# Stands in for the Osmosis launcher in the map-build tests where the
# launcher's behaviour is the point. It records what it was given in
# ../received.txt, then, as the test prepared it (see also ../rewrite below):
#   ../hang         present: write its process id to ../pid and sleep
#   ../payload.map  present: copied to the map path of --mapfile-writer
#   ../exit_code    the exit code
#   ../turns/       present: the build takes a second, and a build that finds
#                   another one at work notes "overlap" in ../turns/log
home=$(cd "$(dirname "$0")/.." && pwd)
{
    printf 'JAVACMD=%s\n' "$JAVACMD"
    printf 'JAVACMD_OPTIONS=%s\n' "$JAVACMD_OPTIONS"
    printf 'PWD=%s\n' "$(pwd)"
    for a in "$@"; do
        printf 'ARG=%s\n' "$a"
    done
} >"$home/received.txt"
echo "stand-in ran"
# ../rewrite present: another run rewrites the program folder's tag-mapping
# file now; the file this build was given is then kept as ../tag-conf.xml.
if [ -f "$home/rewrite" ]; then
    cp "$home/rewrite" "$home/../tag-mapping-run.xml"
    for a in "$@"; do
        case $a in
        tag-conf-file=*) cp "${a#tag-conf-file=}" "$home/tag-conf.xml" ;;
        esac
    done
fi
if [ -f "$home/hang" ]; then
    echo $$ >"$home/pid"
    exec sleep 300
fi
if [ -d "$home/turns" ]; then
    if ! mkdir "$home/turns/running" 2>/dev/null; then
        echo overlap >>"$home/turns/log"
    fi
    sleep 1
    rmdir "$home/turns/running" 2>/dev/null
    echo built >>"$home/turns/log"
fi
writer=no
map=
for a in "$@"; do
    case $a in
    --mapfile-writer) writer=yes ;;
    file=*) if [ $writer = yes ]; then map=${a#file=}; fi ;;
    esac
done
if [ -f "$home/payload.map" ]; then
    cp "$home/payload.map" "$map"
fi
exit "$(cat "$home/exit_code")"
