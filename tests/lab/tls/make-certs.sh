#!/usr/bin/env bash
# Makes the lab's certificate authority and the TLS sites' certificates in
# DIR, a fresh temporary folder of the test that runs it (TlsLab in
# tests/support). Nothing made here outlives that folder, and nothing here is
# committed: every key is new at every lab start.
#
#   make-certs.sh DIR
#
# In DIR afterwards:
#   root.pem                  the lab root, trusted inside the lab only
#   <site>.crt, <site>.key    what the site's nginx server block serves: the
#                             leaf, followed by the intermediate where the
#                             site sends it
#   aia/                      what the authorities' own web server serves
#                             (nginx, 127.0.83.20 port 80): the issuers' certificates
#                             that leaves name in Authority Information Access
#   hosting/<name>.crt, .key  the valid certificate (leaf and intermediate)
#                             of each plain-http web site of the hosting
#                             provider, for its port 443; www.<name> links to
#                             the same files
# The sites are those of tests/lab/README.md, "TLS sites".
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: make-certs.sh DIR" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$1"
cnf=$here/lab-ca.cnf
# The configuration names both in every section.
export SAN=DNS:unused.test CA_DIR=. AIA=http://unused.test/

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
# An OpenSSL time stamp (UTC) for a date(1) offset such as "-60 days".
stamp() { date -u -d "$1" +%Y%m%d%H%M%SZ; }
# A fresh signing authority: its own index and serial.
ca_folder() { mkdir -p "$1/issued"; : > "$1/index.txt"; echo 1000 > "$1/serial"; }

# Wine 8's crypt32, which checks every chain for the Windows tests (Qt's
# Schannel backend asks it), calls an ECDSA signature invalid when its r or
# s is shorter than the curve's 32 bytes (a leading zero byte: about one
# signature in 128), where Windows and OpenSSL accept it. ECDSA signs with a
# fresh random number each time, so such a certificate is simply made again.
# The hex digits of a P-256 signature's r and s at their full width.
full_width_digits=64
# A bound on the attempts: a run of 20 short signatures never comes (2^-140).
max_signing_attempts=20
# full_width_signature CERT: true when r and s of CERT's signature (its
# first certificate's) are both full width.
full_width_signature() {
    local offset
    offset=$(openssl asn1parse -in "$1" | tail -n1 | cut -d: -f1 | tr -d ' ')
    [ "$(openssl asn1parse -in "$1" -strparse "$offset" \
         | grep -cE "INTEGER +:[0-9A-F]{$full_width_digits}\$")" = 2 ]
}
# full_width CERT COMMAND...: runs COMMAND, which makes CERT, until CERT's
# signature is full width.
full_width() {
    local cert=$1 attempt
    shift
    for ((attempt = 1; attempt <= max_signing_attempts; attempt++)); do
        "$@" || return 1
        if full_width_signature "$cert"; then return 0; fi
    done
    echo "make-certs.sh: no full-width signature for $cert in $max_signing_attempts attempts" >&2
    return 1
}

# root NAME CN: a self-signed authority.
root() {
    ca_folder "$1"
    key "$1/ca.key"
    full_width "$1/ca.pem" openssl req -x509 -new -config "$cnf" -extensions v3_root -key "$1/ca.key" \
        -subj "/O=Orvena Lab/CN=$2" -days 3650 -out "$1/ca.pem"
}
# sign CA CSR OUT EXTENSIONS START END
sign() {
    CA_DIR=$1 full_width "$3" quietly openssl ca -batch -notext -config "$cnf" -extensions "$4" \
        -keyfile "$1/ca.key" -cert "$1/ca.pem" -in "$2" -out "$3" \
        -startdate "$5" -enddate "$6"
}
quietly() { "$@" 2>/dev/null; }
# intermediate NAME CN PARENT
intermediate() {
    ca_folder "$1"
    key "$1/ca.key"
    openssl req -new -config "$cnf" -key "$1/ca.key" -subj "/O=Orvena Lab/CN=$2" -out "$1/ca.csr"
    sign "$3" "$1/ca.csr" "$1/ca.pem" v3_intermediate "$(stamp '-1 day')" "$(stamp '+3650 days')"
}
# leaf SITE CA START END CHAIN DNSNAMES...: a certificate for the names,
# signed by CA; CHAIN "full" appends the CA's certificate to what is served.
# With ISSUER_URL set, the certificate names its issuer's certificate there
# (Authority Information Access, caIssuers), as public authorities' do.
leaf() {
    local site=$1 ca=$2 start=$3 end=$4 chain=$5 extensions=v3_leaf
    shift 5
    key "$site.key"
    SAN=$(printf 'DNS:%s,' "$@"); SAN=${SAN%,}
    openssl req -new -config "$cnf" -key "$site.key" -subj "/CN=$1" -out "$site.csr"
    if [ -n "${ISSUER_URL:-}" ]; then extensions=v3_leaf_aia; fi
    SAN=$SAN AIA=${ISSUER_URL:-$AIA} sign "$ca" "$site.csr" "$site.crt" "$extensions" "$start" "$end"
    if [ "$chain" = full ]; then cat "$ca/ca.pem" >> "$site.crt"; fi
    rm -f "$site.csr"
}

