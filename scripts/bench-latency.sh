#!/usr/bin/env bash
# Latency benchmark, run on purpose (not part of the test pass): every lab
# server behind the delaying proxy (tests/lab/delayproxy.py), at 0, 15 and
# 30 ms one-way. For good.test, mixed-ns.test and noweb.test: the time to
# verdict, the DNS, WHOIS, HTTP and HTTPS exchanges, the longest chain of exchanges
# that ran one after another, and the ratio to the critical path computed
# from the lab's zones; every DNS query of the last run with the check it
# serves (repeats, walks restarting at the root and reverse lookups flagged);
# and the same checks by hand (dig +trace, whois, curl) behind the same proxy.
#
#   scripts/bench-latency.sh [--delays 0,15,30] [--runs N] [--verbose] [DOMAIN...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-lab}

"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOT_SERVERS="127.0.1.1;127.0.1.2" \
    -DROOT_TRUST_ANCHOR="5098 15 2 257d81b5b12565ed5041e549483162c8dce7bf3d9882517f291340ab29a88097" >/dev/null
cmake --build "$build" --target orvena-latency-run -j"$(nproc)" >/dev/null
exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- "$build/tests/lab/orvena-latency-run" "$@"
