#!/usr/bin/env bash
# Idle cost of the settings window under Wine: CPU time of the window's
# process (and of the prefix's wineserver, which answers its process
# listing) over a stretch of seconds, as % of one core. The reference is a
# window with the same 250 ms timer doing nothing, measured the same way.
#   wardset_idle.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run"
prefix=$build/wineprefix
bin=$build/bin
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# The wineserver whose working folder is this prefix's server folder.
wineserver_pid() {
  local id server
  id=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  for p in $(pgrep wineserver); do
    server=$(readlink "/proc/$p/cwd" 2>/dev/null) || continue
    [ "${server##*/}" = "$id" ] && { echo "$p"; return; }
  done
}

measure() {  # program name
  local program=$1 name=$2 launcher pid ws a0 w0 a1 w1 t0 t1
  "$run" "$prefix" "$bin/$program" >/dev/null 2>&1 &
  launcher=$!
  pid=""
  for _ in $(seq 1 100); do
    pid=$(pgrep -f -n "^$bin/$program") && break
    sleep 0.2
  done
  if [ -z "$pid" ]; then echo "$name: did not start" >&2; kill "$launcher" 2>/dev/null; return 1; fi
  sleep 5  # past start-up
  ws=$(wineserver_pid)
  a0=$(cpu "$pid"); w0=$( [ -n "$ws" ] && cpu "$ws" || echo 0 ); t0=$(date +%s.%N)
  sleep "$seconds"
  a1=$(cpu "$pid"); w1=$( [ -n "$ws" ] && cpu "$ws" || echo 0 ); t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null
  wait "$launcher" 2>/dev/null
  awk -v a=$((a1 - a0)) -v w=$((w1 - w0)) -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v n="$name" \
    'BEGIN { s = t1 - t0; printf "%-34s %6.2f%% of one core (process), %6.2f%% (wineserver), over %.0f s\n",
             n, 100 * a / hz / s, 100 * w / hz / s, s }'
}

echo "idle CPU under Wine, ${seconds} s each"
measure wardset_idle_reference.exe "reference: window + 250 ms timer"
measure WARDSET.exe "WARDSET.exe settings window"
