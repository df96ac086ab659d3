#!/usr/bin/env bash
# CI, second pass: (1) the project built with AddressSanitizer and
# UndefinedBehaviorSanitizer, every non-GUI test run once with leak detection
# on; (2) the DNS datagram decoder fuzzed for a bounded time from its seed
# corpus. Any sanitizer report, test failure or fuzzer finding fails the run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_SANITIZE_BUILD_DIR:-$top/build-sanitize}
fuzz_seconds=${ORVENA_FUZZ_SECONDS:-60}
jobs=$(nproc)
lab="$top/tests/lab/lab-run"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=1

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

# (2) The decoder under libFuzzer (built by clang++-14 in its own CMake run).
cmake --build "$build" --target fuzz_dnsdecoder -j"$jobs"
fuzzer="$build/fuzz/decoder/fuzz_dnsdecoder"
findings="$build/fuzz-findings"
mkdir -p "$probe/corpus" "$findings"
# New inputs go to the scratch folder; the seeds in the tree stay as they are.
# 8 KiB covers every compression pointer's reach that matters and keeps the
# run fast on two cores. The dictionary holds the type codes and DS/DNSKEY
# fields that random bytes would seldom hit.
if ! "$lab" -- "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=8192 -timeout=10 \
        -dict="$top/fuzz/decoder/dns.dict" \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$probe/corpus" "$top/fuzz/corpus"; then
    echo "ci-sanitize: the fuzzer found an input that breaks the decoder:" >&2
    ls -l "$findings" >&2
    echo "Add it as a row of tst_dnscodec's tables and fix the decoder." >&2
    exit 1
fi
