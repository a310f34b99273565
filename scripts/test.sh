#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests start the
# servers they need themselves (room server, fake chat and AI servers) on
# loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "${GAME_TEST_JOBS:-$(nproc)}" "$@"
