#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Spindrel
exec build/release/bin/Spindrel "$@"
