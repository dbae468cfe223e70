#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts zezer with the given arguments.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"
zezer_install
zezer_build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "zezer needs a graphical display: DISPLAY (or WAYLAND_DISPLAY) is not set." >&2
  exit 1
fi
exec "$ROOT/build/workspace/zezer" "$@"
