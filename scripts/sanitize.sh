#!/usr/bin/env bash
# Builds the test executables with sanitizers and assertions on in a folder of their own and runs
# them through ctest, folder by folder, with the project's suppression files; prints each
# folder's time.
#   scripts/sanitize.sh asan|tsan [folder...]
# asan: AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, in build-asan/;
# tsan: ThreadSanitizer, in build-tsan/. Without folders, every folder's tests run.
# ZEZER_JOBS sets the parallel compiles and tests (default: the number of processors).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

kind="${1:-}"
case "$kind" in
  asan) option=-DZEZER_SANITIZE=ON ;;
  tsan) option=-DZEZER_TSAN=ON ;;
  *)
    echo "usage: scripts/sanitize.sh asan|tsan [folder...]" >&2
    exit 2
    ;;
esac
shift
folders=("$@")
[ ${#folders[@]} -eq 0 ] &&
  folders=(core accountbook elements product Core.UI views basedata vouchers reports workspace chinamap bookserver)
jobs="${ZEZER_JOBS:-$(nproc)}"
dir="$ROOT/build-$kind"

zezer_install

targets=()
for folder in "${folders[@]}"; do
  name="$folder"
  [ "$folder" = Core.UI ] && name=coreui
  targets+=("${name}_tests")
done
start=$SECONDS
ZEZER_BUILD_DIR="$dir" ZEZER_JOBS="$jobs" zezer_build -DZEZER_BENCH=OFF -DZEZER_ASSERTS=ON "$option" "${targets[@]}"
echo "build: $((SECONDS - start)) s"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Qt starts a child program with a clone that shares the parent's memory until the program
# runs, so ThreadSanitizer takes the parent for a forked threaded program and would stop its
# next thread; die_after_fork=0 lets the parent go on.
export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan.supp:second_deadlock_stack=1:die_after_fork=0"
asan_options="${ASAN_OPTIONS:-}"
failed=0
for folder in "${folders[@]}"; do
  start=$SECONDS
  # Qt WebEngine frees its own objects through a base of another size; the views' web pages
  # run it, so there the check of new against delete sizes is off.
  ASAN_OPTIONS="$asan_options"
  [ "$folder" = views ] && ASAN_OPTIONS="$asan_options${asan_options:+:}new_delete_type_mismatch=0"
  export ASAN_OPTIONS
  ctest --test-dir "$dir/$folder/tests" --output-on-failure --parallel "$jobs" --timeout 600 || failed=1
  echo "$folder: $((SECONDS - start)) s"
done
exit $failed
