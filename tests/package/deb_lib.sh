# Shared by the package tests: builds the Debian package with cpack into a
# directory of the test's own and names the one .deb it gave.
#
# buildDeb CPACK CPACK_CONFIG OUT_DIR   sets $deb, or fails the test

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

buildDeb() {
  local cpack="$1" config="$2" out="$3"
  "$cpack" -G DEB --config "$config" -B "$out" >"$out.log" 2>&1 || {
    cat "$out.log" >&2
    fail "cpack did not build the package"
  }
  local debs=("$out"/querion_*.deb)
  ((${#debs[@]} == 1)) && [ -f "${debs[0]}" ] || fail "no single querion_*.deb in $out"
  deb="${debs[0]}"
}
