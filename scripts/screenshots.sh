#!/usr/bin/env bash
# Takes the README's screenshots: the real program under Xvfb inside the
# isolated lab (tests/lab/lab-run, with the lab world of orvena-lab), driven
# with xdotool, each window captured with ImageMagick's import. Writes
# docs/screenshots/{fresh,healthy,problems,narrow,log,progress,stopped,dnsdialog,dnsdialog-nxdomain,scaled200}.png.
#
#   scripts/screenshots.sh [BUILD_DIR]    (default build-lab, as scripts/demo.sh makes it)
set -euo pipefail
[ -z "${SCREENSHOTS_TRACE:-}" ] || set -x
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" = --inside ]; then
    # Second stage: inside the lab, with the lab world running.
    build=$2
    out=$3
    . "$top/scripts/lab-xvfb.sh"
    # A settings folder of its own: what the user's window remembers (the
    # log open or folded) does not change the pictures.
    settings=$(mktemp -d)
    export XDG_CONFIG_HOME=$settings
    trap 'stop_x; rm -rf "$settings"' EXIT
    # Room for the window at 200 % scale.
    XVFB_SCREEN=1600x1300x24 start_xvfb
    win=$(start_program "$build/app/orvena-assistant")
    settle 1
    import -window "$win" "$out/fresh.png"

    check_domain "$win" good.test
    settle
    # The first check opens the results area; a taller window, as a user
    # would drag it, shows more of the log. The window keeps that size.
    xdotool windowsize "$win" 610 560
    settle 1
    import -window "$win" "$out/healthy.png"

    # The ISP still caches late.test's absence: warnings and an error together.
    check_domain "$win" late.test
    settle
    xdotool windowsize "$win" 610 600
    settle 1
    import -window "$win" "$out/problems.png"

    # Two causes outside the hosting network at the narrowest width: the
    # cards wrap, nothing is cut or scrolled sideways.
    check_domain "$win" elsewhere.test
    settle
    xdotool windowsize "$win" 480 600
    settle 1
    import -window "$win" "$out/narrow.png"

    # The log opened under its title (Tab: the button, the findings, the
    # title), as support asks; folded again, as the window remembers it.
    xdotool windowsize "$win" 610 600
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" ctrl+a
    xdotool key Tab Tab Tab space
    settle 1
    import -window "$win" "$out/log.png"
    xdotool key space shift+Tab shift+Tab shift+Tab
    settle 0.5

    # silent.test's web server takes the request and never answers: the
    # check in progress (every phase but the web server's done, the step,
    # the seconds), then the user stops it with Esc ("Стоп" does the same).
    check_domain "$win" silent.test
    settle 2.5
    import -window "$win" "$out/progress.png"
    xdotool key --window "$win" Escape
    settle 1
    import -window "$win" "$out/stopped.png"

    # The DNS records dialog for good.test: NS, walked from the root.
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" ctrl+a
    xdotool type --delay 20 good.test
    xdotool key ctrl+d
    dlg=$(wait_window 'Проверка записей DNS')
    xdotool windowfocus --sync "$dlg"
    # Tab order: domain, type, server, fetch. NS is the second type,
    # "От корневых серверов" the fourth server.
    xdotool key Tab Down Tab Down Down Down Tab space
    settle
    import -window "$dlg" "$out/dnsdialog.png"

    # A name that does not exist: NXDOMAIN, not an empty answer. Esc closes
    # the dialog; opened again it takes the window's new domain, with the
    # cursor in its field. The type goes back to A (the walk stays chosen);
    # Enter in the domain field sends the query.
    xdotool key Escape
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" ctrl+a
    xdotool type --delay 20 nosuch.good.test
    xdotool key ctrl+d
    dlg=$(wait_window 'Проверка записей DNS')
    xdotool windowfocus --sync "$dlg"
    xdotool key Tab Up shift+Tab Return
    settle
    import -window "$dlg" "$out/dnsdialog-nxdomain.png"

    # The window at 200 % scale, with a report: its icons come from the @2x files.
    kill "$(xdotool getwindowpid "$win")" 2>/dev/null || true
    # The new window must not be mistaken for the old one, still mapped.
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name 'Помощник' >/dev/null 2>&1 || break
        sleep 0.1
    done
    export QT_SCALE_FACTOR=2
    win=$(start_program "$build/app/orvena-assistant")
    settle 1
    check_domain "$win" late.test
    settle
    import -window "$win" "$out/scaled200.png"
    exit 0
fi

build=$(cd "${1:-$top/build-lab}" && pwd)
out=$top/docs/screenshots
mkdir -p "$out"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$build/tests/lab/orvena-lab" ] && [ -x "$build/app/orvena-assistant" ] \
    || { echo "screenshots: build the lab first: scripts/demo.sh --build-only" >&2; exit 1; }

"$top/tests/lab/lab-run" --hosts "$build/tests/lab/hosts" --trust -- \
    "$build/tests/lab/orvena-lab" -- bash "$top/scripts/screenshots.sh" --inside "$build" "$out"
echo "screenshots written to $out: fresh.png healthy.png problems.png narrow.png log.png progress.png stopped.png dnsdialog.png dnsdialog-nxdomain.png scaled200.png"
