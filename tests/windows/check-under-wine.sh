#!/usr/bin/env bash
# orvena-check.exe as a Windows user meets it, under Wine inside the lab
# world (orvena-lab): --version; a whole check of several domains on a pipe,
# which must end by itself within a bound and write UTF-8; the same on a
# console (a pseudo-terminal, where Wine gives the program a real console),
# where the Russian lines must read right.
#   check-under-wine.sh ORVENA-CHECK-LAB.EXE VERSION
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/windows/wine-env.sh"
program=$1
version=$2
[ "${ORVENA_LAB:-}" = 1 ] || { echo "check-under-wine: run it inside the lab" >&2; exit 97; }
orvena_wine_prefix
export WINEPATH

# A whole check ends within this: the lab's runs take a few seconds each;
# before the runtime fix the program never exited at all.
bound_s=90
out=$(mktemp -d)
trap 'rm -rf "$out"; wineserver -k 2>/dev/null || true' EXIT
failed=0
fail() { echo "check-under-wine: FAIL: $*" >&2; failed=1; }

# Runs the program with a bound; its exit status in $status ("timeout" if it had to be ended).
bounded() {
    set +e
    timeout --kill-after=5 "$bound_s" "$@"
    status=$?
    set -e
    if [ "$status" -ge 124 ] && [ "$status" -le 137 ]; then
        status=timeout
        wineserver -k 2>/dev/null || true
    fi
}

bounded wine "$program" --version >"$out/version" 2>&1
[ "$status" = 0 ] || fail "--version exited with $status"
tr -d '\r' <"$out/version" | grep -qxF "orvena-check $version" || fail "--version printed: $(cat "$out/version")"

# A pipe: UTF-8, and the process ends once the check is done.
start=$SECONDS
bounded wine "$program" --quiet good.test noaddr.test >"$out/pipe" 2>"$out/pipe.err"
echo "check-under-wine: two domains on a pipe: exit $status after $((SECONDS - start)) s"
[ "$status" != timeout ] || fail "the program did not exit within ${bound_s} s of its start"
[ "$status" = 2 ] || fail "exit status $status, expected 2 (noaddr.test has an error finding)"
iconv -f UTF-8 -t UTF-8 "$out/pipe" >/dev/null 2>&1 || fail "stdout on a pipe is not UTF-8"
grep -qF 'good.test: Проблем не выявлено!' "$out/pipe" || fail "no verdict of good.test on the pipe: $(head -c 300 "$out/pipe")"
grep -qF 'noaddr.test: Обнаружены проблемы.' "$out/pipe" || fail "no verdict of noaddr.test on the pipe"

# A console: script(1) gives Wine a terminal, so the program's standard
# handles are a console; Wine's console shows it in the terminal's UTF-8.
start=$SECONDS
bounded env LANG=C.UTF-8 LC_ALL=C.UTF-8 script -qec "wine '$program' --quiet good.test" /dev/null </dev/null >"$out/console"
echo "check-under-wine: good.test on a console: exit $status after $((SECONDS - start)) s"
[ "$status" != timeout ] || fail "the program did not exit within ${bound_s} s on a console"
grep -qF 'good.test: Проблем не выявлено!' "$out/console" \
    || fail "the console shows: $(head -c 300 "$out/console" | od -c | head -5)"

[ "$failed" = 0 ] && echo "check-under-wine: passed"
exit "$failed"
