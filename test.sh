#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the main build,
# then the suites that also run under AddressSanitizer+UBSan and ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
mkdir -p build
summary=build/ctest-summary.log
: > "$summary"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=error | tee -a "$summary"
# Each test program once more, whole and in a shuffled order: a test that leans
# on what an earlier one in the same process left behind fails here (ctest runs
# every test in a process of its own). The seed is printed; SPD_SHUFFLE_SEED
# replays another order.
python3 scripts/shuffle_tests.py build/test --seed "${SPD_SHUFFLE_SEED:-1218}" --jobs "$jobs"

for san in Asan Tsan; do
  dir=build/$(echo "$san" | tr '[:upper:]' '[:lower:]')
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$san >/dev/null
  cmake --build "$dir" -j "$jobs" --target spd_sanitizer_tests
  label=$(echo "$san" | tr '[:upper:]' '[:lower:]')
  ASAN_OPTIONS=detect_leaks=1 TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L "^$label\$" --no-tests=ignore | tee -a "$summary"
done

# Every reader of outside data has a fuzz target; each runs briefly on its seeds.
bash scripts/fuzz.sh "${SPD_FUZZ_SECONDS:-10}"

# One closing line for the whole run (every ctest pass above).
awk '/tests failed out of/ { total += $NF; for (i = 1; i < NF; i++) if ($(i+1) == "tests" && $(i+2) == "failed") failed += $i }
     END { printf "test.sh: %d passed, %d failed\n", total - failed, failed }' "$summary"
