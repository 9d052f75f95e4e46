#!/usr/bin/env bash
# Checks the sources' format (.clang-format) and runs the curated checks of
# .clang-tidy, whose every warning is an error.
#
#   tools/lint.sh [--fix] [--all] [--base REV] [--format-only | --tidy-only] [BUILD_DIR]
#
#   (default)      check the files a change touched, and the files not
#                  committed yet; exits 1 on any difference or warning.
#                  The change: the commits since HEAD left main; on main
#                  itself (or a clean clone of it, or with no main at all),
#                  the newest commit that changed a source file
#   --base REV     the change: everything since REV
#   --all          every source file of src/, tests/, bench/ and fuzz/
#   --fix          format the files in place and let tidy apply its fixes,
#                  instead of reporting them
#   BUILD_DIR      a configured build directory, for its compile_commands.json
#                  (default: build)
#
# Either check says which files it read. Tidy reads every translation unit
# with the build's flags, a few seconds each, as many at once as there are
# processors (QUERION_LINT_JOBS sets another number): over the whole tree
# that is minutes, so the test command checks a change's files, and --all
# is for the occasional sweep.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

fix=0 all=0 format=1 tidy=1 base="" build="build"
while (($#)); do
  case "$1" in
    --fix) fix=1 ;;
    --all) all=1 ;;
    --base) base="${2:?lint.sh: --base needs a revision}"; shift ;;
    --format-only) tidy=0 ;;
    --tidy-only) format=0 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    -*) echo "lint.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done

say() { echo "lint.sh: $*"; }
fail() { echo "lint.sh: $*" >&2; exit 2; }

tools=()
((format)) && tools+=(clang-format)
((tidy)) && tools+=(clang-tidy)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$here is not a git checkout: no way to tell its files"

roots=(src tests bench fuzz)
# The sources under them, as git's patterns (whose * also matches a /).
patterns=()
for root in "${roots[@]}"; do patterns+=("$root/*.c" "$root/*.cpp" "$root/*.h"); done
sources() { grep -E '\.(c|cpp|h)$' | sort -u || true; }
# The sources changed since $1, committed or not, and the new ones.
changed_since() {
  { git diff --name-only --diff-filter=ACMR "$1" -- "${roots[@]}"
    git ls-files --others --exclude-standard -- "${roots[@]}"; } | sources
}
# The parent of the newest commit (at HEAD or before) that changed a source
# file; the empty tree when that commit is the first.
before_newest_source_commit() {
  local newest
  newest="$(git log -1 --format=%H HEAD -- "${patterns[@]}")"
  [ -n "$newest" ] || fail "no commit has any source file"
  if git rev-parse -q --verify "$newest^" >/dev/null; then
    echo "$newest^"
  elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    fail "a shallow clone: the parent of $(git rev-parse --short "$newest") is not there to compare with" \
         "(git fetch --deepen=1, or give --base REV or --all)"
  else
    git hash-object -t tree /dev/null
  fi
}
describe() { git log -1 --format='%h ("%s")' "$1" 2>/dev/null || echo "the empty tree"; }

files=()
if ((all)); then
  mapfile -t files < <(git ls-files -- "${roots[@]}" | sources)
  what="every source file"
