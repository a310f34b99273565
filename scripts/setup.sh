#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet when
# everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-tools-dev-tools
  qt6-qpa-plugins libqt6svg6 libqt6opengl6-dev libgl-dev libglx-mesa0 libegl-mesa0
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtmultimedia qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtquick-particles qml6-module-qtwebsockets
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  libboost-dev libboost-system-dev libboost-program-options-dev libssl-dev
  libcsv-dev libsqlite3-dev nlohmann-json3-dev dbus-daemon libhiredis-dev redis-server
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  fonts-comfortaa fonts-inter fonts-noto-color-emoji desktop-file-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  openssl ca-certificates python3 python3-pil hyperfine ffmpeg
  xvfb xauth
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js for the watch page's browser tests (Debian's, when none is there).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
# The browser tests' packages, pinned by the lockfile (no browser download:
# they drive Debian's chromium).
web_tests="$(cd "$(dirname "$0")/.." && pwd)/web/test"
if [ -f "$web_tests/package-lock.json" ] && [ ! -d "$web_tests/node_modules/playwright-core" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund --silent)
fi
