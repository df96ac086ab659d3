#!/usr/bin/env bash
# Runs the Windows tests under Wine, inside the isolated lab: every suite of
# build-win/ (CTest; the lab-world suite against the daemons of the Linux
# side's orvena-lab), then a silent install of dist/orvena-assistant-setup.exe,
# a start of the installed program and its uninstall, leaving nothing behind.
# Builds first (scripts/windows/build.sh) unless ORVENA_WIN_NO_BUILD=1.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORVENA_WIN_BUILD_DIR:-$top/build-win}
[ "${ORVENA_WIN_NO_BUILD:-}" = 1 ] || "$top/scripts/windows/build.sh"

# Under Wine a UDP socket bound to one loopback address is bound to every
# address (Wine binds it to INADDR_ANY on the interface): in-process servers
# on port 53 at several 127.x addresses cannot coexist, they take every
# datagram to port 53, including the C library's reverse lookups, and their
# replies leave from 127.0.0.1. The program itself binds no port and is not
# affected; these test cases are, and are reported as NOT RUN below.
not_run_suites=(tst_dnsresolver_scripted tst_walkfaults tst_dnsexchange)   # scripted DNS servers on several addresses
not_run_functions=(closingDuringBlockedRunIsQuick)  # tst_mainwidget: its silent root swallows reverse lookups
exclude="^($(IFS='|'; echo "${not_run_suites[*]}")|tst_mainwidget)\$"

# tst_windowsdiagnosis runs the whole diagnosis through Wine's Schannel. Wine
# 8's crypt32 calls an ECDSA signature invalid when its r or s is shorter
# than 32 bytes: the lab makes every signature full width
# (tests/lab/tls/make-certs.sh), and lab_chains_under_wine checks fresh sets
# of its certificates through Wine's chain engine. No suite gets another try:
# a failure fails the run.
status=0
ctest --test-dir "$build" -L windows -E "$exclude" --output-on-failure || status=1

echo "== tst_mainwidget under Wine, without ${not_run_functions[*]}"
lab() { "$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" -- "$@"; }
functions=$(lab "$top/scripts/windows/wine-test" --gui "$build/tst_mainwidget.exe" -functions \
    | tr -d '\r' | sed -n 's/()$//p' | grep -vxF -f <(printf '%s\n' "${not_run_functions[@]}"))
[ -n "$functions" ] || { echo "windows/test: no test functions listed by tst_mainwidget" >&2; exit 1; }
# shellcheck disable=SC2086
lab "$top/scripts/windows/wine-test" --gui "$build/tst_mainwidget.exe" $functions || status=1

echo "== the installer and the portable zip (scripts/windows/install-check.sh)"
"$top/tests/lab/lab-run" -- "$top/scripts/windows/install-check.sh" "$top/dist/orvena-assistant-setup.exe" \
    "$top/dist/orvena-assistant-portable.zip" "$build/stubborn-running-copy.exe" "$build/without-rights.exe" || status=1

echo "NOT RUN under Wine (Wine's UDP bind, see above): ${not_run_suites[*]}, tst_mainwidget::${not_run_functions[*]}"
exit $status
