#!/usr/bin/env bash
# What watching a node costs, in one command: builds a release build of the
# door, qrionsysop and the driver in build-bench/ and prints the table of
# figures, the watched door beside the same door unwatched. Arguments go to
# the driver: --quick for small sizes and short waits.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-bench"

configure() {
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUERION_TESTS=OFF >/dev/null
}

if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! configure; then
  "$here/tools/setup.sh"
  configure
fi
cmake --build "$build" --target querion_console_bench -j"$(nproc)" >/dev/null
exec "$build/bench/querion_console_bench" "$@"
