#!/usr/bin/env bash
# Starts a local visit on the demo files, in the terminal you run it from.
# The files are copied into a fresh scratch directory first, so the source
# tree is never written. Usage: tools/run-demo.sh [pcb|qbs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh" >/dev/null

build="${1:-pcb}"
case "$build" in
  pcb) program=qrionpcb; drop=PCBOARD.SYS ;;
  qbs) program=qrionqbs; drop=DORINFO1.DEF ;;
  *) echo "usage: $0 [pcb|qbs]" >&2; exit 2 ;;
esac

scratch="$(mktemp -d "${TMPDIR:-/tmp}/querion-demo-XXXXXX")"
cp "$here/demo/QUERION.CNF" "$here/demo/QUESTION.TXT" "$here/demo/NAMES.QRN" "$here/demo/$drop" "$scratch/"
cd "$scratch"
status=0
"$here/build/src/builds/$program" querion.cnf || status=$?
echo
echo "The visit ended with status $status. Its files are in $scratch:"
ls -l "$scratch"
exit "$status"