root rootca "Orvena Lab Root CA"
intermediate interca "Orvena Lab Issuing CA" rootca
# Another authority that nothing trusts.
root otherroot "Unknown Lab Root CA"
intermediate otherca "Unknown Lab Issuing CA" otherroot
cp rootca/ca.pem root.pem

now_start=$(stamp '-1 day')
year_end=$(stamp '+365 days')
leaf secure.test interca "$now_start" "$year_end" full secure.test www.secure.test
leaf tohttps.test interca "$now_start" "$year_end" full tohttps.test www.tohttps.test
leaf expired.test interca "$(stamp '-90 days')" "$(stamp '-30 days')" full expired.test www.expired.test
leaf notyet.test interca "$(stamp '+30 days')" "$(stamp '+395 days')" full notyet.test www.notyet.test
leaf wrongname.test interca "$now_start" "$year_end" full other-name.test www.other-name.test
# The hour on top keeps "5 days left" true for the whole of a test run.
leaf expiring.test interca "$(stamp '-85 days')" "$(stamp '+5 days +1 hour')" full expiring.test www.expiring.test
# The authorities' web server (tests/lab/nginx/tls.conf.in, 127.0.83.20)
# serves their certificates as authorities do: DER, application/pkix-cert.
# Beside them a PEM copy, an answer that is no certificate and one past the
# 16 KiB a client fetches, for the fetch's own test.
issuers=http://127.0.83.20
mkdir -p aia
openssl x509 -in interca/ca.pem -outform DER -out aia/issuing-ca.crt
cp interca/ca.pem aia/issuing-ca.pem
openssl x509 -in otherca/ca.pem -outform DER -out aia/unknown-issuing-ca.crt
echo "not a certificate" > aia/garbage.crt
head -c 20000 /dev/zero > aia/oversized.crt
# Only the leaf is served: its issuer is missing from what the server sends,
# and it names the lab's intermediate, which chains to the trusted root.
ISSUER_URL=$issuers/issuing-ca.crt leaf nochain.test interca "$now_start" "$year_end" leaf nochain.test www.nochain.test
# The same without naming its issuer: nothing tells a client who that is.
leaf nochain-noaia.test interca "$now_start" "$year_end" leaf nochain-noaia.test www.nochain-noaia.test
leaf unknownca.test otherca "$now_start" "$year_end" full unknownca.test www.unknownca.test
# Leaves of the authority nobody trusts, sent alone: naming no issuer, and
# naming the unknown intermediate.
leaf unknownca-leaf.test otherca "$now_start" "$year_end" leaf unknownca-leaf.test www.unknownca-leaf.test
ISSUER_URL=$issuers/unknown-issuing-ca.crt leaf unknownca-aia.test otherca "$now_start" "$year_end" leaf unknownca-aia.test www.unknownca-aia.test
leaf tls10.test interca "$now_start" "$year_end" full tls10.test www.tls10.test
# The check service's front (RemoteLab: orvena-checkd behind nginx), and a
# site whose certificate something on this computer's way replaces: the
# site's own, and the one of an intercepting proxy from another authority.
leaf check.orvena.test interca "$now_start" "$year_end" full check.orvena.test
leaf intercepted.test interca "$now_start" "$year_end" full intercepted.test www.intercepted.test
leaf intercepted-proxy otherca "$now_start" "$year_end" full intercepted.test www.intercepted.test