else
  given="$base"
  if [ -n "$base" ]; then
    git rev-parse -q --verify "$base^{commit}" >/dev/null || fail "no such revision: $base"
    what="the files changed since $(describe "$base")"
  else
    main=""
    for candidate in main origin/main; do
      if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then main="$candidate"; break; fi
    done
    fork=""
    [ -n "$main" ] && fork="$(git merge-base HEAD "$main" || true)"
    if [ -n "$fork" ] && [ "$fork" != "$(git rev-parse HEAD)" ]; then
      base="$fork"
      what="the files changed since HEAD left $main at $(describe "$base")"
    fi
  fi
  [ -n "$base" ] && mapfile -t files < <(changed_since "$base")
  # On main, or a change of no source file: the newest change of one, so
  # that the check always has something to read.
  if ((${#files[@]} == 0)) && [ -z "$given" ]; then
    [ -n "$base" ] && say "$what: none"
    newest="$(git log -1 --format=%H HEAD -- "${patterns[@]}")"
    base="$(before_newest_source_commit)"
    what="the files changed since before $(describe "$newest"), the newest commit that changed a source"
    mapfile -t files < <(changed_since "$base")
  fi
fi
if ((${#files[@]} == 0)); then
  say "$what: none"
  exit 0
fi
say "$what: ${#files[@]}"
if ((!all)); then printf '  %s\n' "${files[@]}"; fi

status=0
if ((format)); then
  if ((fix)); then
    clang-format -i --style=file "${files[@]}"
    say "formatted ${#files[@]} files"
  elif ! printf '%s\0' "${files[@]}" | xargs -0 -n 64 clang-format --dry-run -Werror --style=file; then
    echo "lint.sh: formatting differs (tools/lint.sh --fix formats the files)" >&2
    status=1
  else
    say "format: ${#files[@]} files as .clang-format has them"
  fi
fi

if ((tidy)); then
  [ -f "$build/compile_commands.json" ] ||
    fail "no $build/compile_commands.json: configure the build first (tools/setup.sh)"
  build="$(cd "$build" && pwd)"
  in_build() { grep -qF "\"file\": \"$here/$1\"" "$build/compile_commands.json"; }
  # Tidy reads translation units; a header is read through one unit that
  # includes it: its own .cpp, else one beside it, else one elsewhere, else
  # one that reads a header including it.
  # includers EXT FILE: the files of that extension that include FILE, those
  # beside it first.
  includers() {
    local dir name
    dir="$(dirname "$2")" name="$(basename "$2")"
    { grep -lF -e "\"$name\"" -e "/$name\"" "$dir"/*."$1" 2>/dev/null || true
      git ls-files -- "${roots[@]}" | grep -E "\.$1\$" | xargs grep -lF "$(basename "$dir")/$name\"" 2>/dev/null ||
        true; } | awk '!seen[$0]++'
  }
  # unit_of HEADER DEPTH: one unit of this build that reads HEADER.
  unit_of() {
    local candidate
    for candidate in "${1%.h}.cpp" $(includers cpp "$1"); do
      if [ -f "$candidate" ] && in_build "$candidate"; then echo "$candidate"; return; fi
    done
    (($2 < 4)) || return 0
    for candidate in $(includers h "$1"); do
      candidate="$(unit_of "$candidate" $(($2 + 1)))"
      if [ -n "$candidate" ]; then echo "$candidate"; return; fi
    done
  }
  units=() skipped=() through=()
  for file in "${files[@]}"; do
    case "$file" in
      *.c|*.cpp) unit="$file"; in_build "$file" || unit="" ;;
      *.h) unit="$(unit_of "$file" 0)"; [ -z "$unit" ] || through+=("$file through $unit") ;;
    esac
    if [ -n "$unit" ]; then units+=("$unit"); else skipped+=("$file"); fi
  done
  mapfile -t units < <(printf '%s\n' "${units[@]}" | sed '/^$/d' | sort -u)
  ((${#skipped[@]})) && say "no unit of this build reads $(printf '%s ' "${skipped[@]}")(tidy leaves them out)"
  if ((${#units[@]})); then
    if ((fix)); then
      # One unit at a time: units that share a header would each apply its
      # fix. What tidy cannot fix itself, the check below reports.
      for unit in "${units[@]}"; do clang-tidy -p "$build" --quiet --fix "$unit" >/dev/null 2>&1 || true; done
      say "tidy applied its fixes to what ${#units[@]} translation units read"
    fi
    jobs="${QUERION_LINT_JOBS:-$(nproc)}"
    say "tidy reads ${#units[@]} translation units, $jobs at a time:"
    printf '  %s\n' "${units[@]}"
    ((${#through[@]} == 0)) || { say "and the headers:"; printf '  %s\n' "${through[@]}"; }
    out="$(mktemp -d)"
    trap 'rm -rf "$out"' EXIT
    tidy_one() {
      local log="$out/$(tr / _ <<<"$1")"
      clang-tidy -p "$build" --quiet "$1" >"$log.out" 2>&1 && echo 0 >"$log.rc" || echo $? >"$log.rc"
    }
    running=0
    for unit in "${units[@]}"; do
      if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
      tidy_one "$unit" &
      running=$((running + 1))
    done
    wait
    warnings="$(cat "$out"/*.out | grep -E '(warning|error):' | sort -u || true)"
    if [ -n "$warnings" ]; then
      echo "$warnings"
      echo "lint.sh: clang-tidy found the warnings above" >&2
      status=1
    fi
    # A unit tidy could not read at all says so on its own.
    for unit in "${units[@]}"; do
      log="$out/$(tr / _ <<<"$unit")"
      if [ "$(cat "$log.rc")" != 0 ] && ! grep -qE '(warning|error):' "$log.out"; then
        cat "$log.out" >&2
        echo "lint.sh: clang-tidy failed on $unit" >&2
        status=1
      fi
    done
    ((status)) || say "tidy: no warnings"
  fi
fi
exit $status
