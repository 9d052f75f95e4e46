#!/usr/bin/env bash
# Installs what building (and testing) Querion needs on a Debian machine,
# when it is missing, and configures and builds the project in build/,
# saying each step as it starts.
#
# Usage: tools/setup.sh [TARGET...]
#   without targets: everything the tests need, and the whole build (what
#   tools/test.sh runs);
#   with targets (tools/run-demo.sh names the door it runs): only what
#   building the programs needs, and only those targets built. A build
#   directory made so has no tests until the next full set-up.
# QUERION_BUILD_TYPE sets the build type (default RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")

say() { echo "set-up: $*"; }

# What the programs are built with: CMake and g++, the curses headers of
# the local console, libutf8proc-dev (character data and widths),
# libtelnet-dev (the telnet layer) and zlib1g-dev (which libtelnet's
# archive needs).
build_packages=(cmake g++ make pkg-config libncurses-dev libutf8proc-dev libtelnet-dev zlib1g-dev)
# What the tests add: GoogleTest, libvterm, faketime and tmux for the
# visits; python3, chromium and libpng-dev: the report's tests read its CSV
# and JSON back, open its page in a browser and look at the screenshot;
# lintian and man-db check the package, whose Depends dpkg-dev's
# dpkg-shlibdeps finds in the programs; strace counts the benchmark's
# system calls and mawk is what its report figures are set beside and time
# measures their memory; python3 also reads the rooms' includes, and
# clang-format and clang-tidy are what tools/lint.sh runs, on the files git
# says a change touched.
test_packages=(libgtest-dev libvterm-dev faketime libfaketime tmux lintian man-db dpkg-dev python3 chromium libpng-dev
               strace mawk time clang-format clang-tidy git)
packages=("${build_packages[@]}")
((${#targets[@]})) || packages+=("${test_packages[@]}")

. tools/install-missing.sh
install_label="set-up: " install_missing "${packages[@]}"

build_type="${QUERION_BUILD_TYPE:-RelWithDebInfo}"
options=(-DCMAKE_BUILD_TYPE="$build_type" -DQUERION_WERROR=ON)
if ((${#targets[@]} == 0)); then
  options+=(-DQUERION_TESTS=ON)
elif [ ! -f build/CMakeCache.txt ]; then
  # A first build for the demo: the tests' packages may not be there yet.
  options+=(-DQUERION_TESTS=OFF)
fi
say "configuring build/ ($build_type)"
cmake -S . -B build "${options[@]}" >/dev/null
jobs="$(nproc)"
if ((${#targets[@]})); then
  say "building ${targets[*]} in build/ ($jobs jobs)"
  cmake --build build -j"$jobs" --target "${targets[@]}"
else
  say "building everything in build/ ($jobs jobs): the programs, the tests, the fuzz targets, the benchmark"
  cmake --build build -j"$jobs"
fi
