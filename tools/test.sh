#!/usr/bin/env bash
# Builds everything and runs every test: unit, in-process visit and
# end-to-end tests of the real programs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
