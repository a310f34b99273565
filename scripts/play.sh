#!/usr/bin/env bash
# Installs what is missing, builds, starts a local room server, the local
# AI stand-in server and the game.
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
# AI categories: the local stand-in server unless a real one is configured
# (GAME_AI_URL or GAME_AI_SETTINGS set) or GAME_AI_FAKE=0; see docs/ai.md.
ai_pid=""
if [ -z "${GAME_AI_URL:-}" ] && [ -z "${GAME_AI_SETTINGS:-}" ] && [ "${GAME_AI_FAKE:-1}" != 0 ] && [ -x build/bin/fakeai ]; then
  build/bin/fakeai --port "${GAME_AI_FAKE_PORT:-8765}" &
  ai_pid=$!
  export GAME_AI_URL="http://127.0.0.1:${GAME_AI_FAKE_PORT:-8765}/v1"
fi
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; [ -n "$ai_pid" ] && kill "$ai_pid" 2>/dev/null; true' EXIT
build/bin/partycards "$@"
