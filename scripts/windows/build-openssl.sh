#!/usr/bin/env bash
# Cross-builds OpenSSL's libcrypto (the DNSSEC check's signatures) for 64-bit
# Windows with MinGW-w64 from Debian's own source package, the newest one the
# configured archives hold (security updates included). Only the library:
# no libssl (Qt's TLS is Schannel), no programs, tests, docs or modules.
# Installs into a cache outside the checkout, beside the Qt for MinGW:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/orvena/openssl-mingw-<version>
# (bin/ the DLL, lib/ its import library, include/) and does nothing when
# that cache is complete. Prints the prefix last.
#   ORVENA_OPENSSL_JOBS   parallel jobs (default: every core)
#   ORVENA_OPENSSL_PREFIX install here instead of the cache (a scratch build)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$top/scripts/windows/debian-source.sh"

# The version apt-get source would fetch, from the local package lists.
dsc=$(apt-get source --print-uris openssl 2>/dev/null | grep -oE "^'[^']+\.dsc'" | tr -d "'" | head -n1)
debian_version=$(basename "$dsc" .dsc | sed -e 's/^openssl_//' -e 's/%7e/~/g')
version=${debian_version%%-*}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvena
if [ -z "$version" ]; then
    # No package lists (apt-get update never ran): a complete cache still serves.
    built=$(ls -d "$cache"/openssl-mingw-*/.orvena-complete 2>/dev/null | sort -V | tail -n1 || true)
    if [ -z "${ORVENA_OPENSSL_PREFIX:-}" ] && [ -n "$built" ]; then
        dirname "$built"
        exit 0
    fi
    echo "build-openssl: no openssl source package in the configured archives" >&2
    exit 1
fi
prefix=${ORVENA_OPENSSL_PREFIX:-$cache/openssl-mingw-$version}
jobs=${ORVENA_OPENSSL_JOBS:-$(nproc)}
stamp=$prefix/.orvena-complete

if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

# Only what libcrypto's EVP verification of RSA, ECDSA and EdDSA needs; the
# default provider is built into the library. no-legacy: no provider module
# to ship; no-engine: no engine DLLs looked for at run time.
switches=(mingw64 --cross-compile-prefix=x86_64-w64-mingw32-
          shared no-tests no-legacy no-engine no-ui-console)

work=$prefix.build
rm -rf "$work"
mkdir -p "$work"
cd "$work"
orvena_debian_source build-openssl "openssl=$debian_version"
srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'openssl-*' | head -n1)
[ -d "$srcdir/debian/patches" ] && [ -f "$srcdir/.pc/applied-patches" ] \
    || { echo "build-openssl: Debian's patch series was not applied in $srcdir" >&2; exit 1; }

mkdir -p build
cd build
# The posix-thread compilers, as the program's own build (cmake/mingw-w64.cmake).
CC=gcc-posix CXX=g++-posix "$srcdir/Configure" "${switches[@]}" --prefix="$prefix" --libdir=lib
# The generated headers first, then the DLL and its import library alone.
make -j"$jobs" build_generated >/dev/null
dll=$(sed -n 's/^SHLIBS=//p; s/^INSTALL_SHLIBS=//p' Makefile | tr ' ' '\n' | grep -m1 '^libcrypto.*\.dll$' || true)
[ -n "$dll" ] || dll=libcrypto-3-x64.dll
make -j"$jobs" "$dll" libcrypto.dll.a >/dev/null

rm -rf "$prefix"
mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include/openssl"
cp "$dll" "$prefix/bin/"
cp libcrypto.dll.a "$prefix/lib/"
cp "$srcdir"/include/openssl/*.h include/openssl/*.h "$prefix/include/openssl/"
cp "$srcdir/LICENSE.txt" "$prefix/"
printf 'libcrypto %s (Debian %s) for MinGW-w64\nswitches: %s\n' \
    "$version" "$debian_version" "${switches[*]}" > "$stamp"
cd /
rm -rf "$work"
echo "$prefix"
