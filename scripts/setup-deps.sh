#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, if any is missing.
# As root it runs apt-get; otherwise it prints the apt-get line and fails.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # Qt's own texts in Russian (qtbase_ru.qm: the file dialog, the context menus)
    qt6-translations-l10n
    # the isolated lab: namespaces and real peers
    util-linux iproute2 python3 nsd unbound nginx-light
    # the lab build's refusal outside the lab, watched for network calls
    strace
    # the lab's certificate authority and the trust store it joins
    openssl ca-certificates
    # the man page check (groff, preconv)
    groff-base
    # fuzzing and sanitizers
    clang-14 libclang-rt-14-dev
    # benchmarks
    libbenchmark-dev libldns-dev libknot-dev dnsutils whois curl time
    # DNSSEC: signatures checked with libcrypto; the root's trust anchor
    libssl-dev dns-root-data
    # DNSSEC in the lab: zones signed at start, their DS for the parent
    libbenchmark-dev libldns-dev libknot-dev dnsutils whois curl
    # orvena-checkd, the hosting's check service: its HTTP server
    libmicrohttpd-dev
    # DNSSEC in the lab: a zone signed at start, its DS for the parent
    ldnsutils
    # the Debian package: its check and a fresh root to install it in
    lintian debootstrap
    # screenshots and the demo under Xvfb
    xvfb xauth xdotool imagemagick fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

# The lab starts its own DNS and web servers; keep the packaged services from
# starting system-wide while they are installed.
guard=
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    guard=1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
[ -z "$guard" ] || rm -f /usr/sbin/policy-rc.d
