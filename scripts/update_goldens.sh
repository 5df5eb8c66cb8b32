#!/usr/bin/env bash
# Replaces the golden screenshots of the end-to-end tests with what the game draws now.
# Run it only on purpose, after a change that is meant to alter the pictures; then look at the
# new files in tests/e2e/golden/ before committing them.
# Usage: scripts/update_goldens.sh [CTest name filter]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc 2>/dev/null || echo 2)"
LUMESSA_UPDATE_GOLDENS=1 ctest --preset asan -R "${1:-E2E|e2e_}" --output-on-failure
git status --short tests/e2e/golden
