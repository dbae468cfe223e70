#!/usr/bin/env bash
# Runs every test on a busy machine: beside processor load of three times the processors and a
# steady disk writer, as when a developer builds while the suite runs. Builds like test.sh first;
# the load stops when the tests end, also on a failure or Ctrl+C.
#   scripts/loaded_tests.sh [--timed] [ctest option...]      e.g. -R TBookSession
# --timed runs only the tests whose outcome may depend on wall time (ctest label "timed"), for a
# quick run. ZEZER_JOBS sets the parallel compiles (default: the number of processors);
# ZEZER_TEST_JOBS the tests run at a time (default: the number of processors, as test.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"
zezer_install "${ZEZER_PACKAGES[@]}" "${ZEZER_TEST_PACKAGES[@]}"
zezer_build -DZEZER_ASSERTS=ON

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zezer-load-XXXXXX")"
load=""
stop_load() {
  if [ -n "$load" ]; then
    kill -TERM "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
    load=""
  fi
  rm -rf "$scratch"
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The time-out ends the load too should this script be killed outright.
stress-ng --cpu "$((3 * $(nproc)))" --hdd 1 --temp-path "$scratch" --timeout 3h --quiet &
load=$!
sleep 2
kill -0 "$load" # the load runs

cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
only=()
if [ "${1:-}" = "--timed" ]; then
  only=(-L timed)
  shift
fi
ctest "${only[@]}" --output-on-failure --parallel "${ZEZER_TEST_JOBS:-$(nproc)}" "$@"
