#!/usr/bin/env bash
# Runs the program under valgrind's memcheck from start-up into the main loop and
# through an orderly shutdown (SIGTERM, which the window layer turns into a quit),
# and fails on any memory error memcheck reports. Leaks at exit are not counted:
# the drivers' libraries keep theirs until the process ends. Run by hand: the
# system's loader, opening the graphics driver, can be reported for reading its
# own strings a word at a time (how often depends on the heap's layout).
#
#   scripts/memcheck_startup.sh BUILD_DIR     (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
program="$build/bin/Spindrel"
data="$build/game/data.win"
[ -x "$program" ] && [ -f "$data" ] || { echo "memcheck: $program or $data is missing (build first)"; exit 2; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (scripts/setup.sh installs it)"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/out.txt"
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  valgrind --error-exitcode=3 --num-callers=40 "$program" -game "$data" >"$log" 2>&1 &
pid=$!

# Into the main loop (slow under valgrind), a few seconds of frames, then quit.
for _ in $(seq 600); do
  grep -q "Entering main loop." "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if ! grep -q "Entering main loop." "$log"; then
  kill -9 "$pid" 2>/dev/null || true
  tail -40 "$log"
  echo "memcheck: the program did not reach its main loop"
  exit 1
fi
sleep 10
kill -TERM "$pid"
status=0
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -9 "$pid" 2>/dev/null || true
  tail -40 "$log"
  echo "memcheck: the program did not shut down within 300 s of being asked to"
  exit 1
fi
wait "$pid" || status=$?
grep "ERROR SUMMARY" "$log" || true
if [ "$status" -ne 0 ] || ! grep -q "ERROR SUMMARY: 0 errors" "$log"; then
  grep -v "^==[0-9]*== Warning: set address range perms" "$log" | grep "^==" | head -120
  echo "memcheck: memory errors (or exit status $status) in start-up or shutdown"
  exit 1
fi
echo "memcheck: start-up, main loop and shutdown clean"
