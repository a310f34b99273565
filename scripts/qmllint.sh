#!/usr/bin/env bash
# Lints every QML file of the game against the type information of the
# module "Game" (build/qml/Game, made by the build) and Qt's own modules.
# Fails on any warning: qmllint.sh [BUILD_DIR]. Also fails on a binding
# `name: name` inside a component or delegate (scripts/same_name_bindings.py).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
qmllint="${QMLLINT:-/usr/lib/qt6/bin/qmllint}"
qtqml="$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)"
if [ ! -f "$build/qml/Game/gamecore.qmltypes" ]; then
  echo "no type information in $build/qml/Game: build first" >&2
  exit 2
fi
mapfile -t files < <(find qml -name '*.qml' | sort)
if ! python3 scripts/same_name_bindings.py "${files[@]}"; then
  echo "qmllint: a property bound to a name it shares; name its source unambiguously" >&2
  exit 1
fi
out="$("$qmllint" --bare -I "$qtqml" -I "$build/qml" "${files[@]}" 2>&1)" || true
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "qmllint: $(grep -c '^Warning' <<<"$out") warning(s)" >&2
  exit 1
fi
echo "qmllint: ${#files[@]} files, no warnings"
