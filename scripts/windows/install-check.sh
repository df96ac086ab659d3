#!/usr/bin/env bash
# Inside the lab: the installer and the portable zip as a Windows user meets
# them, under Wine.
#   install-check.sh SETUP.EXE PORTABLE.ZIP STUBBORN-RUNNING-COPY.EXE WITHOUT-RIGHTS.EXE
# Per user: a silent install (both programs, the Start-menu shortcut, the
# uninstall entry with publisher, support address, version and size, PATH
# untouched); the installed program started (its window under Xvfb, as the
# Start-menu shortcut starts it); a silent install over the running copy
# (which is closed, the files replaced, the user's settings kept, the folder
# put on PATH with /AddToPath, once the copy's files can be written: it lets
# go of its mutex a moment before its process ends); a running copy that does not close makes a
# silent install fail and leaves the install as it was; a second install
# for every user is refused while this one is there; a silent uninstall
# leaves nothing (files, shortcut, entry, PATH, settings). Then the same for
# every user (refused without administrator rights, both ways), and the portable zip: the same files, the marker, and
# orvena-check run from the unpacked folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
. "$here/../lab-xvfb.sh"
setup=$1
portable_zip=$2
stubborn=$3
without_rights=$4
# Wine's desktop takes the display that its first program finds: start Xvfb
# before any of them.
start_xvfb
scratch=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
orvena_wine_prefix
# The installed program must find everything in its own folder.
export WINEPATH=

fail() { echo "install-check: $*" >&2; exit 1; }
profile=$WINEPREFIX/drive_c/users/$(id -un)
dir="$profile/AppData/Local/Programs/Orvena Assistant"
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvenaAssistant'
settings='HKCU\Software\Orvena\Orvena Assistant\report'
shortcut="Помощник «Орвена».lnk"

