#!/usr/bin/env bash
# Sets up what is missing, builds, and runs Vellor on its shipped resources.
# Arguments are passed to the program (see: scripts/run.sh --help).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
exec "$top/build/release/vellor" --resources "$top/resources" "$@"
