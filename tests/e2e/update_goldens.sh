#!/usr/bin/env bash
# Writes the golden pictures of the end-to-end tests anew from the asan build, on purpose only:
# after a change of the data set or of drawing that is meant to change what the player sees.
# Look at the new pictures before committing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/asan/bin
cmake --build --preset asan --target lumessa lumessa-pack lumessa-data game_data >/dev/null
"$root/tests/e2e/main_menu.sh" --update "$bin/lumessa" "$bin/lumessa-pack" "$bin/lumessa-data" \
  "$root/build/asan/game"
