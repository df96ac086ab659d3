#!/usr/bin/env bash
# Memory benchmark, run on purpose (not part of the test pass): orvena-check
# against web sites whose answer never ends (a chunked body without end,
# tests/lab/endlessbody.py), inside the isolated lab with the whole lab world
# (orvena-lab). The checks read at most 64 KiB of any body, so the program's
# peak resident set (VmHWM, from /usr/bin/time -v) must stay small: under
# 100 MB for one such site, and for 16 of them checked at once (--jobs 16).
# A healthy domain (good.test) is measured beside them for comparison.
#
#   scripts/bench-endless-body.sh [--runs N]
#
# Exit status 0 when every run stayed under the bound, 1 otherwise.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_BUILD_DIR:-$top/build-lab}
# The bound on the peak resident set of one orvena-check, in kB.
limit_kb=$((100 * 1024))
sites=16

if [ "${1:-}" != --inside ]; then
    "$top/scripts/setup-deps.sh"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOT_SERVERS="127.0.1.1;127.0.1.2" >/dev/null
    cmake --build "$build" --target orvena-check orvena-lab -j4 >/dev/null
    exec "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- \
        "$build/tests/lab/orvena-lab" --fresh -- bash "$top/scripts/bench-endless-body.sh" --inside "$@"
fi
shift

runs=3
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: bench-endless-body.sh [--runs N]" >&2; exit 2 ;;
    esac
done
[ "${ORVENA_LAB:-}" = 1 ] || { echo "bench-endless-body.sh: only inside tests/lab/lab-run" >&2; exit 97; }

addresses=() domains=()
for i in $(seq 1 $sites); do
    addresses+=("127.0.81.$((9 + i))")
    domains+=("endless$i.test")
done
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
python3 "$top/tests/lab/endlessbody.py" "${addresses[@]}" > "$work/server.out" &
server=$!
for _ in $(seq 100); do
    grep -q listening "$work/server.out" 2>/dev/null && break
    sleep 0.05
done
grep -q listening "$work/server.out" || { echo "the endless servers did not start" >&2; exit 1; }

failed=0
# measure LABEL JOBS DOMAIN...: one orvena-check per run; prints the peak
# resident set and wall time of each.
measure() {
    local label=$1 jobs=$2
    shift 2
    for run in $(seq "$runs"); do
        local status=0
        /usr/bin/time -v -o "$work/time" "$build/cli/orvena-check" --quiet --jobs "$jobs" "$@" \
            > "$work/stdout" 2> "$work/stderr" || status=$?
        local kb wall
        kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
        local verdict=ok
        if [ "$kb" -ge "$limit_kb" ]; then verdict="OVER $((limit_kb / 1024)) MB"; failed=1; fi
        # 0 and 1 (warnings: the endless sites have no https) are verdicts;
        # anything else is a run that did not diagnose.
        if [ "$status" -gt 1 ]; then verdict="exit $status"; failed=1; fi
        printf '| %s | %s | %d | %d kB (%s MB) | %s | %s |\n' "$label" "$jobs" "$run" "$kb" \
            "$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')" "$wall" "$verdict"
    done
}

echo "| sites | --jobs | run | peak RSS (VmHWM) | wall | verdict |"
echo "|---|---|---|---|---|---|"
measure "good.test" 4 good.test
measure "endless1.test" 4 endless1.test
measure "endless1..16.test" 16 "${domains[@]}"
head -n 20 "$work/stdout" | grep -m1 -A3 '^endless1.test' >&2 || true

kill -TERM "$server"
wait "$server" || true
total=0
while read -r address bytes connections; do
    [ "$address" = listening ] && continue
    total=$((total + bytes))
done < "$work/server.out"
echo
echo "body bytes the endless servers sent in all: $total ($(grep -vc listening "$work/server.out") addresses)"
exit $failed
