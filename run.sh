#!/usr/bin/env bash
# Installs what the program needs, builds zezer (with its .xls reader zezer-xlsread beside it) and
# zezer-bookd in build-run/ and starts zezer
# with the given arguments. No test tool is installed and no test is built.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"
zezer_install "${ZEZER_PACKAGES[@]}"
ZEZER_BUILD_DIR="$ROOT/build-run" zezer_build -DZEZER_TESTS=OFF -DZEZER_BENCH=OFF zezer zezer-xlsread zezer-bookd
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "zezer needs a graphical display: DISPLAY (or WAYLAND_DISPLAY) is not set." >&2
  exit 1
fi
exec "$ROOT/build-run/workspace/zezer" "$@"
