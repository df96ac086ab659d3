#!/usr/bin/env bash
# Deploys the Windows build (the window program and orvena-check, the Qt
# DLLs and libcrypto they load, the MinGW runtime, the windows platform, styles and
# Schannel TLS plugins) into build-win/deploy/ and makes, from the same
# files, dist/orvena-assistant-setup.exe with NSIS and
# dist/orvena-assistant-portable.zip (with the "portable" marker, which
# keeps the settings beside the program). Run after scripts/windows/build.sh
# has built build-win/.
#   SUPPORT_URL in the build's CMake cache, when set, is the support address
#   in the uninstall entry; else the one below.
#   ORVENA_WIN_DLL_DIRS   more folders (':' between them) where a DLL the
#                         programs import is looked for, before Qt's and
#                         MinGW's (a library cross-built into a prefix of
#                         its own, say).
# What the installer and the zip hold is build-win/deploy/ as made here:
# the two programs, the plugins below and every DLL they import (found in
# the search folders); the installer takes the whole folder, so a DLL that
# a program imports needs no other list.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORVENA_WIN_BUILD_DIR:-$top/build-win}
. "$top/scripts/windows/wine-env.sh"
qt=$ORVENA_QT_MINGW
deploy=$build/deploy
dist=$top/dist
objdump=x86_64-w64-mingw32-objdump

[ -f "$build/orvena-assistant.exe" ] || { echo "package: build $build first (scripts/windows/build.sh)" >&2; exit 1; }
rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/tls" "$dist"
cp "$build/orvena-assistant.exe" "$build/orvena-check.exe" "$deploy/"
cp "$qt/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp "$qt/plugins/tls/qschannelbackend.dll" "$deploy/tls/"
# Qt's own texts in Russian: the program loads translations/qtbase_ru.qm
# beside itself (app/main.cpp). The .qm files do not depend on the platform:
# Debian's (qt6-translations-l10n, the same Qt release) serve when the
# cross-built Qt has none.
mkdir -p "$deploy/translations"
for qm in "$qt/translations/qtbase_ru.qm" /usr/share/qt6/translations/qtbase_ru.qm; do
    if [ -f "$qm" ]; then cp "$qm" "$deploy/translations/"; break; fi
done

# Every DLL that the program and the plugins import, found in the Qt or
# MinGW runtime folders; the others are Windows' own.
openssl=$(sed -n 's/^OPENSSL_ROOT_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
search=()
IFS=: read -r -a search <<< "${ORVENA_WIN_DLL_DIRS:-}"
search+=("$qt/bin" ${openssl:+"$openssl/bin"} "$orvena_mingw_runtime" "$orvena_winpthread")
queue=("$deploy/orvena-assistant.exe" "$deploy/orvena-check.exe" "$deploy"/platforms/*.dll "$deploy"/styles/*.dll "$deploy"/tls/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}; queue=("${queue[@]:1}")
    for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [ -e "$deploy/$dll" ] && continue
        for dir in "${search[@]}"; do
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$deploy/"
                queue+=("$deploy/$dll")
                break
            fi
        done
    done
done

# Release binaries as shipped: without symbols.
find "$deploy" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
support=$(sed -n 's/^SUPPORT_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
support=${support:-https://www.orvena.ru/support/}
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DDEPLOY="$deploy" -DOUTFILE="$dist/orvena-assistant-setup.exe" \
    -DSUPPORT_URL="$support" \
    -DICON="$top/resources/orvena-assistant.ico" \
    "$top/scripts/windows/installer.nsi"
echo "package: $dist/orvena-assistant-setup.exe ($(du -h "$dist/orvena-assistant-setup.exe" | cut -f1))"

# The portable zip: the same files in one folder, and the marker.
portable=$build/portable
rm -rf "$portable" "$dist/orvena-assistant-portable.zip"
mkdir -p "$portable"
cp -a "$deploy" "$portable/Orvena Assistant"
printf 'The settings of this copy are kept in orvena-assistant.ini beside the program.\r\n' \
    > "$portable/Orvena Assistant/portable"
python3 - "$portable" "$dist/orvena-assistant-portable.zip" <<'PY'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, root))
PY
echo "package: $dist/orvena-assistant-portable.zip ($(du -h "$dist/orvena-assistant-portable.zip" | cut -f1))"
ls "$deploy"
