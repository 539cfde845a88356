#!/usr/bin/env bash
# The Screenshots window against 500 pictures of 3840x2160, half JPEG, half
# PNG, across three games, under Wine in a prefix of its own:
#   screenshots_bench.sh NATIVE_BUILD WIN64_BUILD [COUNT]
# The pictures are rendered scenes (gnome-backgrounds) written by the
# project's own writers (bmp2jpg). Prints the bench's figures and the peak
# resident memory of the WARDSET process.
set -eu
native=$(realpath "$1") win=$(realpath "$2") count=${3:-500}
work=$win/screenshots-bench
prefix=$work/prefix
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/scenes"
docs_unix=$prefix/drive_c/bench-docs
if [ ! -f "$work/made-$count" ]; then
  for scene in adwaita-l adwaita-d wood-l pixels-d grid-l truchet-d; do
    [ -f "$work/scenes/$scene.bmp" ] || convert "/usr/share/backgrounds/gnome/$scene.webp" -resize 3840x2160^ \
      -gravity center -extent 3840x2160 -type TrueColor "BMP3:$work/scenes/$scene.bmp"
  done
  "$here/../../scripts/wine-run" "$prefix" cmd.exe /c exit >/dev/null 2>&1 || true
  rm -rf "$docs_unix"
  scenes=("$work"/scenes/*.bmp)
  games=(Morrowind Oblivion Skyrim)
  for i in $(seq 0 $((count - 1))); do
    game=${games[$((i % 3))]}
    ext=$([ $((i % 2)) -eq 0 ] && echo jpg || echo png)
    day=$((1 + i / 200)) minute=$(((i / 60) % 60)) second=$((i % 60))
    folder="$docs_unix/My Games/$game/Screen Shots"
    mkdir -p "$folder"
    printf '%s\0%s\0' "${scenes[$((i % ${#scenes[@]}))]}" \
      "$folder/$(printf '2027-01-%02d 20-%02d-%02d' "$day" "$minute" "$second").$ext"
  done | xargs -0 -n 2 -P 8 sh -c '"$0" "$1" "$2" 90 >/dev/null' "$native/tools/bmp2jpg/bmp2jpg"
  touch "$work/made-$count"
fi
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_DATA_HOME"
"$here/../../scripts/wine-run" "$prefix" "$win/bin/screenshots_bench.exe" "$win/bin/WARDSET.exe" \
  'C:\bench-docs' "$count" &
bench=$!
peak=0
while kill -0 $bench 2>/dev/null; do
  for pid in $(pgrep -f 'WARDSET.exe" /screenshots|WARDSET.exe /screenshots' || true); do
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${hwm:-0}" -gt "$peak" ] && peak=$hwm
  done
  sleep 0.2
done
wait $bench || status=$?
echo "peak resident memory:        $((peak / 1024)) MB"
exit ${status:-0}
