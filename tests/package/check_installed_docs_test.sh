#!/usr/bin/env bash
# The installed package's documentation, followed as a SysOp would follow
# it: the .deb is installed (dpkg -i, when the test runs as root in CI and
# no querion package is installed already; otherwise it is unpacked with
# dpkg-deb -x into a root of the test's own), then every page in
# /usr/share/doc/querion is opened, every relative link in it followed to
# its file and, for a #fragment, to a heading of that page, and every
# installed path the pages and manual pages name must exist. Every manual
# page is formatted by man, which must report no problem.
#
# The source tree's README, which is not installed, has its links checked
# the same way.
#
# Usage: check_installed_docs_test.sh CPACK CPACK_CONFIG SOURCE_DIR
# Exit status 77 (skipped) when dpkg-deb, perl or man is missing.
set -euo pipefail

cpack="${1:?}"
config="${2:?}"
source_dir="${3:?}"
for tool in dpkg-deb perl man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/querion-docs-test-XXXXXX")"
installed=""
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge querion >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/deb_lib.sh"
buildDeb "$cpack" "$config" "$work/out"

# --- Installing ---------------------------------------------------------------
# A real installation is left alone, and so is a dpkg told to leave out
# documentation (as slim container images are), where the pages would be
# missing for a reason that is not the package's.
already="$(dpkg-query -W -f='${Status}' querion 2>/dev/null || true)"
excluded="$(grep -rhsE '^path-exclude.*/usr/share/(doc|man)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d || true)"
if [ "$(id -u)" = 0 ] && [ "${CI:-}" = true ] && [[ "$already" != *"install ok installed"* ]] && [ -z "$excluded" ]; then
  installed=yes
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i $deb failed"; }
  root=""
  echo "installed $(basename "$deb") with dpkg -i"
else
  dpkg-deb -x "$deb" "$work/root"
  root="$work/root"
  echo "unpacked $(basename "$deb") into $root"
fi
docs="$root/usr/share/doc/querion"

# --- The pages ------------------------------------------------------------------
pages=("$docs"/*.md)
((${#pages[@]} >= 5)) || fail "only ${#pages[@]} pages in $docs"
for page in "${pages[@]}"; do
  [ -s "$page" ] || fail "$page is empty"
  iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "$page is not UTF-8 text"
done

# Every relative link of every page: the file it names exists beside the
# page, and a #fragment names a heading of the page it points at (GitHub's
# anchors: lower case, punctuation dropped, blanks become hyphens). Links in
# fenced code blocks are not links.
perl -e '
  use strict; use warnings;
  my $bad = 0;
  sub anchors {
    my ($file) = @_;
    open(my $in, "<", $file) or return ();
    my (%seen, $fenced);
    while (my $line = <$in>) {
      if ($line =~ /^```/) { $fenced = !$fenced; next; }
      next if $fenced or $line !~ /^#+\s+(.*?)\s*$/;
      my $slug = lc $1;
      $slug =~ s/[^a-z0-9 _-]//g;
      $slug =~ s/ /-/g;
      my $n = $seen{$slug}++;
      $seen{$n ? "$slug-$n" : $slug} = 1;
    }
    return %seen;
  }
  for my $page (@ARGV) {
    open(my $in, "<", $page) or die "$page: $!";
    my ($text, $fenced) = ("", 0);
    while (my $line = <$in>) {
      if ($line =~ /^```/) { $fenced = !$fenced; next; }
      $text .= $line unless $fenced;
    }
    (my $dir = $page) =~ s{/[^/]*$}{};
    my $links = 0;
    while ($text =~ /\]\(([^)\s]+)\)/g) {
      my $target = $1;
      next if $target =~ /^[a-z]+:/;
      $links++;
      my ($path, $fragment) = split /#/, $target, 2;
      my $file = $path eq "" ? $page : "$dir/$path";
      if (!-e $file) { print STDERR "$page: link $target: no $file\n"; $bad++; next; }
      next unless defined $fragment;
      my %anchors = anchors($file);
      if (!$anchors{$fragment}) { print STDERR "$page: link $target: no heading #$fragment in $file\n"; $bad++; }
    }
    print "$page: $links relative links\n";
  }
  exit($bad ? 1 : 0);
' "${pages[@]}" "$source_dir/README.md" || fail "links in the pages do not resolve"

# --- The manual pages -------------------------------------------------------------
for program in qrionpcb qrionqbs qriondoor; do
  if [ -n "$installed" ]; then
    page="$(man -w "$program")" || fail "man does not find $program"
    [[ "$page" == /usr/share/man/man1/$program.1* ]] || fail "man finds $program at $page"
  else
    page="$(ls "$root"/usr/share/man/man1/"$program".1*)"
  fi
  text="$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")" || fail "man cannot format $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man reports problems in $page"; }
  grep -q "^NAME" <<<"$text" && grep -q "$program" <<<"$text" || fail "the formatted $page has no NAME section"
  case "$page" in
    *.gz) zcat "$page" >"$work/$program.1" ;;
    *) cp "$page" "$work/$program.1" ;;
  esac
done

# Paths of the package that the pages and manual pages name: each is there.
named="$(grep -ohE '/usr/(bin/qrion|share/(querion|doc/querion|man/man1))[A-Za-z0-9_./-]*' \
  "${pages[@]}" "$work"/qrion*.1 | sed 's/[.,]*$//' | sort -u)"
[ -n "$named" ] || fail "the pages name no installed path"
while read -r path; do
  [ -e "$root$path" ] || fail "the docs name $path, which the package does not install"
done <<<"$named"
echo "PASS: $(wc -l <<<"$named") installed paths named in the docs exist; every relative link resolves"
