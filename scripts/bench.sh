#!/usr/bin/env bash
# Builds one benchmark of bench/ in build-bench/, without assertions (the assertions build of
# ./test.sh also checks every statement of a local book against the hosted book's rules, which
# costs a 20-line posting about 8 % more), and runs it with the arguments that follow its name.
#   scripts/bench.sh posting_bench [--benchmark_filter=...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -f "$ROOT/bench/$1.cpp" ]; then
  echo "usage: scripts/bench.sh <benchmark> [arguments]; the benchmarks: $(cd "$ROOT/bench" && ls ./*_bench.cpp | sed 's|^\./||; s|\.cpp$||' | tr '\n' ' ')" >&2
  exit 2
fi
source "$ROOT/scripts/setup.sh"
zezer_install
ZEZER_BUILD_DIR="$ROOT/build-bench" zezer_build -DZEZER_ASSERTS=OFF "$1"
bench="$1"
shift
cd "$ROOT/build-bench/bench"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" FONTCONFIG_FILE="$ROOT/scripts/fonts.conf" exec "./$bench" "$@"
