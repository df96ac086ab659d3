#!/usr/bin/env bash
# The check service under load (run on purpose, never in the test pass):
# two orvena-checkd instances behind nginx, 200 clients at once, inside the
# lab world (bench/checkd-load.py says what it checks).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-checkd-bench}
"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVENA_TESTS=ON >/dev/null
cmake --build "$build" --target orvena-checkd orvena-lab -j"$(nproc)"
exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- \
    "$build/tests/lab/orvena-lab" --fresh -- \
    python3 "$top/bench/checkd-load.py" --checkd "$build/checkd/orvena-checkd" "$@"
