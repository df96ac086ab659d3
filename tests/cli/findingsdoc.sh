#!/bin/sh
# docs/findings.md must be what the catalogue gives now:
#   findingsdoc.sh PROGRAM COMMITTED_FILE
# Inside the lab (the program is a lab build). Regenerate with
#   tests/lab/lab-run -- build-tests/tests/cli/orvena-check-lab --list-findings > docs/findings.md
set -eu
program=$1
committed=$2
generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
"$program" --list-findings > "$generated"
if ! cmp -s "$generated" "$committed"; then
    echo "$committed is stale; the catalogue gives:" >&2
    diff -u "$committed" "$generated" >&2 || true
    exit 1
fi
echo "$committed matches the catalogue"
