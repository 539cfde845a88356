#!/usr/bin/env bash
# Idle cost of the settings window under Wine: CPU time of the window's
# process (and of the prefix's wineserver, which answers its process
# listing) over a stretch of seconds, as % of one core. The reference is a
# window with the same 250 ms timer doing nothing, measured the same way.
# Under Wine a pointer resting on the check box keeps a 10 ms mouse-tracking
# timer running, so the pointer is moved across the window and away first;
# the cases with the pointer on a control are measured last, for information.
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

# The X pointer itself: Wine moves it only for a process that has the focus.
warp=$(mktemp)
trap 'rm -f "$warp"' EXIT
cc -O2 -o "$warp" "$here/warp_pointer.c" -lX11 || exit 1
pointer() { "$warp" "$1" "$2"; }

measure() {  # program name [pointer x y]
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
  # Wine learns where the pointer is only from a motion event: without one it
  # takes the pointer to rest where it was when the window opened, and keeps
  # polling for it to leave. So the pointer crosses the window first.
  pointer "$cx" "$cy"; sleep 0.5
  if [ $# -ge 4 ]; then pointer "$3" "$4"; else pointer 0 0; fi
  sleep 1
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

# The window is centred on the screen: its check box lies just below the
# centre, its start/stop button above and to the right.
read -r width height < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
cx=$(( ${width:-1280} / 2 )); cy=$(( ${height:-1024} / 2 ))

echo "idle CPU under Wine, ${seconds} s each"
pointer 0 0
measure wardset_idle_reference.exe "reference: window + 250 ms timer"
measure WARDSET.exe "WARDSET.exe, pointer elsewhere"
measure WARDSET.exe "WARDSET.exe, pointer on the check box" $cx $cy
measure WARDSET.exe "WARDSET.exe, pointer on the button" $(( cx + 30 )) $(( cy - 60 ))
pointer 0 0