# One value of a registry key ("" when there is none): strings as UTF-8,
# DWORDs as 0x... (reg query writes through the console's code page, which
# loses Cyrillic; reg export writes UTF-16).
# The key is exported once (reg_export KEY: its file on stdout, a failure
# fails the check with reg's own words: an unread key is no empty value);
# reg_value FILE NAME reads one value of it.
reg_export() {
    local file=$scratch/export-$RANDOM.reg said rc
    set +e
    said=$(wine reg export "$1" "$(orvena_winpath "$file")" /y 2>&1)
    rc=$?
    set -e
    [ "$rc" = 0 ] && [ -s "$file" ] || fail "reg export of $1 failed (exit $rc): $said"
    echo "$file"
}
reg_value() {
    python3 - "$1" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16')
# Continued lines (hex values) end with a backslash.
text = re.sub(r'\\\r?\n\s*', '', text)
for line in text.splitlines():
    m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if not m or m.group(1).replace('\\\\', '\\') != sys.argv[2]:
        continue
    value = m.group(2)
    if value.startswith('dword:'):
        print('0x' + value[6:])
    elif value.startswith('hex(2):'):
        data = bytes(int(b, 16) for b in value[7:].split(',') if b)
        print(data.decode('utf-16-le').rstrip('\0'))
    elif value.startswith('"'):
        print(value[1:-1].replace('\\\\', '\\').replace('\\"', '"'))
    else:
        print(value)
    break
PY
}
# Runs the installer (or an uninstaller) and sets $status to its exit code;
# then waits for every Windows process to end (an uninstaller goes on in a
# copy of itself). run_alone: without that wait, beside a program that
# does not end.
run_alone() {
    set +e
    wine "$@"
    status=$?
    set -e
}
run() {
    run_alone "$@"
    wineserver -w
}
# Waits for a window whose title holds $1 (the program's by default).
wait_for_window() {
    local title=${1:-'Помощник «Орвена»'} names=
    for _ in $(seq 120); do
        names=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null || true)
        [[ $names == *"$title"* ]] && return 0
        sleep 0.5
    done
    echo "install-check: windows seen: ${names:-none}; DISPLAY=$DISPLAY" >&2
    return 1
}
check_entry() {
    local key=$1 file
    file=$(reg_export "$key")
    [ "$(reg_value "$file" DisplayVersion)" = 1.0 ] || fail "no DisplayVersion 1.0 in $key"
    [ "$(reg_value "$file" Publisher)" = 'Орвена' ] || fail "Publisher of $key: $(reg_value "$file" Publisher)"
    [[ $(reg_value "$file" HelpLink) == https://* ]] || fail "no support address (HelpLink) in $key"
    [[ $(reg_value "$file" URLInfoAbout) == https://* ]] || fail "no URLInfoAbout in $key"
    local size
    size=$(reg_value "$file" EstimatedSize)
    # REG_DWORD, shown as 0x...: the folder is some tens of MiB.
    [ -n "$size" ] && [ $((size)) -gt 10000 ] || fail "EstimatedSize of $key: '$size'"
}
# The user's PATH into $path (a failed export fails the check here, not in
# a subshell).
read_user_path() {
    local file
    file=$(reg_export 'HKCU\Environment')
    path=$(reg_value "$file" Path)
}

# What an interrupted earlier check left in the prefix goes first.
for leftover in "$dir" "$WINEPREFIX/drive_c/Program Files/Orvena Assistant"; do
    if [ -f "$leftover/uninstall.exe" ]; then
        mode=/CurrentUser
        [[ $leftover == */Program\ Files/* ]] && mode=/AllUsers
        run "$leftover/uninstall.exe" /S $mode
    fi
    rm -rf "$leftover"
done
# The prefix is the project's own: its user has no PATH of its own but ours.
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true

echo "== the installer's window"
# In Russian, as on a Russian Windows (Wine takes the language from LANG).
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 wine "$setup" >/dev/null 2>&1 &
installer=$!
wait_for_window 'Установка Помощника «Орвена»' || { wineserver -k; fail "no installer window titled «Установка Помощника «Орвена»»"; }
wineserver -k
wait "$installer" 2>/dev/null || true
echo "install-check: the installer's window reads «Установка Помощника «Орвена»»"

echo "== per user: silent install"
run "$setup" /S /CurrentUser
[ "$status" = 0 ] || fail "silent install exited with $status"
for f in orvena-assistant.exe orvena-check.exe uninstall.exe platforms/qwindows.dll tls/qschannelbackend.dll; do
    [ -f "$dir/$f" ] || { find "$WINEPREFIX/drive_c/users" -name 'orvena-*.exe' >&2; fail "$f not installed in $dir"; }
done
[ -f "$menu/$shortcut" ] || { ls "$menu" >&2; fail "no Start-menu shortcut"; }
check_entry "$key"
read_user_path
[[ $path != *'Orvena Assistant'* ]] || fail "PATH changed without /AddToPath: $path"
echo "install-check: installed in $dir"

echo "== the installed program, started as the shortcut starts it"
# The shortcut passes no option: neither does this start.
wine "$dir/orvena-assistant.exe" >/dev/null 2>&1 &
program=$!
wait_for_window || { wineserver -k; fail "the installed program showed no window"; }
echo "install-check: the installed program shows its window"
wine reg add "$settings" /v folder /t REG_SZ /d 'C:\Отчёты' /f >/dev/null

echo "== silent install over the running copy"
printf 'an earlier build\n' > "$dir/orvena-check.exe"
run "$setup" /S /CurrentUser /AddToPath
[ "$status" = 0 ] || fail "the install over the running copy exited with $status"
for _ in $(seq 20); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
! kill -0 "$program" 2>/dev/null || fail "the running copy was not closed"
wait "$program" 2>/dev/null || true
[ "$(head -c 2 "$dir/orvena-check.exe")" = MZ ] || fail "orvena-check.exe was not replaced"
settings_file=$(reg_export "$settings")
[ "$(reg_value "$settings_file" folder)" = 'C:\Отчёты' ] || fail "the user's settings were lost by the install over"
read_user_path
[[ $path == *'Orvena Assistant'* ]] || fail "/AddToPath did not put the folder on PATH: $path"
check_entry "$key"
echo "install-check: the running copy closed, files replaced, settings kept, folder on PATH"

echo "== a running copy that does not close"
wine "$stubborn" >/dev/null 2>&1 &
stub=$!
sleep 1
printf 'an earlier build\n' > "$dir/orvena-check.exe"
run_alone "$setup" /S /CurrentUser
[ "$status" = 3 ] || fail "the install beside a copy that does not close exited with $status, expected 3"
[ "$(cat "$dir/orvena-check.exe")" = 'an earlier build' ] || fail "files were replaced though the install failed"
kill "$stub" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$stub" 2>/dev/null || true
run "$setup" /S /CurrentUser
[ "$status" = 0 ] || fail "the install once the copy is gone exited with $status"
echo "install-check: a copy that does not close fails the install (exit 3)"

echo "== one install per computer"
run "$setup" /S /AllUsers
[ "$status" = 4 ] || fail "a second install for every user exited with $status, expected 4"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Orvena Assistant" ] || fail "a second install was made for every user"
echo "install-check: a second install (for every user) refused (exit 4)"

echo "== per user: silent uninstall"
# Without administrator rights, as it needs none (and as the refusal below
# for every user is then the rights' doing, not the limited token's).
run "$without_rights" "$dir/uninstall.exe" /S /CurrentUser
[ ! -e "$dir" ] || { find "$dir" >&2; fail "left behind: $dir"; }
[ ! -e "$menu/$shortcut" ] || fail "left behind: the Start-menu shortcut"
if wine reg query "$key" >/dev/null 2>&1; then fail "left behind: $key"; fi
if wine reg query "$settings" >/dev/null 2>&1; then fail "left behind: $settings"; fi
read_user_path
[[ $path != *'Orvena Assistant'* ]] || fail "left behind on PATH: $path"
echo "install-check: uninstalled, nothing left"

# The same for every user (machine-wide): Program Files, the common Start
# menu, the uninstall entry under HKLM. Wine runs every program with the
# full token of an administrator; without-rights starts one with the limited
# half of it, as Windows does when nobody confirmed elevation.
dir="$WINEPREFIX/drive_c/Program Files/Orvena Assistant"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvenaAssistant'
# 740 (ERROR_ELEVATION_REQUIRED) reaches the shell as its low byte: wine's
# exit status is a Unix one.
elevation_required=$((740 & 255))
echo "== for every user, without administrator rights: refused"
run "$without_rights" "$setup" /S /AllUsers
[ "$status" = "$elevation_required" ] || fail "a silent install for every user without rights exited with $status, expected 740 (as $elevation_required)"
[ ! -e "$dir" ] || fail "installed for every user without rights"
if wine reg query "$key" >/dev/null 2>&1; then fail "an uninstall entry for every user without rights"; fi
echo "install-check: for every user without rights refused (exit 740)"

echo "== for every user: silent install and uninstall"
run "$setup" /S /AllUsers
[ "$status" = 0 ] || fail "silent install for every user exited with $status"
[ -f "$dir/orvena-assistant.exe" ] && [ -f "$dir/orvena-check.exe" ] || fail "not installed for every user in $dir"
[ -f "$menu/$shortcut" ] || fail "no Start-menu shortcut for every user"
check_entry "$key"
echo "install-check: installed for every user in $dir"
# Removing it takes the rights too. The uninstaller runs a copy of itself
# from the temporary folder and ends at once (its exit code is not the
# copy's; NSIS's in-place _?= cannot be passed through wine, which quotes a
# path with spaces): what it leaves is the check, once every program ended.
run "$without_rights" "$dir/uninstall.exe" /S /AllUsers
[ -f "$dir/orvena-assistant.exe" ] && [ -f "$dir/uninstall.exe" ] || fail "uninstalled for every user without rights"
[ -f "$menu/$shortcut" ] || fail "the common Start-menu shortcut went without rights"
wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry went without rights"
echo "install-check: removing it for every user without rights refused"
run "$dir/uninstall.exe" /S /AllUsers
[ ! -e "$dir" ] || { find "$dir" >&2; fail "left behind: $dir"; }
[ ! -e "$menu/$shortcut" ] || fail "left behind: the common Start-menu shortcut"
if wine reg query "$key" >/dev/null 2>&1; then fail "left behind: $key"; fi
echo "install-check: uninstalled for every user, nothing left"

echo "== the portable zip"
unzip -q "$portable_zip" -d "$scratch/unpacked"
copy="$scratch/unpacked/Orvena Assistant"
[ -f "$copy/portable" ] || fail "no portable marker in the zip"
for f in orvena-assistant.exe orvena-check.exe platforms/qwindows.dll tls/qschannelbackend.dll; do
    [ -f "$copy/$f" ] || fail "$f missing from the portable zip"
done
set +e
version=$(wine "$copy/orvena-check.exe" --version 2>/dev/null | tr -d '\r')
status=$?
set -e
[ "$status" = 0 ] && [ "$version" = 'orvena-check 1.0' ] || fail "orvena-check from the portable folder: '$version' ($status)"
echo "install-check: the portable zip holds both programs and the marker; orvena-check runs from it"
