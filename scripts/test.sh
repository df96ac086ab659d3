#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (each one
# inside the isolated lab).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-tests}
"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
