# Sourced by the scripts that cross-build a library from Debian's own source
# package (build-qt.sh, build-openssl.sh).
#   orvena_debian_source TAG PACKAGE[=VERSION]
# fetches and unpacks it into the current folder with Debian's patch series
# applied, from a Debian archive this machine is already set up for (adding
# deb-src entries for those archives first when there are none, as root).
# TAG prefixes the messages.

orvena_has_deb_src() {
    grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

# apt-get source needs a deb-src entry: add one for the Debian mirrors this
# machine already uses when none exists.
orvena_add_deb_src() {
    local tag=$1 src lst f
    [ "$(id -u)" -eq 0 ] || { echo "$tag: no deb-src entry; as root this script adds one" >&2; return 1; }
    src=/etc/apt/sources.list.d/orvena-deb-src.sources
    : > "$src.new"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Each stanza of type deb that names a Debian archive, as deb-src.
        awk 'BEGIN { RS=""; ORS="\n\n" }
             /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ && /URIs:[^\n]*\/debian/ {
                 sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' "$f" >> "$src.new"
    done
    lst=${src%.sources}.list
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # Each one-line deb entry that names a Debian archive, as deb-src.
        grep -E '^[[:space:]]*deb[[:space:]].*/debian' "$f" \
            | sed 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "$lst.new" || true
    done
    for f in "$src" "$lst"; do
        if [ -s "$f.new" ]; then mv "$f.new" "$f"; else rm -f "$f.new"; fi
    done
    orvena_has_deb_src || { echo "$tag: found no Debian archive to take a deb-src entry from" >&2; return 1; }
    echo "$tag: added deb-src entries under /etc/apt/sources.list.d/"
    apt-get update
}

orvena_debian_source() {
    local tag=$1 package=$2 uris known u origin
    orvena_has_deb_src || orvena_add_deb_src "$tag" || return 1

    # The source must come from a Debian archive this machine is set up for.
    uris=$(apt-get source --print-uris "$package" | grep -oE "^'[^']+'" | tr -d "'")
    [ -n "$uris" ] || { echo "$tag: apt-get source found nothing for $package" >&2; return 1; }
    known=$(grep -hoE '(URIs:[[:space:]]*|^deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?)[a-z]+://[^/[:space:]]+' \
                $(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true) \
            | grep -oE '[a-z]+://[^/[:space:]]+' | sort -u)
    for u in $uris; do
        origin=$(grep -oE '^[a-z]+://[^/]+' <<<"$u")
        grep -qxF "$origin" <<<"$known" || { echo "$tag: $u is not from a configured archive" >&2; return 1; }
        case "$u" in */debian/pool/*|*/debian-security/pool/*) ;; *) echo "$tag: $u is not a Debian pool file" >&2; return 1 ;; esac
    done
    echo "$tag: source from:"; printf '  %s\n' $uris

    # Downloads the .dsc and tarballs, checks them against the signed archive
    # index, unpacks and applies Debian's patch series (format 3.0 (quilt)).
    apt-get source "$package"
}
