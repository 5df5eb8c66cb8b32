#!/usr/bin/env bash
# Builds the release preset (the game, its tools and its data set) and runs the game.
# Arguments are passed to the game.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# See test.sh: compiler cache entries shared between checkouts.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc 2>/dev/null || echo 2)"

# The build above made the data set (build/game), where the game looks by default.
exec build/bin/lumessa "$@"
