#!/usr/bin/env bash
# The Debian package as cpack builds it must pass lintian with no error;
# warnings and notes are shown but do not fail the test.
#
# Usage: lintian_test.sh CPACK CPACK_CONFIG
# Exit status 77 (skipped) when lintian is missing.
set -euo pipefail

cpack="${1:?}"
config="${2:?}"
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/querion-lintian-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/deb_lib.sh"
buildDeb "$cpack" "$config" "$work/out"

status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors in $(basename "$deb") (status $status)"
echo "PASS: lintian finds no error in $(basename "$deb")"
