#!/usr/bin/env bash
# CI, second pass: (1) the project built with AddressSanitizer and
# UndefinedBehaviorSanitizer, every non-GUI test run once with leak detection
# on; (2) every reader of outside data fuzzed from its seed corpus for a
# share of a bounded time (ORVENA_FUZZ_SECONDS, a minute): half for the DNS
# datagram decoder, the rest split among the WHOIS answer's RPSL reader,
# typed input, the hosts file and resolv.conf readers, the redirect's
# target, the report bundle, the check service's request, and the registry's
# WHOIS answer and RDAP readers. Any sanitizer report, test failure or fuzzer
# finding fails the run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_SANITIZE_BUILD_DIR:-$top/build-sanitize}
fuzz_seconds=${ORVENA_FUZZ_SECONDS:-60}
jobs=$(nproc)
lab="$top/tests/lab/lab-run"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=1:print_suppressions=0:suppressions=$top/scripts/lsan.supp

# LeakSanitizer stops the process's threads with ptrace; make sure that works
# inside the lab's namespaces, or "no leaks" would mean "never looked".
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstdlib>\nvoid *volatile kept;\nint main() { kept = std::malloc(64); kept = nullptr; return 0; }\n' > "$probe/leak.cpp"
"${CXX:-c++}" -fsanitize=address -g "$probe/leak.cpp" -o "$probe/leak"
if "$lab" -- "$probe/leak" 2> "$probe/leak.txt" || ! grep -q "LeakSanitizer: detected memory leaks" "$probe/leak.txt"; then
    echo "ci-sanitize: LeakSanitizer does not work inside the lab; refusing to report a leak-free run" >&2
    cat "$probe/leak.txt" >&2
    exit 1
fi

# (1) Sanitized build and the non-GUI tests (each one inside the lab, as always).
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVENA_SANITIZE=ON -DORVENA_FUZZ=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" -LE gui -j"$jobs" --output-on-failure

# (2) The readers under libFuzzer (built by clang++-14 in their own CMake runs).
cmake --build "$build" --target fuzz_dnsdecoder fuzz_readers -j"$jobs"
findings="$build/fuzz-findings"
mkdir -p "$findings"
readers=(rpsl domaininput hostsfile resolvconf redirect reportbundle checkrequest registrywhois rdap)
decoder_seconds=$(( (fuzz_seconds + 1) / 2 ))
reader_seconds=$(( (fuzz_seconds - decoder_seconds) / ${#readers[@]} ))
[ "$reader_seconds" -ge 1 ] || reader_seconds=1

# fuzz NAME PROGRAM SECONDS ROW-HINT SEEDS...: new inputs go to a scratch
# folder; the seeds in the tree stay as they are.
fuzz() {
    local name=$1 program=$2 seconds=$3 hint=$4
    shift 4
    mkdir -p "$probe/$name"
    if ! "$lab" -- "$program" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
            "$probe/$name" "$@"; then
        echo "ci-sanitize: the fuzzer found an input that breaks the $name reader:" >&2
        ls -l "$findings" >&2
        echo "$hint" >&2
        exit 1
    fi
}

# 8 KiB covers every compression pointer's reach that matters and keeps the
# run fast on two cores. The dictionary holds the type codes and DS/DNSKEY
# fields that random bytes would seldom hit.
fuzz decoder "$build/fuzz/decoder/fuzz_dnsdecoder" "$decoder_seconds" \
    "Add it as a row of tst_dnscodec's tables and fix the decoder." \
    -dict="$top/fuzz/decoder/dns.dict" "$top/fuzz/corpus"
for reader in "${readers[@]}"; do
    fuzz "$reader" "$build/fuzz/readers/fuzz_$reader" "$reader_seconds" \
        "Add it as a row of the reader's test table and fix the reader." "$top/fuzz/$reader"
done
