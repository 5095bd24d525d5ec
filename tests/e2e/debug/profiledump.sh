#!/usr/bin/env bash
# The program run on the game for three seconds (longer while it starts on a
# loaded machine) with -profiledump writing its report every second, then asked
# to quit: the report has its header, columns
# and phase labels, and the markers the frame's phases and the game's events
# place are in it.
#   profiledump.sh PROGRAM DATA_WIN
set -euo pipefail
program=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$work/profile.txt
export XDG_DATA_HOME=$work/save
"$program" -game "$data" -profiledump "$report" 1 >"$work/out.log" 2>&1 &
pid=$!
# Three seconds at least; on a loaded machine the game may still be starting, so
# it runs on (up to 30 s) until a periodic report has counted a few frames.
sleep 3
for _ in $(seq 1 54); do
  frames=$(awk '/^Frame Count:/ { print $3 }' "$report" 2>/dev/null || true)
  [ -n "$frames" ] && [ "$frames" -gt 30 ] && break
  sleep 0.5
done
kill -TERM "$pid"
wait "$pid" || true
fail() { echo "profiledump: $1"; echo "--- report:"; cat "$report" 2>/dev/null || true; tail -20 "$work/out.log"; exit 1; }
[ -s "$report" ] || fail "no report at $report"
head -1 "$report" | grep -q "data.win (Linux)$" || fail "the header names the game file and the platform"
grep -q "^Frame Count: " "$report" || fail "no frame count"
grep -q "^Average frame time(ms): " "$report" || fail "no average frame time"
grep -q "^Average step time(ms): " "$report" || fail "no average step time"
grep -Eq "^CALL +MS/FRAME +MS/CALL +CALLS/FRAME$" "$report" || fail "no column heading"
for label in DoAStep HandleStep DrawRoom UpdateActiveLists RoomSpeedSync Start_Frame End_Frame; do
  grep -q "^\[$label\]" "$report" || fail "no [$label] line"
done
frames=$(awk '/^Frame Count:/ { print $3 }' "$report")
[ "$frames" -gt 30 ] || fail "only $frames frames counted in three seconds"
grep -q "Dumping profile data to $report" "$work/out.log" || fail "the report was not announced"
echo "profiledump: $frames frames, $(grep -c . "$report") lines"
