#!/usr/bin/env bash
# Makes the Debian package dist/orvena-assistant_<version>_amd64.deb (CPack,
# cmake/debpackage.cmake) from a release build in build-deb/, checks it with
# lintian (no errors), installs it with apt into a fresh Debian 12 root and
# runs both programs' --version there, inside the lab.
#   ORVENA_DEB_BUILD_DIR  instead of build-deb/
#   ORVENA_DEB_ROOT       the bare Debian 12 root (debootstrap, minbase) to
#                         copy for the install check; made once, by default
#                         in ${XDG_CACHE_HOME:-$HOME/.cache}/orvena/, from
#                         the Debian mirror apt uses
#   ORVENA_DEB_NO_INSTALL_CHECK=1  only build and lint
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVENA_DEB_BUILD_DIR:-$top/build-deb}
dist=$top/dist
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvena
root=${ORVENA_DEB_ROOT:-$cache/debroot-bookworm}

"$top/scripts/setup-deps.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVENA_TESTS=OFF -DORVENA_DEB_PACKAGE=ON
cmake --build "$build" -j"${ORVENA_JOBS:-$(nproc)}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=orvena-assistant_${version}_amd64.deb
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
mkdir -p "$dist"
cp "$build/cpack/$deb" "$dist/$deb"
echo "package-deb: $dist/$deb ($(du -h "$dist/$deb" | cut -f1))"
dpkg-deb --info "$dist/$deb" | sed -n 's/^ \(Depends\|Recommends\):/package-deb: \1:/p'

# No error, and the warnings for the record.
lintian --fail-on error --tag-display-limit 0 "$dist/$deb" | sed 's/^/package-deb: lintian: /'
echo "package-deb: lintian: no errors"

[ "${ORVENA_DEB_NO_INSTALL_CHECK:-}" = 1 ] && exit 0

# A fresh root: a copy of a bare Debian 12 (the base made once), where apt
# installs the package and what it depends on, from the mirror apt uses here.
mirror=$(sed -n 's/^URIs:[[:space:]]*\(.*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\/debian\)[[:space:]]\+bookworm[[:space:]].*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n1)
if [ ! -f "$root/.orvena-complete" ]; then
    [ -n "$mirror" ] || { echo "package-deb: no Debian mirror in apt's sources for debootstrap" >&2; exit 1; }
    echo "package-deb: making a bare Debian 12 root in $root (debootstrap from $mirror)"
    rm -rf "$root"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 \
        || { tail -n 20 "$root.log" >&2; echo "package-deb: debootstrap failed (log: $root.log)" >&2; exit 1; }
    touch "$root/.orvena-complete"
fi
fresh=$(mktemp -d "${TMPDIR:-/tmp}/orvena-debroot.XXXXXX")
cleanup() {
    umount "$fresh/proc" 2>/dev/null || true
    rm -rf "$fresh"
}
trap cleanup EXIT
cp -a "$root/." "$fresh/"
cp /etc/apt/sources.list.d/debian.sources "$fresh/etc/apt/sources.list.d/" 2>/dev/null || true
cp "$dist/$deb" "$fresh/tmp/$deb"
mount -t proc proc "$fresh/proc"
chroot "$fresh" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/$deb" \
    > "$build/deb-install.log" 2>&1 \
    || { tail -n 20 "$build/deb-install.log" >&2; echo "package-deb: apt could not install the package in a fresh root" >&2; exit 1; }
umount "$fresh/proc"
for f in usr/bin/orvena-assistant usr/bin/orvena-check usr/share/applications/orvena-assistant.desktop \
         usr/share/icons/hicolor/48x48/apps/orvena-assistant.png usr/share/man/man1/orvena-check.1.gz usr/share/man/man1/orvena-assistant.1.gz; do
    [ -e "$fresh/$f" ] || { echo "package-deb: /$f missing after the install" >&2; exit 1; }
done
# Every library the programs load is there (what dpkg-shlibdeps found
# became dependencies that apt installed).
if chroot "$fresh" ldd /usr/bin/orvena-assistant /usr/bin/orvena-check | grep -F 'not found'; then
    echo "package-deb: libraries missing in the fresh root" >&2
    exit 1
fi
# A program run: inside the lab, like every run of the program.
got=$("$top/tests/lab/lab-run" -- chroot "$fresh" /usr/bin/orvena-check --version)
[ "$got" = "orvena-check $version" ] || { echo "package-deb: orvena-check --version in the fresh root: '$got'" >&2; exit 1; }
window=$("$top/tests/lab/lab-run" -- chroot "$fresh" /usr/bin/orvena-assistant --version)
[ "$window" = "orvena-assistant $version" ] || { echo "package-deb: orvena-assistant --version in the fresh root: '$window'" >&2; exit 1; }
[ ! -e "$fresh/usr/sbin/orvena-checkd" ] || { echo "package-deb: the package holds the hosting's check service" >&2; exit 1; }
echo "package-deb: installed in a fresh Debian 12 root; orvena-check --version: $got; orvena-assistant --version: $window"
