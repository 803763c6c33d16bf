#!/usr/bin/env bash
# Builds the Debian package: build/package/vellor_VERSION_ARCH.deb (no tests, no benchmarks).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVELLOR_TESTS=OFF -DVELLOR_BENCH=OFF >/dev/null
ninja -C "$top/build/package" -j "$jobs"
(cd "$top/build/package" && cpack -G DEB -B "$top/build/package" >/dev/null)
ls "$top"/build/package/*.deb
