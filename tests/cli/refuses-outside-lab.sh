#!/usr/bin/env bash
# A lab build started outside the lab refuses before it makes any socket.
#   refuses-outside-lab.sh PROGRAM LAB_RUN
# The one test that runs a program of the project outside the lab, on
# purpose: the program is started under strace with every network system
# call made to fail (EPERM), so even a broken guard sends nothing, and the
# trace must show that no network call was even tried.
set -euo pipefail
program=$1
lab=$2
expected_line="This is a lab build; run it through tests/lab/lab-run"
expected_status=69

fail() { echo "refuses-outside-lab: FAIL: $*" >&2; exit 1; }

command -v strace >/dev/null || fail "strace is needed (scripts/setup-deps.sh installs it)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# strace with network calls traced and refused; fills $work/{out,err,trace,status}.
traced() {
    set +e
    strace -f -qq -o "$work/trace" -e signal=none -e trace=%network -e inject=%network:error=EPERM "$@" \
        > "$work/out" 2> "$work/err"
    echo $? > "$work/status"
    set -e
}

# strace must see a network call where there is one, or an empty trace
# would prove nothing.
traced python3 -c 'import socket
try:
    socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
except OSError:
    pass'
grep -q '^[0-9]* *socket(' "$work/trace" || grep -q '^socket(' "$work/trace" \
    || fail "strace does not show a probe's socket() call; cannot check the guard here: $(cat "$work/trace" "$work/err")"

# Expects the refusal of the last traced run: its status, its one line, no
# output and no network call.
expect_refusal() {
    local what=$1
    [ "$(cat "$work/status")" = "$expected_status" ] \
        || fail "$what: exit status $(cat "$work/status"), expected $expected_status; stderr: $(cat "$work/err")"
    [ "$(cat "$work/err")" = "$expected_line" ] || fail "$what: stderr is '$(cat "$work/err")'"
    [ ! -s "$work/out" ] || fail "$what: wrote to stdout: $(cat "$work/out")"
    if [ -s "$work/trace" ]; then
        fail "$what: network system calls before the refusal: $(cat "$work/trace")"
    fi
    echo "refuses-outside-lab: $what: refused with $expected_status, no network call"
}

for option in --version --help example.ru; do
    traced env -u ORVENA_LAB "$program" "$option"
    expect_refusal "outside the lab, $option"
done

# The variable alone does not make a lab: the namespace must have nothing
# but loopback. Only a machine with other interfaces can show it.
if awk -F: 'NR > 2 { gsub(/ /, "", $1); if ($1 != "lo") found = 1 } END { exit !found }' /proc/net/dev; then
    traced env ORVENA_LAB=1 "$program" --version
    expect_refusal "ORVENA_LAB=1 outside the lab"
else
    echo "refuses-outside-lab: this machine has only loopback: the ORVENA_LAB=1-outside case cannot be shown here"
fi

# Inside the lab's namespace without the variable: refused too. From here on
# the program runs inside the lab, as every other run does.
set +e
"$lab" -- env -u ORVENA_LAB "$program" --version > "$work/out" 2> "$work/err"
echo $? > "$work/status"
set -e
: > "$work/trace"
expect_refusal "inside the namespace without ORVENA_LAB"

# And inside the lab it starts.
version=$("$lab" -- "$program" --version) || fail "inside the lab: --version failed"
case "$version" in
    *orvena-check*) echo "refuses-outside-lab: inside the lab: $version" ;;
    *) fail "inside the lab: --version printed '$version'" ;;
esac
