#!/usr/bin/env bash
# Checks that tools/lint.sh finds what it is there to find: in a small git
# repository of its own (never the real tree), with the project's
# .clang-format and .clang-tidy, it plants formatting differences and tidy
# warnings, in a source, in a header and in a header only another header
# includes, uncommitted, committed on main and committed on a branch, and
# expects lint.sh to fail on each, to name the planted file, to pass once
# the fault is gone, and --fix to mend it. Also that the clean tree passes
# and that on main the check always has files to read.
#
#   tools/lint-self-test.sh [CASE...]   every case, or those named
#   tools/lint-self-test.sh --list      the names of the cases
# Exits 1 and says which expectation failed.
set -euo pipefail

# The planted faults: a name, FILE, the text it had, the text planted, what
# fails (format or tidy) and what lint.sh says of it.
faults=(
  "format-in-source|src/demo/tally.cpp|    int count = 0;|    int count=0;|format|formatting differs"
  "format-in-header|src/demo/tally.h|int countOf(|int  countOf(|format|formatting differs"
  "tidy-in-source|src/demo/tally.cpp|    for (const Word& word : words)
        if (word == wanted) ++count;|    for (int i = 0; i < 3; ++i)
        if (words[i] == wanted) ++count;|tidy|[modernize-loop-convert"
  "tidy-in-header|src/demo/tally.h|int countOf(const Word& wanted);
|int countOf(const Word& wanted);

inline bool isEmpty(Word word) { return word.blank(); }
|tidy|[performance-unnecessary-value-param"
  "tidy-in-included-header|src/demo/words.h|isBlank(const Word& word)|isBlank(Word word)|tidy|[performance-unnecessary-value-param"
)
names=(clean-tree)
for fault in "${faults[@]}"; do names+=("${fault%%|*}"); done
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${names[@]}"
  exit 0
fi
chosen=("$@")
((${#chosen[@]})) || chosen=("${names[@]}")
for name in "${chosen[@]}"; do
  [[ " ${names[*]} " == *" $name "* ]] || { echo "lint-self-test: no case $name (--list names them)" >&2; exit 2; }
done
chose() { [[ " ${chosen[*]} " == *" $1 "* ]]; }

here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tree="$(cd "$scratch" && pwd -P)/tree"
mkdir -p "$tree/tools" "$tree/src/demo" "$tree/build"
cp "$here/tools/lint.sh" "$tree/tools/"
cp "$here/.clang-format" "$here/.clang-tidy" "$tree/"

# The repository's git knows nothing of the machine's or the user's
# settings (hooks, signing, identity).
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=lint GIT_AUTHOR_EMAIL=lint@localhost GIT_COMMITTER_NAME=lint GIT_COMMITTER_EMAIL=lint@localhost
git() { command git -C "$tree" "$@"; }

# Sources that need no library headers, so that tidy reads each in a
# fraction of a second.
cat >"$tree/src/demo/tally.h" <<'EOF'
#pragma once

#include "demo/words.h"

namespace demo {

// How many of the board's words are `wanted`.
int countOf(const Word& wanted);

}  // namespace demo
EOF
# Read only through tally.h.
cat >"$tree/src/demo/words.h" <<'EOF'
#pragma once

namespace demo {

// A word of the board; its letters stay the caller's.
class Word {
public:
    explicit Word(const char* letters) : letters_(letters) { ++alive; }
    Word(const Word& other) : letters_(other.letters_) { ++alive; }
    Word& operator=(const Word&) = default;
    ~Word() { --alive; }
    static inline int alive = 0;  // how many words there are

    bool operator==(const Word& other) const;
    bool blank() const { return *letters_ == '\0'; }

private:
    const char* letters_;
};

// Whether the word has no letters.
inline bool isBlank(const Word& word) { return word.blank(); }

}  // namespace demo
EOF
cat >"$tree/src/demo/tally.cpp" <<'EOF'
#include "demo/tally.h"

namespace demo {

bool Word::operator==(const Word& other) const {
    const char* mine = letters_;
    const char* theirs = other.letters_;
    while (*mine != '\0' && *mine == *theirs) {
        ++mine;
        ++theirs;
    }
    return *mine == *theirs;
}

int countOf(const Word& wanted) {
    const Word words[] = {Word("a"), Word("b"), Word("a")};
    int count = 0;
    for (const Word& word : words)
        if (word == wanted) ++count;
    return count;
}

}  // namespace demo
EOF
cat >"$tree/src/demo/main.cpp" <<'EOF'
#include "demo/tally.h"

int main() { return demo::countOf(demo::Word("a")) == 2 && !demo::isBlank(demo::Word("a")) ? 0 : 1; }
EOF
{
  echo "["
  for unit in tally main; do
    file="$tree/src/demo/$unit.cpp"
    echo "  {\"directory\": \"$tree/build\", \"command\": \"c++ -std=c++20 -I$tree/src -o $unit.o -c $file\","
    echo "   \"file\": \"$file\"}$([ $unit = main ] || echo ,)"
  done
  echo "]"
} >"$tree/build/compile_commands.json"
echo build/ >"$tree/.gitignore"
echo "A tally." >"$tree/README"
echo "add_library(demo tally.cpp)" >"$tree/src/demo/CMakeLists.txt"
git init -q -b main
git add -A
git commit -qm "A tally"

failures=0
# expect STATUS TEXT LINT-OPTIONS...: lint.sh exits with STATUS and says TEXT.
expect() {
  local want="$1" text="$2" got=0 out
  shift 2
  out="$("$tree/tools/lint.sh" "$@" 2>&1)" || got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED ($scene): lint.sh $* exited $got (expected $want) and should have said: $text"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok ($scene): lint.sh $* exits $got, saying: $text"
  fi
}

if chose clean-tree; then
  scene="the clean tree, its first commit on main"
  expect 0 "src/demo/tally.cpp"
  expect 0 "every source file: 4" --all
  expect 0 "tidy: no warnings" --tidy-only
fi

# Commits of no source file, one of them in src/: the check goes back to
# the newest that has one, and still reads something.
echo "More about the tally." >>"$tree/README"
git commit -qam "Say more"
echo "add_executable(board main.cpp)" >>"$tree/src/demo/CMakeLists.txt"
git commit -qam "Build a program"
if chose clean-tree; then
  scene="main after commits of no source file"
  expect 0 "src/demo/main.cpp"
  expect 0 "tidy reads 2 translation units" --tidy-only
fi

plant() {
  local text
  text="$(<"$tree/$1")"
  [[ "$text" == *"$2"* ]] || { echo "lint-self-test: the text to replace is not in $1" >&2; exit 2; }
  printf '%s\n' "${text/"$2"/"$3"}" >"$tree/$1"
}
for fault in "${faults[@]}"; do
  IFS='|' read -r -d '' name file old new check says <<<"$fault" || true
  chose "$name" || continue
  says="${says%$'\n'}"
  if [ "$check" = format ]; then other=--tidy-only; only=--format-only; else other=--format-only; only=--tidy-only; fi
  git checkout -q main

  scene="$check fault in $file, not committed"
  plant "$file" "$old" "$new"
  expect 1 "$says"
  expect 1 "$file" "$only"
  expect 0 "$file" "$other"
  [ "$check" = format ] && expect 1 "$says" --all --format-only

  scene="$check fault in $file, the newest commit on main"
  git commit -qam "Plant a $check fault"
  expect 1 "$says" "$only"
  scene="$check fault in $file, two commits back on main"
  git commit -q --allow-empty -m "Nothing"
  expect 1 "$says" "$only"
  git reset -q --hard HEAD~2

  scene="$check fault in $file, committed on a branch that main has left behind"
  git checkout -q -b change
  plant "$file" "$old" "$new"
  git commit -qam "Plant a $check fault"
  git checkout -q main
  echo "Still more." >>"$tree/README"
  git commit -qam "Main moves on"
  git checkout -q change
  expect 1 "$says" "$only"
  expect 1 "since HEAD left main" "$only"

  scene="$check fault in $file, fixed by --fix"
  expect 0 "" --fix "$only"
  text="$(<"$tree/$file")"
  if [[ "$text" == *"$new"* ]]; then
    echo "FAILED ($scene): the planted text is still there"
    failures=$((failures + 1))
  fi
  expect 0 ""
  git checkout -q -f main
  git branch -q -D change
  git reset -q --hard HEAD~1
  [ -z "$(git status --porcelain)" ] || { echo "FAILED: the tree is not clean again"; failures=$((failures + 1)); }
done

if chose clean-tree; then
  scene="the clean tree again"
  expect 0 "src/demo/tally.cpp" --all
fi

if ((failures)); then
  echo "lint-self-test: $failures expectations failed"
  exit 1
fi
echo "lint-self-test: every expectation held (${chosen[*]})"
