#!/usr/bin/env bash
# Installs what is missing, builds, starts a local room server, the local
# AI stand-in server and the game.
set -euo pipefail
cd "$(dirname "$0")/.."
# --local-chat[=FILE] also starts the local chat server replaying FILE (chat
# lines "login: text"; default the NHIE sample) into any channel the game
# joins, and points the game's chat at it. Other arguments go to the game.
local_chat=""
args=()
for a in "$@"; do
  case "$a" in
    --local-chat) local_chat=tools/fakechat/nhie_votes.txt ;;
    --local-chat=*) local_chat="${a#--local-chat=}" ;;
    *) args+=("$a") ;;
  esac
done
./scripts/setup.sh
./scripts/build.sh
server_pid=""
chat_pid=""
ai_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$chat_pid" ] && kill "$chat_pid" 2>/dev/null || true
  [ -n "$ai_pid" ] && kill "$ai_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -n "$local_chat" ]; then
  build/bin/fakechat --port "${GAME_CHAT_PORT:-6667}" --replay "$local_chat" --rate "${GAME_CHAT_RATE:-3}" --loop &
  chat_pid=$!
  export GAME_CHAT_HOST=127.0.0.1 GAME_CHAT_PORT="${GAME_CHAT_PORT:-6667}" GAME_CHAT_TLS=0
  echo "Local chat: $local_chat at ${GAME_CHAT_RATE:-3} lines/s on 127.0.0.1:${GAME_CHAT_PORT:-6667}"
fi
if [ -x build/bin/roomserver ]; then
  # The services (analytics, remote config, push) keep their data in
  # build/play/: the database, the remote values to edit, and a random
  # operator credential made on first use.
  mkdir -p build/play
  [ -f build/play/remote-config.json ] || cp server/services/remote-config.example.json build/play/remote-config.json
  if [ ! -f build/play/operator.key ]; then
    (umask 077 && openssl rand -hex 24 > build/play/operator.key)
  fi
  # It also serves the watch page and the sticker files, which the game
  # fetches through its cache.
  # GAME_ROOM_LISTEN=0.0.0.0 lets the phones and browsers of a home network in:
  # over wss:// with a certificate and its key in GAME_ROOM_TLS_CERT and
  # GAME_ROOM_TLS_KEY, or else over plain ws:// (--allow-plain, said out loud:
  # the server refuses plain ws:// off loopback unless told).
  listen="${GAME_ROOM_LISTEN:-127.0.0.1}"
  transport=()
  ws=ws http=http
  if [ -n "${GAME_ROOM_TLS_CERT:-}" ]; then
    transport=(--tls-cert "$GAME_ROOM_TLS_CERT" --tls-key "${GAME_ROOM_TLS_KEY:?GAME_ROOM_TLS_KEY goes with GAME_ROOM_TLS_CERT}")
    ws=wss http=https
  else
    case "$listen" in
      127.*|::1|localhost) ;;
      *)
        transport=(--allow-plain)
        echo "Room server: plain ws:// and http:// on $listen, readable by anyone on this network;" \
          "for a trusted home network only (GAME_ROOM_TLS_CERT and GAME_ROOM_TLS_KEY give wss://)" >&2
        ;;
    esac
  fi
  build/bin/roomserver --listen "$listen" --port "${GAME_ROOM_PORT:-7350}" \
    --app "${GAME_ROOM_APP:-partycards}" --static "/watch=$PWD/build/web/watch" \
    --static "/stickers=$PWD/resources/packaged/Stickers" \
    --services-db build/play/services.db --remote-config build/play/remote-config.json \
    --operator-key-file build/play/operator.key "${transport[@]}" &
  server_pid=$!
  export GAME_ROOM_URL="$ws://127.0.0.1:${GAME_ROOM_PORT:-7350}"
  export GAME_STICKERS_URL="${GAME_STICKERS_URL:-$http://127.0.0.1:${GAME_ROOM_PORT:-7350}/stickers/}"
  export GAME_SERVICES_URL="$http://127.0.0.1:${GAME_ROOM_PORT:-7350}"
  echo "Watch page: $http://127.0.0.1:${GAME_ROOM_PORT:-7350}/watch/"
  echo "Analytics report: build/bin/roomserver report --services-db build/play/services.db --since 7d"
  echo "Push message: build/bin/roomserver push --services-db build/play/services.db --title TEXT --body TEXT"
fi
# AI categories: the local stand-in server unless a real one is configured
# (GAME_AI_URL or GAME_AI_SETTINGS set) or GAME_AI_FAKE=0; see docs/ai.md.
if [ -z "${GAME_AI_URL:-}" ] && [ -z "${GAME_AI_SETTINGS:-}" ] && [ "${GAME_AI_FAKE:-1}" != 0 ] && [ -x build/bin/fakeai ]; then
  build/bin/fakeai --port "${GAME_AI_FAKE_PORT:-8765}" &
  ai_pid=$!
  export GAME_AI_URL="http://127.0.0.1:${GAME_AI_FAKE_PORT:-8765}/v1"
fi
build/bin/partycards "${args[@]}"
