#!/usr/bin/env bash
# Installs what is missing, builds, starts a local room server and the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
server_pid=""
if [ -x build/bin/roomserver ]; then
  # It also serves the sticker files, which the game fetches through its cache.
  build/bin/roomserver --listen 127.0.0.1 --port "${GAME_ROOM_PORT:-7350}" --app "${GAME_ROOM_APP:-partycards}" \
    --static "/stickers=$PWD/resources/packaged/Stickers" &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
  export GAME_ROOM_URL="ws://127.0.0.1:${GAME_ROOM_PORT:-7350}"
  export GAME_STICKERS_URL="${GAME_STICKERS_URL:-http://127.0.0.1:${GAME_ROOM_PORT:-7350}/stickers/}"
fi
build/bin/partycards "$@"
