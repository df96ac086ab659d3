#!/usr/bin/env bash
# Batch benchmark, run on purpose (not part of the test pass): orvena-check
# over 1000 lab domains (10 zones, sites in 3 of the hosting's ranges) in the
# latency lab, 30 ms one-way, with --jobs 64: one domain per process (64 at
# once), then one batch per --rate given (default: the program's default,
# 50). Prints a Markdown table of the wall time, domains per second, and the
# DNS, WHOIS and HTTP exchanges the lab's servers saw (bench/README.md).
#
#   scripts/bench-batch.sh [--domains N] [--zones N] [--delay MS] [--jobs N] [--rate N]...
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-lab}

"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOT_SERVERS="127.0.1.1;127.0.1.2" \
    -DROOT_TRUST_ANCHOR="5098 15 2 257d81b5b12565ed5041e549483162c8dce7bf3d9882517f291340ab29a88097" >/dev/null
cmake --build "$build" --target orvena-batch-bench -j4 >/dev/null
exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- "$build/tests/lab/orvena-batch-bench" "$@"
