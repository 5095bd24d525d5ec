#!/usr/bin/env bash
# Sets up the machine, builds the program with the game's data and runs the game.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Spindrel depends on game_data: gamegen writes build/release/game/data.win,
# audiogroup1.dat and language.csv from game/assets and the game's link table.
cmake --build build/release --target Spindrel
exec build/release/bin/Spindrel -game build/release/game/data.win "$@"
