#!/usr/bin/env bash
# Runs the program under valgrind's memcheck from start-up into the main loop and
# through an orderly shutdown (SIGTERM, which the window layer turns into a quit),
# and fails on any memory error memcheck reports. Leaks at exit are not counted:
# the drivers' libraries keep theirs until the process ends. No error is
# suppressed.
#
# The software GL driver links the LLVM library, whose run path holds "$ORIGIN".
# When the window's driver loads it late, the system loader compares that path
# a machine word at a time past its end, inside its own allocation, and this
# valgrind (3.19) reports the loader's reads (any program that opens the library
# late gets the same two reports). Loaded at start-up instead, before the
# program's heap exists, the same library is opened without them; so the run
# preloads it, and every instruction of the driver is still checked.
#
#   scripts/memcheck_startup.sh BUILD_DIR     (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
program="$build/bin/Spindrel"
data="$build/game/data.win"
[ -x "$program" ] && [ -f "$data" ] || { echo "memcheck: $program or $data is missing (build first)"; exit 2; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (scripts/setup.sh installs it)"; exit 2; }

# The LLVM library the software GL driver is linked with, if there is one.
preload=""
for dri in /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
  [ -f "$dri" ] || continue
  preload=$(ldd "$dri" 2>/dev/null | awk '/libLLVM/ { print $3; exit }')
  break
done

work=$(mktemp -d)
trap '[ -n "${SPD_MEMCHECK_KEEP:-}" ] && cp "$log" "$SPD_MEMCHECK_KEEP"; rm -rf "$work"' EXIT
log="$work/out.txt"
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LD_PRELOAD="$preload" \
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
  # Every report, each with its first frames, so that a run in CI shows them all.
  awk '/^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|Argument|Jump)/ { n = 10 }
       n > 0 { print; n-- }' "$log" | head -600
  echo "memcheck: memory errors (or exit status $status) in start-up or shutdown"
  exit 1
fi
echo "memcheck: start-up, main loop and shutdown clean"