# Two addresses of one site: the second still serves an old, expired
# certificate (half-tls-old.test.crt, for the same names).
leaf half-tls.test interca "$now_start" "$year_end" full half-tls.test www.half-tls.test
leaf half-tls-old.test interca "$(stamp '-90 days')" "$(stamp '-30 days')" full half-tls.test www.half-tls.test
# Issued for the domain alone: www fails the name check.
leaf apexcert.test interca "$now_start" "$year_end" full apexcert.test
# 90-day certificates: 20 days left (its renewal at 30 is overdue), 40 left.
leaf renew-late.test interca "$(stamp '-70 days')" "$(stamp '+20 days +1 hour')" full renew-late.test www.renew-late.test
leaf renew-ok.test interca "$(stamp '-50 days')" "$(stamp '+40 days +1 hour')" full renew-ok.test www.renew-ok.test
# The lab's RDAP registry (rdap.lab, 127.0.44.1) for .test: the bootstrap
# file and a domain object per name, dated from this start; every other
# name of .test is registered for a year (registered.json).
leaf rdap.lab interca "$now_start" "$year_end" full rdap.lab
mkdir -p rdap/rdap/domain
rdap_date() { date -u -d "$1" +%Y-%m-%dT%H:%M:%SZ; }
rdap_domain() {
    printf '{"objectClassName":"domain","ldhName":"%s","rdapConformance":["rdap_level_0"],"events":[{"eventAction":"registration","eventDate":"2020-01-01T00:00:00Z"},{"eventAction":"expiration","eventDate":"%s"}]}\n' "$1" "$2"
}
printf '{"version":"1.0","publication":"%s","description":"The lab'"'"'s RDAP bootstrap","services":[[["test"],["https://rdap.lab/rdap/"]]]}\n' \
    "$(rdap_date now)" > rdap/dns.json
rdap_domain "" "$(rdap_date '+365 days')" > rdap/rdap/registered.json
rdap_domain rdap-soon.test "$(rdap_date '+20 days +1 hour')" > rdap/rdap/domain/rdap-soon.test

# selfsigned SITE EXTENSIONS
selfsigned() {
    key "$1.key"
    SAN="DNS:$1,DNS:www.$1" full_width "$1.crt" openssl req -x509 -new -config "$cnf" -extensions "$2" \
        -key "$1.key" -subj "/CN=$1" -days 365 -out "$1.crt"
}
selfsigned selfsigned.test v3_selfsigned
selfsigned selfsigned-leaf.test v3_selfsigned_leaf

# The plain-http web sites of the lab (NginxLab, port 80) that end in 200 get
# a valid certificate for https too, one each, so that the look at https
# that follows a plain-http chain finds it working; nginx picks the files by
# the name the client sends (tests/lab/nginx/tls.conf.in). One key serves
# them all: only the certificates differ. Keep in step with
# TlsLab::hostingSites().
hosting_sites=(
    good.test stale-ns.test stale-a.test late.test mixed-ns.test elsewhere.test badns.test
    foreign-a.test multi-a.test cname.test twocname.test glueless.test foreign.test dupaddr.test
    redirect301.test redirect302.test redirect303.test redirect307.test redirect308.test
    mixed-chain.test port8080.test chain9.test chain10.test
    relative-root.test relative-path.test relative-net.test
    moved.test moved-dead.test added-a.test hosts.test half-web.test
    aaaa.test foreign-aaaa.test stale-aaaa.test
    ns-silent.test ns-refusing.test old-serial.test ns-differ.test wrong-glue.test ds-unsigned.test ds-mismatch.test signed.test
    dnssec-expired.test dnssec-notyet.test dnssec-expiring.test dnssec-keyroll.test dnssec-badsig.test dnssec-unsigned-set.test ds-sha384.test alg5.test alg7.test alg8.test alg10.test alg14.test alg15.test alg16.test signed-n3.ru
    noaa.test recursive-ns.test noedns.test notcp.test v6ns.test cname-sub.test
    nowww.test wwwonly.test v6-refused.test rdap-soon.test caa-other.test caa-ok.test reg-soon.ru reg-lapsed.ru reg-ok.ru
)
mkdir -p hosting
key hosting/site.key
for site in "${hosting_sites[@]}"; do
    SAN="DNS:$site,DNS:www.$site"
    openssl req -new -config "$cnf" -key hosting/site.key -subj "/CN=$site" -out "hosting/$site.csr"
    SAN=$SAN sign interca "hosting/$site.csr" "hosting/$site.crt" v3_leaf "$now_start" "$year_end"
    cat interca/ca.pem >> "hosting/$site.crt"
    cp hosting/site.key "hosting/$site.key"
    ln -s "$site.crt" "hosting/www.$site.crt"
    ln -s "$site.key" "hosting/www.$site.key"
    rm -f "hosting/$site.csr"
done

# Every certificate made above, the authorities' too, is one Wine can verify
# (full_width): a signing added without it fails here, now and then, rather
# than a Windows test run.
while IFS= read -r cert; do
    full_width_signature "$cert" || { echo "make-certs.sh: $cert has a short signature (made without full_width)" >&2; exit 1; }
done < <(find . \( -path ./aia -o -name issued \) -prune -o -type f \( -name '*.crt' -o -name '*.pem' \) -print)
