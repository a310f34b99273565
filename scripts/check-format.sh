#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (the root
# .clang-format) would make of it. With --fix it formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/clang-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/clang-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "Run scripts/check-format.sh --fix" >&2
  rm -f /tmp/clang-format.$$
  exit 1
fi
rm -f /tmp/clang-format.$$
