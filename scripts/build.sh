#!/usr/bin/env bash
# Configures and builds everything into build/ (app, server, tools, tests,
# benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${GAME_BUILD_JOBS:-$(nproc)}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
ninja -C build -j "$jobs"
