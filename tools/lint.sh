#!/usr/bin/env bash
# Checks the sources' format (.clang-format) and runs the curated checks of
# .clang-tidy, whose every warning is an error.
#
#   tools/lint.sh [--fix] [--all] [--base REV] [--format-only | --tidy-only] [BUILD_DIR]
#
#   (default)      check: the files changed since REV (default: where HEAD
#                  left main, or HEAD alone when there is no main), and the
#                  files not committed yet; exits 1 on any difference or warning
#   --all          every source file of src/, tests/, bench/ and fuzz/
#   --fix          format the files in place and let tidy apply its fixes,
#                  instead of reporting them
#   BUILD_DIR      a configured build directory, for its compile_commands.json
#                  (default: build)
#
# Tidy reads every translation unit with the build's flags, a few seconds
# each: over the whole tree that is minutes, so a test run checks the files
# a change touched, and --all is for the occasional sweep.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

fix=0 all=0 format=1 tidy=1 base="" build="build"
while (($#)); do
  case "$1" in
    --fix) fix=1 ;;
    --all) all=1 ;;
    --base) base="$2"; shift ;;
    --format-only) tidy=0 ;;
    --tidy-only) format=0 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    -*) echo "lint.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done

for tool in clang-format clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint.sh: $tool is missing (tools/setup.sh installs it)" >&2; exit 2; }
done

roots=(src tests bench fuzz)
files=()
if ((all)); then
  mapfile -t files < <(git ls-files -- "${roots[@]}" | grep -E '\.(cpp|h)$')
else
  if [ -z "$base" ]; then
    if git rev-parse -q --verify main >/dev/null; then base="$(git merge-base HEAD main)"; else base=HEAD; fi
  fi
  mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- "${roots[@]}";
                         git ls-files --others --exclude-standard -- "${roots[@]}"; } |
                       grep -E '\.(cpp|h)$' | sort -u)
fi
if ((${#files[@]} == 0)); then
  echo "lint.sh: no source files to check"
  exit 0
fi

status=0
if ((format)); then
  if ((fix)); then
    clang-format -i --style=file "${files[@]}"
  elif ! clang-format --dry-run -Werror --style=file "${files[@]}"; then
    echo "lint.sh: formatting differs (tools/lint.sh --fix formats the files)" >&2
    status=1
  fi
fi

if ((tidy)); then
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint.sh: no $build/compile_commands.json: configure the build first (tools/setup.sh)" >&2
    exit 2
  fi
  # Tidy reads translation units; a changed header is read through the
  # sources beside it that include it.
  units=()
  for file in "${files[@]}"; do
    case "$file" in
      *.cpp) units+=("$file") ;;
      *.h)
        name="$(basename "$file")"
        while IFS= read -r unit; do units+=("$unit"); done < <(
          grep -rlF --include='*.cpp' "/$name\"" "$(dirname "$file")" 2>/dev/null || true) ;;
    esac
  done
  mapfile -t units < <(printf '%s\n' "${units[@]}" | sort -u | while read -r unit; do
    grep -qF "\"file\": \"$here/$unit\"" "$build/compile_commands.json" && echo "$unit"; done)
  if ((${#units[@]})); then
    extra=()
    ((fix)) && extra+=(--fix)
    jobs="${QUERION_LINT_JOBS:-$(nproc)}"
    # Fixes are written into the files as each run ends: two runs at once
    # that fix the same header write over each other's edits.
    ((fix)) && jobs=1
    warnings="$(printf '%s\n' "${units[@]}" |
                xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet "${extra[@]}" 2>/dev/null |
                grep -E "(warning|error):" | sort -u || true)"
    if [ -n "$warnings" ]; then
      echo "$warnings"
      echo "lint.sh: clang-tidy found the warnings above" >&2
      status=1
    fi
  fi
fi
exit $status
