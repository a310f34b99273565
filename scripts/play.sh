#!/usr/bin/env bash
# Installs what is missing, builds, starts a local room server and the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
server_pid=""
if [ -x build/bin/roomserver ]; then
  # GAME_ROOM_LISTEN=0.0.0.0 lets the phones and browsers of a home network in.
  build/bin/roomserver --listen "${GAME_ROOM_LISTEN:-127.0.0.1}" --port "${GAME_ROOM_PORT:-7350}" \
    --app "${GAME_ROOM_APP:-partycards}" --static "/watch=$PWD/build/web/watch" &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
  export GAME_ROOM_URL="ws://127.0.0.1:${GAME_ROOM_PORT:-7350}"
  echo "Watch page: http://127.0.0.1:${GAME_ROOM_PORT:-7350}/watch/"
fi
build/bin/partycards "$@"
