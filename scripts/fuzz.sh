#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one briefly
# on a seed corpus written by the game data writer library.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 20)
#
# The fuzzers start from a fixed random seed (SPD_FUZZ_SEED, default 1) so that a
# run repeats the last one as far as the time allows; set it to 0 for a new seed
# each run when hunting.
#
# A crash, a sanitizer report or a leak fails the script; the reproducer is left
# in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
seed="${SPD_FUZZ_SEED:-1}"
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"

dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPD_FUZZ=ON "-DSPD_WERROR=${SPD_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs" --target spd_fuzz_targets

corpus="$dir/corpus"
rm -rf "$corpus"
"$dir/fuzz/fuzz_seeds" "$corpus"
mkdir -p "$dir/artifacts"

# The targets run side by side, each fuzzer on one thread: as many at once as
# there are processors, fewer where memory would not hold that many at the
# fuzzers' memory limit (2 GB each).
mem_gb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
at_once=$(( mem_gb / 2 ))
[ "$at_once" -gt "$jobs" ] && at_once=$jobs
[ "$at_once" -lt 1 ] && at_once=1

run_target() {
  local target=$1 work="$dir/work/$1"
  rm -rf "$work" "$work.passed"
  mkdir -p "$work"
  # The seeds are copied so that the fuzzer's new inputs do not pile up in the corpus.
  if [ -d "$corpus/$target" ]; then cp "$corpus/$target"/* "$work"/; fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" "$work" \
    >"$dir/fuzz_$target.log" 2>&1
}

targets=()
for exe in "$dir"/fuzz/fuzz_*; do
  target=$(basename "$exe")
  target=${target#fuzz_}
  [ "$target" = seeds ] && continue
  [ -x "$exe" ] || continue
  targets+=("$target")
done
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $at_once at a time"

declare -A pids=()
failed=()
reap() {
  # Waits for one running target to end and records it when it failed.
  local pid target
  wait -n -p pid || true
  for target in "${!pids[@]}"; do
    if [ "${pids[$target]}" = "$pid" ]; then
      wait "$pid" 2>/dev/null || true
      unset "pids[$target]"
      return
    fi
  done
}
for target in "${targets[@]}"; do
  while [ "${#pids[@]}" -ge "$at_once" ]; do reap; done
  ( run_target "$target" && touch "$dir/work/$target.passed" ) &
  pids[$target]=$!
done
while [ "${#pids[@]}" -gt 0 ]; do reap; done

for target in "${targets[@]}"; do
  if [ -e "$dir/work/$target.passed" ]; then
    echo "fuzz: $target"
    grep -E "^stat::number_of_executed_units|^Done" "$dir/fuzz_$target.log" || true
  else
    tail -n 60 "$dir/fuzz_$target.log"
    echo "fuzz: $target FAILED (log: $dir/fuzz_$target.log)"
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all targets passed"
