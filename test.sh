#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the main build,
# then the suites that also run under AddressSanitizer+UBSan and ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=error

for san in Asan Tsan; do
  dir=build/$(echo "$san" | tr '[:upper:]' '[:lower:]')
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$san >/dev/null
  cmake --build "$dir" -j "$jobs" --target spd_sanitizer_tests
  label=$(echo "$san" | tr '[:upper:]' '[:lower:]')
  ASAN_OPTIONS=detect_leaks=1 TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L "^$label\$" --no-tests=ignore
done

# Every reader of outside data has a fuzz target; each runs briefly on its seeds.
bash scripts/fuzz.sh "${SPD_FUZZ_SECONDS:-10}"
