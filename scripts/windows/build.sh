#!/usr/bin/env bash
# Builds the program for 64-bit Windows and every test that can run there,
# into build-win/, and makes the installer dist/orvena-assistant-setup.exe
# and the portable zip dist/orvena-assistant-portable.zip (package.sh).
# First installs the toolchain (setup.sh) and builds Qt and libcrypto for
# MinGW into the cache (build-qt.sh, build-openssl.sh) when they are missing.
# Also builds orvena-lab for Linux (build-win-lab/): the Windows tests are
# clients of its lab world.
#   ORVENA_WIN_BUILD_DIR  instead of build-win/
#   ORVENA_WIN_LAB_DIR    instead of build-win-lab/
#   ORVENA_WIN_LAB_WORLD  an orvena-lab already built (e.g. build-tests'), instead
#   ORVENA_WIN_JOBS       parallel compile jobs (default: every core)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ORVENA_WIN_BUILD_DIR:-$top/build-win}
labbuild=${ORVENA_WIN_LAB_DIR:-$top/build-win-lab}

"$top/scripts/setup-deps.sh"
"$top/scripts/windows/setup.sh"
qt=$("$top/scripts/windows/build-qt.sh" | tail -n1)
[ -f "$qt/.orvena-complete" ] || { echo "windows/build: no Qt for MinGW at $qt" >&2; exit 1; }
openssl=$("$top/scripts/windows/build-openssl.sh" | tail -n1)
[ -f "$openssl/.orvena-complete" ] || { echo "windows/build: no libcrypto for MinGW at $openssl" >&2; exit 1; }

# The lab's daemons run on the Linux side: its orvena-lab, nothing else.
world=${ORVENA_WIN_LAB_WORLD:-}
if [ -z "$world" ]; then
    cmake -S "$top" -B "$labbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$labbuild" --target orvena-lab
    world=$labbuild/tests/lab/orvena-lab
fi
[ -x "$world" ] || { echo "windows/build: no orvena-lab at $world" >&2; exit 1; }

cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$qt;$openssl" -DCMAKE_FIND_ROOT_PATH="$qt;$openssl" \
    -DOPENSSL_ROOT_DIR="$openssl" -DOPENSSL_USE_STATIC_LIBS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DORVENA_QT_MINGW="$qt" \
    -DORVENA_LAB_WORLD="$world"
cmake --build "$build" -j"${ORVENA_WIN_JOBS:-$(nproc)}"

"$top/scripts/windows/package.sh"
