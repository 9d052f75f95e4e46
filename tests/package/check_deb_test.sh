#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary directory and checks
# what a SysOp installing it gets: the control fields (name, version,
# maintainer, the dependencies the programs' link needs), every program
# as an executable with its manual page, the guide and the demo files; then
# each packaged door is run once from the unpacked tree and must log a
# missing configuration file under its own banner, the packaged
# qrionreport must say that the answers file is missing, and the packaged
# qrionsysop must answer for its version.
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

# The dependencies follow the programs' link: the programs link the
# system's shared libraries, and the package of every one they need is in
# Depends (the self-contained static programs are the release archive's,
# never the package's).
checkDependencies() {
  local programs=(qrionpcb qrionqbs qriondoor qrionreport qrionsysop) needed="" program library owner
  local multiarch
  multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
  libraryNeeds() { readelf -d "$1" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $NF); print $NF}'; }
  for program in "${programs[@]}"; do
    readelf -l "$work/root/usr/bin/$program" | grep -q INTERP || fail "the packaged $program is linked statically"
    needed+="$(libraryNeeds "$work/root/usr/bin/$program")"$'\n'
  done
  # A door loads curses only with its terminal console's module, which
  # names it, and whose own needs are in Depends too.
  for program in qrionpcb qrionqbs qriondoor; do
    ! libraryNeeds "$work/root/usr/bin/$program" | grep -q curses ||
      fail "the packaged $program links curses itself"
  done
  needed+="$(libraryNeeds "$work/root/$terminalModule")"$'\n'
  libraryNeeds "$work/root/$terminalModule" | grep -q '^libncursesw' || fail "the terminal console's module needs no curses"
  needed="$(sort -u <<<"$needed" | sed '/^$/d')"
  while read -r library; do
    owner="$(dpkg -S "*/$multiarch/$library" 2>/dev/null | head -n 1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "no installed package holds $library, which the programs need"
    [[ ", $depends" == *", $owner"* ]] || fail "the programs need $library, but Depends does not name $owner: $depends"
  done <<<"$needed"
  [ ! -e "$work/root/usr/share/lintian/overrides/querion" ] || fail "the package carries lintian overrides"
}

listing="$(dpkg-deb -c "$deb")"
# The path of each entry, and its mode for the programs.
paths="$(awk '{print $NF}' <<<"$listing")"
for program in qrionpcb qrionqbs qriondoor qrionreport qrionsysop; do
  grep -qx "./usr/bin/$program" <<<"$paths" || fail "the package has no /usr/bin/$program"
  mode="$(awk -v path="./usr/bin/$program" '$NF == path {print $1}' <<<"$listing")"
  [[ "$mode" == -rwxr-xr-x ]] || fail "/usr/bin/$program has mode $mode"
  grep -qE "^\./usr/share/man/man1/$program\.1(\.gz)?$" <<<"$paths" ||
    fail "the package has no manual page for $program"
done
# The terminal console's module, in the package's private directory of
# the host's multiarch, not executable.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
terminalModule="usr/lib/$multiarch/querion/querion-terminal-console.so"
grep -qx "./$terminalModule" <<<"$paths" || fail "the package has no /$terminalModule"
mode="$(awk -v path="./$terminalModule" '$NF == path {print $1}' <<<"$listing")"
[[ "$mode" == -rw-r--r-- ]] || fail "/$terminalModule has mode $mode"
for file in README.md guide.md files.md running.md report.md questionnaire.md console-protocol.md copyright changelog.gz; do
  grep -qx "./usr/share/doc/querion/$file" <<<"$paths" || fail "the package has no /usr/share/doc/querion/$file"
done
for file in QUERION.CNF QUESTION.TXT SURVEY.TXT NAMES.QRN PCBOARD.SYS DORINFO1.DEF DOOR32.SYS; do
  grep -qx "./usr/share/querion/demo/$file" <<<"$paths" || fail "the package has no demo file $file"
done

# The packaged programs themselves, unpacked: a configuration file that does
# not exist ends the visit with status 1 and the error line of step 30,
# under the program's banner.
dpkg-deb -x "$deb" "$work/root"
checkDependencies
declare -A banners=([qrionpcb]="PCB 12.x" [qrionqbs]="QBBS 2.x" [qriondoor]="DOOR.SYS")
for program in "${!banners[@]}"; do
  page="$(ls "$work"/root/usr/share/man/man1/"$program".1*)"
  title="^\\.TH ${program^^} 1"
  case "$page" in
    *.gz) zcat "$page" | grep -q "$title" || fail "the packaged manual page of $program has no .TH line" ;;
    *) grep -q "$title" "$page" || fail "the packaged manual page of $program has no .TH line" ;;
  esac
  mkdir "$work/node-$program"
  status=0
  (cd "$work/node-$program" && QUERION_CONSOLE=none QUERION_COM1=/dev/null QUERION_COM2=/dev/null \
    "$work/root/usr/bin/$program" missing.cnf </dev/null >/dev/null 2>&1) || status=$?
  [ "$status" = 1 ] || fail "the packaged $program ended with status $status, not 1"
  log="$(tr -d '\r' <"$work/node-$program/DERRORS.TXT")"
  expected="]===| Querion for ${banners[$program]}: Error [ 53 ] in line [ 30 ] at ["
  [[ "$log" == "$expected"* && "${log#"$expected"}" =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\ on\ [0-9]{2}-[0-9]{2}-[0-9]{4}\]$ ]] ||
    fail "the packaged $program logged \"$log\""
done
# A door asked for a terminal console loads the module of its own package
# (here on /dev/zero, which is no terminal: the door goes on without it).
mkdir "$work/node-console"
cp "$work"/root/usr/share/querion/demo/* "$work/node-console/"
loaded="$(cd "$work/node-console" && LD_DEBUG=files QUERION_CONSOLE=/dev/zero QUERION_COM1=/dev/null \
  QUERION_COM2=/dev/null timeout 60 "$work/root/usr/bin/qrionpcb" QUERION.CNF </dev/null 2>&1 >/dev/null)" || true
grep -q "file=$work/root/usr/bin/../lib/$multiarch/querion/querion-terminal-console.so .*dynamically loaded" \
  <<<"$loaded" || fail "the packaged qrionpcb did not load its terminal console's module: $loaded"
# The packaged report on the answers file the visit above never wrote: a
# missing file is its status 1, said on standard error.
status=0
report="$(cd "$work/node-qrionpcb" && "$work/root/usr/bin/qrionreport" 2>&1 >/dev/null)" || status=$?
[ "$status" = 1 ] && [[ "$report" == "qrionreport: ANSWERS.TXT: No such file or directory" ]] ||
  fail "the packaged qrionreport ended with status $status: $report"
[ "$("$work/root/usr/bin/qrionsysop" --version)" = "qrionsysop (Querion) $version" ] ||
  fail "the packaged qrionsysop does not give its version"
echo "PASS: $(basename "$deb")"
