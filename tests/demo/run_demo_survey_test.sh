#!/usr/bin/env bash
# The demo survey as a SysOp trying the marked question file would run it:
# tools/run-demo.sh survey in an 80x25 terminal (a detached tmux session on
# a private socket), answered key by key: an option refused and one taken,
# a question skipped by its %if, the results shown, a required answer
# refused, a review that changes an answer and so asks the skipped
# question; then the record the visit left in ANSWERS.TXT.
#
# Usage: run_demo_survey_test.sh pcb|qbs|door
# Environment: QUERION_SOURCE_DIR (the source tree), QUERION_BUILD_DIR (the
# build whose programs are run). Exit status 77 means tmux is missing.
#
# The waits poll the screen; the deadline is only a guard against a door
# that never shows what it should.
set -euo pipefail

build="${1:?usage: run_demo_survey_test.sh pcb|qbs|door}"
source "$(dirname "$0")/demo_lib.sh"
startDemo survey "$build"

# Waits until the door asks with this prompt: the last line written in the
# text window (rows 1 to 23) begins with it.
waitForPrompt() {
  local deadline=$((SECONDS + patience))
  until screen | sed -n 1,23p | grep -v '^ *$' | tail -n 1 | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || fail "the door did not ask \"$1\" within $patience s"
    sleep 0.1
  done
}

type() {
  [ -z "$1" ] || "${tmux_cmd[@]}" send-keys -t demo -l "$1"
  "${tmux_cmd[@]}" send-keys -t demo Enter
}

waitFor "Press [ Enter ] to continue"
type ""
waitFor "Your choice:"
expectOnScreen "How did you hear of this board?"
expectOnScreen "  4) Somewhere else"
type "7"
waitFor "Please type a number from 1 to 4, or an option's text."
type "2"
waitFor "Answers so far, yours included (1):"
waitFor "Do you use the file areas?"
screenWithHistory | grep -qF "Who told you about us?" && fail "the question of another answer was asked"
type "y"
waitForPrompt "(1 = Poor, 5 = Excellent)"
screen | grep -qF "  Yes " || fail "no results for the yes/no question"
expectOnScreen "Rate the board"
type ""
waitFor "An answer is required."
type "4"
waitFor "What would you like more of (two at most)?"
type "1 3"
waitFor "How many hours a week do you spend on BBSes?"
type "10"
waitFor "Anything else you would like to tell us?"
type ""
waitFor "Type a number to change that answer, or press Enter to send:"
expectOnScreen "Your answers:"
expectOnScreen "1) How did you hear of this board?"
type "1"
waitForPrompt "Your choice:"
type "1"
waitFor "Who told you about us?"
type "Sam"
waitFor "   Sam"
waitForPrompt "Type a number to change that answer"
type ""

waitForFile "$work/status"
status="$(cat "$work/status")"
[ "$status" = 0 ] || fail "run-demo.sh ended with status $status"
waitFor "The visit ended with status 0."
scratches=("$work"/querion-demo-*/)
((${#scratches[@]} == 1)) && [ -d "${scratches[0]}" ] || fail "no single scratch directory in $work"
scratch="${scratches[0]%/}"
answers="$scratch/ANSWERS.TXT"
[ -f "$answers" ] || fail "no ANSWERS.TXT in $scratch"
text="$(tr -d '\r' <"$answers")"
frame="]$(printf '=%.0s' {1..76})["
expected_pairs="$(printf '%s\n' \
  "Q: How did you hear of this board?" "A: A friend" " " \
  "Q: Who told you about us? " "A: Sam" " " \
  "Q: Do you use the file areas? " "A: Yes" " " \
  "Q: Rate the board" "A: 4" " " \
  "Q: What would you like more of (two at most)?" "A: Games | Messages" " " \
  "Q: How many hours a week do you spend on BBSes? " "A: 10" " " \
  "Q: Anything else you would like to tell us? " "A: *** No answer ***" " " \
  "$frame")"
[ "$(sed -n '11,$p' <<<"$text")" = "$expected_pairs" ] || {
  echo "--- ANSWERS.TXT:" >&2
  cat -A "$answers" >&2
  fail "ANSWERS.TXT does not hold the survey's answers"
}
[ -f "$scratch/ANSWERS.TLY" ] || fail "no tally cache beside ANSWERS.TXT"
[ "$(cat -A "$scratch/NAMES.QRN")" = 'DEMO CALLER^M$' ] || fail "NAMES.QRN does not hold the caller alone"
[ ! -e "$scratch/DERRORS.TXT" ] || fail "a finished visit logged: $(cat "$scratch/DERRORS.TXT")"
echo "the demo survey ran through on the $build build"
