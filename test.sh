#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the main build,
# then the suites that also run under AddressSanitizer+UBSan and ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
mkdir -p build

# The four builds together take tens of gigabytes. Where the disk holds less than
# SPD_LOW_DISK_GB (default 40) free at the start, each build's files are removed
# once its tests have run, and the compiler cache (cold on a fresh clone anyway)
# is not filled.
low_disk_gb=${SPD_LOW_DISK_GB:-40}
free_gb=$(( $(df -Pk build | awk 'NR == 2 { print $4 }') / 1048576 ))
short_of_disk=0
if [ "$free_gb" -lt "$low_disk_gb" ]; then
  short_of_disk=1
  export CCACHE_DISABLE=1
  echo "test.sh: ${free_gb} GB free (under ${low_disk_gb}): each build is removed once its tests have run"
fi
done_with() {
  if [ "$short_of_disk" = 1 ]; then rm -rf "$1"; fi
}
# SPD_WERROR=ON (CI sets it) turns every compiler warning into an error.
werror="-DSPD_WERROR=${SPD_WERROR:-OFF}"
summary=build/ctest-summary.log
: > "$summary"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" >/dev/null
cmake --build build/test -j "$jobs"
# The libraries' layers: no cycle, neither in the declared link lines nor in the
# symbols the libraries take from each other.
python3 scripts/lib_cycles.py build/test
ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=error | tee -a "$summary"
# Each test program once more, whole and in a shuffled order: a test that leans
# on what an earlier one in the same process left behind fails here (ctest runs
# every test in a process of its own). The seed is printed; SPD_SHUFFLE_SEED
# replays another order.
python3 scripts/shuffle_tests.py build/test --seed "${SPD_SHUFFLE_SEED:-1218}" --jobs "$jobs"
# The programs that look files up in the program's folder, the working folder or
# the tests' temporary folder, once more with the working folder inside that
# temporary folder (as in a clone under /tmp) and a path with a space and
# letters beyond ASCII.
python3 scripts/shuffle_tests.py build/test --seed "${SPD_SHUFFLE_SEED:-1218}" --jobs "$jobs" \
  --only test_files,test_video,test_zip,test_platform --elsewhere "$PWD/build/test/elsewhere ä ß 名"
# The program under valgrind's memcheck, start-up to shutdown: no memory error.
bash scripts/memcheck_startup.sh build/test
done_with build/test

for san in Asan Tsan; do
  dir=build/$(echo "$san" | tr '[:upper:]' '[:lower:]')
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$san "$werror" >/dev/null
  cmake --build "$dir" -j "$jobs" --target spd_sanitizer_tests
  label=$(echo "$san" | tr '[:upper:]' '[:lower:]')
  ASAN_OPTIONS=detect_leaks=1 TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L "^$label\$" --no-tests=ignore | tee -a "$summary"
  done_with "$dir"
done

# Every reader of outside data has a fuzz target; each runs briefly on its seeds.
bash scripts/fuzz.sh "${SPD_FUZZ_SECONDS:-10}"
done_with build/fuzz

# One closing line for the whole run (every ctest pass above).
awk '/tests failed out of/ { total += $NF; for (i = 1; i < NF; i++) if ($(i+1) == "tests" && $(i+2) == "failed") failed += $i }
     END { printf "test.sh: %d passed, %d failed\n", total - failed, failed }' "$summary"
