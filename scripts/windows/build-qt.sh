#!/usr/bin/env bash
# Cross-builds Qt's qtbase for 64-bit Windows (MinGW-w64) from Debian's own
# source package, of the same version as the installed host Qt, whose tools
# (moc, rcc, uic) the build uses. Installs into a cache outside the checkout:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/orvena/qt6-mingw-<version>
# and does nothing when that cache is complete. Prints the prefix last.
#   ORVENA_QT_JOBS   parallel jobs (default: every core)
#   ORVENA_QT_PREFIX install here instead of the cache (a scratch build)
# The configure and build output goes to <prefix>.build.log; a line a
# minute says how far the build is.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # 6.4.2+dfsg-10
version=${host_version%%+*}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvena
prefix=${ORVENA_QT_PREFIX:-$cache/qt6-mingw-$version}
jobs=${ORVENA_QT_JOBS:-$(nproc)}
stamp=$prefix/.orvena-complete

if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

# Only what the program and its tests use: Core, Gui, Widgets, Network (with
# the Schannel TLS backend, Windows' own), Test, the windows platform plugin.
# -no-feature-tabletevent: Debian's tarball drops the bundled wintab.h.
switches=(
    -xplatform win32-g++ -qt-host-path /usr
    -release -shared -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl
    -no-feature-sql -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml -no-feature-vulkan -no-feature-tabletevent
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
    -qt-doubleconversion
)

work=$prefix.build
rm -rf "$work"
mkdir -p "$work"
cd "$work"

. "$top/scripts/windows/debian-source.sh"
orvena_debian_source build-qt "qt6-base=$host_version"
srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -d "$srcdir/debian/patches" ] && [ -f "$srcdir/.pc/applied-patches" ] \
    || { echo "build-qt: Debian's patch series was not applied in $srcdir" >&2; exit 1; }

mkdir -p build
cd build
# The configure and build output goes to a log (a long build would bury the
# rest); the script says every minute which step it is at.
log=$prefix.build.log
: > "$log"
echo "build-qt: configure and build output in $log"
# Runs "$@" with its output in the log; a line a minute with its last
# progress line ("[done/all] what"); on failure the log's end.
logged() {
    local step=$1; shift
    "$@" >>"$log" 2>&1 &
    local pid=$! started=$SECONDS
    while ! wait_briefly "$pid"; do
        local last
        last=$(grep -aoE '^\[[0-9]+/[0-9]+\] .{0,90}' "$log" | tail -n1 || true)
        echo "build-qt: $step, $(( (SECONDS - started) / 60 )) min: ${last:-$(tail -n1 "$log" | cut -c1-100)}"
    done
    if ! wait "$pid"; then
        echo "build-qt: $step FAILED; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}
# True when the process has ended; otherwise waits up to a minute first.
wait_briefly() {
    local _
    for _ in $(seq 60); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 1
    done
    return 1
}
logged configure "$srcdir/configure" -prefix "$prefix" "${switches[@]}" -- \
    -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
logged build cmake --build . --parallel "$jobs"
rm -rf "$prefix"
logged install cmake --install .
printf 'qtbase %s (Debian %s) for MinGW-w64\nswitches: %s\n' \
    "$version" "$host_version" "${switches[*]}" > "$stamp"
cd /
rm -rf "$work"
echo "$prefix"
