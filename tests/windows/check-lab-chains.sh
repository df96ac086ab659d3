#!/usr/bin/env bash
# The lab's certificates as the Windows tests' https checks see them under
# Wine: fresh sets of the lab's certificate authority (tests/lab/tls/
# make-certs.sh, as every lab start makes one), their roots trusted in the
# lab's private store as TlsLab trusts them, and every valid chain a lab site
# sends checked by Wine's crypt32 (lab-chains.exe, from several threads at
# once). Wine 8 calls an ECDSA signature whose r or s is shorter than 32
# bytes invalid, about one in 128; a set holds some 80 signatures, so
# without make-certs.sh's full-width signatures most runs of this fail.
#   check-lab-chains.sh LAB-CHAINS.EXE   (inside tests/lab/lab-run --trust)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/windows/wine-env.sh"
program=$1
[ "${ORVENA_LAB:-}" = 1 ] && [ -n "${ORVENA_LAB_TRUST:-}" ] \
    || { echo "check-lab-chains: run it inside the lab with its trust store (lab-run --trust)" >&2; exit 97; }

# Sets of certificates, each made as one lab start makes it.
sets=4
# Threads that check at once, as a diagnosis's https checks run side by side.
threads=4
rounds=1

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
chains=()
for ((set = 1; set <= sets; set++)); do
    dir=$work/set$set
    mkdir -p "$dir"
    bash "$here/../lab/tls/make-certs.sh" "$dir" >/dev/null
    # Wine reads the bundle of the trust folder at the program's start.
    cat "$dir/root.pem" >> "$ORVENA_LAB_TRUST/ca-certificates.crt"
    # What the lab's sites with a valid certificate send (the hosting
    # provider's sites and the TLS sites of tests/lab/README.md).
    for site in secure.test tohttps.test expiring.test tls10.test check.orvena.test intercepted.test; do
        chains+=("$dir/$site.crt")
    done
    while IFS= read -r chain; do chains+=("$chain"); done < <(find "$dir/hosting" -type f -name '*.crt' | sort)
done

orvena_wine_prefix
set +e
wine "$program" "$threads" "$rounds" "${chains[@]}" | tr -d '\r'
status=${PIPESTATUS[0]}
set -e
[ "$status" = 0 ] || echo "check-lab-chains: FAIL: Wine does not accept every lab certificate (exit code $status)" >&2
exit "$status"
