#!/usr/bin/env bash
# Builds everything and runs every test: unit, in-process visit and
# end-to-end tests of the real programs. Then the same suite again, built
# with AddressSanitizer and UBSan in build-asan/: any sanitizer report, in
# a test program or in a door program a test started, fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 300

# Optimised a little and with line tables only: the sanitizers find the
# same faults, and the build takes half the time of the usual one.
asan="$here/build-asan"
cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQUERION_WERROR=ON \
  -DQUERION_SANITIZE=ON >/dev/null
cmake --build "$asan" -j"$(nproc)"
reports="$asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
cd "$asan"
# The package test builds a .deb of its build, which is no place for a
# sanitizer's runtime, and the benchmark's figures mean nothing under one;
# the byte-at-a-look audit of the e2e harness checks the tests, not the
# door, and the lint entries check the sources: both have run above;
# libfaketime's preload comes before that runtime in the doors some e2e
# tests start, which ASan allows once told so.
ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:verify_asan_link_order=0" \
  LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE "package|bench|audit|lint"
if grep -l -e "ERROR: " -e "runtime error" -r "$reports" >/dev/null; then
  echo "Sanitizer reports:" >&2
  grep -l -e "ERROR: " -e "runtime error" -r "$reports" | xargs cat >&2
  exit 1
fi
echo "Sanitizer pass: no reports."
