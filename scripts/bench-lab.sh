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
    -DROOT_TRUST_ANCHOR="26851 13 2 6fbc4643a0faa28ce80ca88cc35a43290865d808a4d8a475514b532e2df5f336" >/dev/null
cmake --build "$build" --target orvena-bench-run -j"$(nproc)" >/dev/null
exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- "$build/tests/lab/orvena-bench-run" "$@"
