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
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPD_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target spd_fuzz_targets

corpus="$dir/corpus"
rm -rf "$corpus"
"$dir/fuzz/fuzz_seeds" "$corpus"
mkdir -p "$dir/artifacts"

for exe in "$dir"/fuzz/fuzz_*; do
  target=$(basename "$exe")
  target=${target#fuzz_}
  [ "$target" = seeds ] && continue
  [ -x "$exe" ] || continue
  echo "fuzz: $target for ${seconds}s"
  work="$dir/work/$target"
  rm -rf "$work"
  mkdir -p "$work"
  # The seeds are copied so that the fuzzer's new inputs do not pile up in the corpus.
  if [ -d "$corpus/$target" ]; then cp "$corpus/$target"/* "$work"/; fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" "$work" \
    >"$dir/fuzz_$target.log" 2>&1 || {
      tail -n 60 "$dir/fuzz_$target.log"
      echo "fuzz: $target FAILED (log: $dir/fuzz_$target.log)"
      exit 1
    }
  grep -E "^stat::number_of_executed_units|^Done" "$dir/fuzz_$target.log" || true
done
echo "fuzz: all targets passed"
