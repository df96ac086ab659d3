#!/usr/bin/env bash
# The lab demo: the real program inside the isolated lab world, with the
# prepared scenario domains (tests/lab/README.md), no Internet needed.
#
#   scripts/demo.sh [--xvfb] [--build-only]
#   scripts/demo.sh --cli [OPTION...] DOMAIN...
#
# Installs what is missing, builds build-lab/ with the lab's root servers
# compiled in (the normal build is untouched), starts the lab world with
# orvena-lab inside tests/lab/lab-run, and the program in it:
# - on your display when $DISPLAY (or $WAYLAND_DISPLAY) is set: type any of
#   the prepared domains, e.g. good.test, stale-ns.test or loop.test;
# - otherwise (or with --xvfb) under Xvfb: it types good.test itself and
#   saves a screenshot of the window to build-lab/demo-good.test.png.
# With --cli, orvena-check runs instead of the window, with everything after
# --cli as its arguments (e.g. --cli good.test late.test, or --cli --json
# free.test): its results on stdout, the log on stderr, its exit status.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$top/build-lab

if [ "${1:-}" = --inside ]; then
    # Second stage: inside the lab, with the lab world running, no display.
    . "$top/scripts/lab-xvfb.sh"
    trap stop_x EXIT
    start_xvfb
    win=$(start_program "$2/app/orvena-assistant")
    check_domain "$win" good.test
    settle
    xdotool windowsize "$win" 610 560
    settle 1
    import -window "$win" "$3"
    exit 0
fi

xvfb=
build_only=
cli=
cli_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --xvfb) xvfb=1 ;;
        --build-only) build_only=1 ;;
        --cli) cli=1; shift; cli_args=("$@"); break ;;
        *) echo "usage: scripts/demo.sh [--xvfb] [--build-only] | --cli [OPTION...] DOMAIN..." >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$cli" ] && [ ${#cli_args[@]} -eq 0 ]; then
    echo "usage: scripts/demo.sh --cli [OPTION...] DOMAIN...   (e.g. --cli good.test late.test)" >&2
    exit 2
fi

# With --cli, stdout carries the program's results alone: the set-up and
# build talk on stderr.
[ -z "$cli" ] || exec 3>&1 1>&2
"$top/scripts/setup-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOT_SERVERS="127.0.1.1;127.0.1.2" \
    -DROOT_TRUST_ANCHOR="5098 15 2 257d81b5b12565ed5041e549483162c8dce7bf3d9882517f291340ab29a88097" \
    -DCHECK_SERVICE_URL="https://check.orvena.test/v1/check" -DPUBLIC_RESOLVERS="Lab A=127.0.55.1;Lab B=127.0.55.2" \
    -DRDAP_BOOTSTRAP_URL="https://rdap.lab/dns.json"
cmake --build "$build" --target orvena-assistant orvena-check orvena-lab -j"$(nproc)"
[ -z "$build_only" ] || exit 0

lab=("$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- "$build/tests/lab/orvena-lab" --)
if [ -n "$cli" ]; then
    # orvena-lab's own lines and the program's log share stderr; the results
    # alone are on stdout. The exit status is orvena-check's.
    exec "${lab[@]}" "$build/cli/orvena-check" "${cli_args[@]}" 1>&3 3>&-
fi
if [ -z "$xvfb" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    # The display's socket is a file (/tmp/.X11-unix, $XDG_RUNTIME_DIR), which
    # the lab's mount namespace still sees; its network stays loopback only.
    echo "demo: the program opens on your display; close its window to stop the lab"
    exec "${lab[@]}" "$build/app/orvena-assistant"
fi

shot=$build/demo-good.test.png
"${lab[@]}" bash "$top/scripts/demo.sh" --inside "$build" "$shot"
echo "demo: no display, ran under Xvfb: checked good.test; screenshot: $shot"
