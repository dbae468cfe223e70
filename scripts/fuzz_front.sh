#!/usr/bin/env bash
# Sends mutated HTTP/2 frames and TLS records, made from recorded sessions of the program's own
# calls, to zezer-bookd built with AddressSanitizer and UndefinedBehaviorSanitizer, for the
# given seconds (default 600), and exits with the tool's status: 0 when the servers stayed well,
# 1 with the inputs and the servers' output in build-asan/front_fuzz/ when not. Every change of
# the server's front (Bookd.Front, Bookd.Http2, Bookd.GrpcWire, Bookd.Calls) is run through it
# once before it is merged.
#   scripts/fuzz_front.sh [seconds]
# ZEZER_JOBS sets the parallel compiles (default: the number of processors); FUZZ_SEED the seed
# (default: from the clock, printed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

seconds="${1:-600}"
jobs="${ZEZER_JOBS:-$(nproc)}"
seed="${FUZZ_SEED:-$(date +%s)}"
dir="$ROOT/build-asan"

# The build of scripts/sanitize.sh asan, of the server and the tool alone.
zezer_install
ZEZER_BUILD_DIR="$dir" ZEZER_JOBS="$jobs" zezer_build -DZEZER_BENCH=OFF -DZEZER_ASSERTS=ON -DZEZER_SANITIZE=ON \
  zezer-bookd front_fuzz

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
findings="$dir/front_fuzz/$(date +%Y%m%d-%H%M%S)"
echo "seed $seed; findings in $findings"
status=0
"$dir/bookserver/tests/front_fuzz" "$dir/bookserver/zezer-bookd" "$seconds" "$seed" "$findings" || status=$?
exit $status
