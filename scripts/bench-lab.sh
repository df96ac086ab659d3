#!/usr/bin/env bash
# Timing benchmark, run on purpose (not part of the test pass): one healthy
# diagnosis (good.test) in the isolated lab, the time from start to verdict,
# and what it cost the lab's servers (DNS datagrams, WHOIS connections, HTTP
# requests), beside the same checks done by hand with dig +trace, whois and
# curl in the same lab.
#
#   scripts/bench-lab.sh [--runs N] [--verbose] [DOMAIN]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-lab}

"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOT_SERVERS="127.0.1.1;127.0.1.2" \
    -DROOT_TRUST_ANCHOR="5098 15 2 257d81b5b12565ed5041e549483162c8dce7bf3d9882517f291340ab29a88097" >/dev/null
cmake --build "$build" --target orvena-bench-run -j"$(nproc)" >/dev/null
exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- "$build/tests/lab/orvena-bench-run" "$@"
