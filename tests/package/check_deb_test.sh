#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary directory and checks
# what a SysOp installing it gets: the control fields (name, version,
# maintainer, the curses libraries among the dependencies), the programs as
# executables, their manual pages, the guide and the demo files; then the
# packaged qrionpcb is run once from the unpacked tree and must log a
# missing configuration file as the door does, the packaged qrionreport
# must say that the answers file is missing, and the packaged qrionsysop
# must answer for its version.
#
# Usage: check_deb_test.sh CPACK CPACK_CONFIG VERSION
set -euo pipefail

cpack="${1:?}"
config="${2:?}"
version="${3:?}"
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/querion-package-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/deb_lib.sh"
buildDeb "$cpack" "$config" "$work/out"
[[ "$(basename "$deb")" == "querion_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "the package is named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = querion ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends="$(field Depends)"
for library in libncursesw6 libtinfo6; do
  [[ ", $depends" == *", $library"* ]] || fail "Depends does not name $library: $depends"
done

listing="$(dpkg-deb -c "$deb")"
# The path of each entry, and its mode for the programs.
paths="$(awk '{print $NF}' <<<"$listing")"
for program in qrionpcb qrionqbs qrionreport qrionsysop; do
  grep -qx "./usr/bin/$program" <<<"$paths" || fail "the package has no /usr/bin/$program"
  mode="$(awk -v path="./usr/bin/$program" '$NF == path {print $1}' <<<"$listing")"
  [[ "$mode" == -rwxr-xr-x ]] || fail "/usr/bin/$program has mode $mode"
  grep -qE "^\./usr/share/man/man1/$program\.1(\.gz)?$" <<<"$paths" ||
    fail "the package has no manual page for $program"
done
for file in README.md guide.md files.md running.md report.md console-protocol.md copyright changelog.gz; do
  grep -qx "./usr/share/doc/querion/$file" <<<"$paths" || fail "the package has no /usr/share/doc/querion/$file"
done
for file in QUERION.CNF QUESTION.TXT NAMES.QRN PCBOARD.SYS DORINFO1.DEF; do
  grep -qx "./usr/share/querion/demo/$file" <<<"$paths" || fail "the package has no demo file $file"
done

# The packaged program itself, unpacked: a configuration file that does not
# exist ends the visit with status 1 and the error line of step 30.
dpkg-deb -x "$deb" "$work/root"
page="$(ls "$work"/root/usr/share/man/man1/qrionpcb.1*)"
case "$page" in
  *.gz) zcat "$page" | grep -q '^\.TH QRIONPCB 1' || fail "the packaged manual page has no .TH line" ;;
  *) grep -q '^\.TH QRIONPCB 1' "$page" || fail "the packaged manual page has no .TH line" ;;
esac
mkdir "$work/node"
status=0
(cd "$work/node" && QUERION_CONSOLE=none QUERION_COM1=/dev/null QUERION_COM2=/dev/null \
  "$work/root/usr/bin/qrionpcb" missing.cnf </dev/null >/dev/null 2>&1) || status=$?
[ "$status" = 1 ] || fail "the packaged qrionpcb ended with status $status, not 1"
log="$(tr -d '\r' <"$work/node/DERRORS.TXT")"
[[ "$log" =~ ^\]===\|\ Querion\ for\ PCB\ 12\.x:\ Error\ \[\ 53\ \]\ in\ line\ \[\ 30\ \]\ at\ \[[0-9:]{8}\ on\ [0-9-]{10}\]$ ]] ||
  fail "the packaged qrionpcb logged \"$log\""
# The packaged report on the answers file the visit above never wrote: a
# missing file is its status 1, said on standard error.
status=0
report="$(cd "$work/node" && "$work/root/usr/bin/qrionreport" 2>&1 >/dev/null)" || status=$?
[ "$status" = 1 ] && [[ "$report" == "qrionreport: ANSWERS.TXT: No such file or directory" ]] ||
  fail "the packaged qrionreport ended with status $status: $report"
[ "$("$work/root/usr/bin/qrionsysop" --version)" = "qrionsysop (Querion) $version" ] ||
  fail "the packaged qrionsysop does not give its version"
echo "PASS: $(basename "$deb")"
