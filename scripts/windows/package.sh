#!/usr/bin/env bash
# Deploys the Windows build (the program, the Qt DLLs it loads, the MinGW
# runtime, the windows platform, styles and Schannel TLS plugins) into
# build-win/deploy/ and makes dist/orvena-assistant-setup.exe with NSIS.
# Run after scripts/windows/build.sh has built build-win/.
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
cp "$build/orvena-assistant.exe" "$deploy/"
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
search=("$qt/bin" "$orvena_mingw_runtime" "$orvena_winpthread")
queue=("$deploy/orvena-assistant.exe" "$deploy"/platforms/*.dll "$deploy"/styles/*.dll "$deploy"/tls/*.dll)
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
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DDEPLOY="$deploy" -DOUTFILE="$dist/orvena-assistant-setup.exe" \
    -DICON="$top/resources/orvena-assistant.ico" \
    "$top/scripts/windows/installer.nsi"
echo "package: $dist/orvena-assistant-setup.exe ($(du -h "$dist/orvena-assistant-setup.exe" | cut -f1))"
ls "$deploy"
