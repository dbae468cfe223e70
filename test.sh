#!/usr/bin/env bash
# Checks that UNITS.md matches the sources, installs what the program and its tests need,
# builds everything in build/ with assertions on and runs every test through ctest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/make_units.sh" --check
source "$ROOT/scripts/setup.sh"
zezer_install "${ZEZER_PACKAGES[@]}" "${ZEZER_TEST_PACKAGES[@]}"
zezer_build -DZEZER_ASSERTS=ON
cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
