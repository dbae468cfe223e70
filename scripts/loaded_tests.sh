#!/usr/bin/env bash
# Runs every test on a busy machine: beside processor load of a number of times the processors
# (three unless told) and a steady disk writer, as when a developer builds while the suite runs.
# Builds like test.sh first; the load stops when the tests end, also on a failure or Ctrl+C.
#   scripts/loaded_tests.sh [--load N] [--turns S] [--timed] [ctest option...]   e.g. --load 5 -R TBookSession
# --load N loads N times the processors (a whole number from 1). --turns S makes the load come
# and go: S seconds of it, then S seconds of none, in turns, as other builds and servers that
# start and end beside the tests make it; a test that reads a yardstick in one moment and judges
# its work by it in another meets two different machines here. --timed runs only the tests
# whose outcome may depend on wall time (ctest label "timed"), for a quick run. ZEZER_JOBS sets
# the parallel compiles (default: the number of processors); ZEZER_TEST_JOBS the tests run at a
# time (default: the number of processors, as test.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

factor=3
turns=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --load)
      if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
        echo "loaded_tests.sh: --load takes a whole number of times the processors, such as 5" >&2
        exit 2
      fi
      factor=$2
      shift 2 ;;
    --turns)
      if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
        echo "loaded_tests.sh: --turns takes a whole number of seconds of load and of rest, such as 5" >&2
        exit 2
      fi
      turns=$2
      shift 2 ;;
    --timed)
      only=(-L timed)
      shift ;;
    *) break ;;
  esac
done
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
# Run in the background only: stress-ng takes the place of the background's shell, so that its
# process is the one that $! names and a TERM stops.
load_for() {
  exec stress-ng --cpu "$((factor * $(nproc)))" --hdd 1 --temp-path "$scratch" --timeout "$1" --quiet
}
# The load in turns: each turn's stress-ng ends by its own time-out, and the turns end with this
# script, however it ends, within a turn.
come_and_go() {
  local script=$1 turn=""
  trap '[ -n "$turn" ] && kill -TERM "$turn" 2>/dev/null; wait; exit 0' TERM
  while kill -0 "$script" 2>/dev/null; do
    load_for "${turns}s" &
    turn=$!
    wait "$turn" || true
    sleep "$turns" &
    turn=$!
    wait "$turn" || true
    turn=""
  done
}
if [ "$turns" -gt 0 ]; then
  come_and_go $$ &
else
  load_for 3h &
fi
load=$!
sleep 2
kill -0 "$load" # the load runs

cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
ctest "${only[@]}" --output-on-failure --parallel "${ZEZER_TEST_JOBS:-$(nproc)}" "$@"
