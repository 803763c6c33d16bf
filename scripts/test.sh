#!/usr/bin/env bash
# Sets up what is missing, builds the normal and the sanitizer trees, runs the whole test
# suite in both through ctest, and checks that the benchmarks run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$top/scripts/install-deps.sh"

"$top/scripts/build.sh" release
(cd "$top/build/release" && ctest --output-on-failure -j "$jobs" --timeout 600)

"$top/scripts/build.sh" asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$top/build/asan" && ctest --output-on-failure -j "$jobs" --timeout 900)

# The benchmarks must run; their figures are read by people, not judged here.
for b in "$top"/build/release/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b") (smoke run)"
  "$b" --benchmark_min_time=0.01 >/dev/null
done
echo "all tests passed"
