#!/usr/bin/env bash
# Installs what is missing, builds in build/ with assertions on and runs every test through ctest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"
zezer_install
zezer_build -DZEZER_ASSERTS=ON
cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
