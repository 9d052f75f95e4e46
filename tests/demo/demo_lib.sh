# What the demo tests share: the build's banner and drop file, a detached
# tmux session of 80x25 on a private socket, the waits that poll its
# screen, and tools/run-demo.sh started in it. Sourced by the tests with
# $build set; `startDemo ARGS...` runs tools/run-demo.sh ARGS in the pane.
source_dir="${QUERION_SOURCE_DIR:?}"
build_dir="${QUERION_BUILD_DIR:?}"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

case "$build" in
  pcb) banner="Querion for PCB 12.x"; drop=PCBOARD.SYS ;;
  qbs) banner="Querion for QBBS 2.x"; drop=DORINFO1.DEF ;;
  door) banner="Querion for DOOR.SYS"; drop=DOOR32.SYS ;;
  *) echo "unknown build $build" >&2; exit 2 ;;
esac

work="$(mktemp -d "${TMPDIR:-/tmp}/querion-demo-test-XXXXXX")"
unset TMUX
tmux_cmd=(tmux -S "$work/tmux.socket" -f "$work/tmux.conf")
cleanup() {
  "${tmux_cmd[@]}" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The pane stays readable after the script ends, and the door's screen is
# not an alternate screen that vanishes when curses lets the terminal go:
# the farewell is the door's last screen.
cat >"$work/tmux.conf" <<'EOF'
set-option -g default-terminal xterm-256color
set-option -g alternate-screen off
set-option -g remain-on-exit on
set-option -g history-limit 5000
set-option -g status off
EOF

# Only a guard against a door that never shows what it should, counted
# afresh by each wait: a loaded machine is slow at every step, and the steps
# of one run must not share one budget.
patience=60

screen() { "${tmux_cmd[@]}" capture-pane -p -t demo; }
screenWithHistory() { "${tmux_cmd[@]}" capture-pane -p -S - -t demo; }
screenWithColours() { "${tmux_cmd[@]}" capture-pane -e -p -t demo; }

# Inside waitUntilPasses a failed check only ends the look (quietly).
fail() {
  [ -z "${quiet:-}" ] || exit 1
  echo "FAIL: $*" >&2
  echo "--- the terminal, history included:" >&2
  screenWithHistory >&2 || true
  exit 1
}

waitFor() {
  local text="$1" deadline=$((SECONDS + patience))
  until screenWithHistory | grep -qF -- "$text"; do
    ((SECONDS < deadline)) || fail "\"$text\" did not appear within $patience s"
    sleep 0.1
  done
}

waitForFile() {
  local deadline=$((SECONDS + patience))
  until [ -s "$1" ]; do
    ((SECONDS < deadline)) || fail "$1 was not written within $patience s"
    sleep 0.1
  done
}

expectOnScreen() {
  screen | grep -qF -- "$1" || fail "\"$1\" is not on the screen"
}

# Waits until the checks of function $1 pass, looking again and again
# without a word, so that they then see a screen that is drawn whole, not
# one still being drawn; then runs them once more, to fail with their own
# message if the deadline came first.
waitUntilPasses() {
  local deadline=$((SECONDS + patience))
  until (quiet=1 && "$1") 2>/dev/null; do
    ((SECONDS < deadline)) || break
    sleep 0.1
  done
  "$1"
}

# Both lines of the COM ports lead nowhere harmful: a local visit opens
# none, and should it ever try, /dev/null fails loudly instead of reaching
# the machine's own serial console. The demo's DOOR32.SYS says only that
# the door was started locally, which gives way to a line the environment
# names: for it neither is named, as a host starting a local visit names
# none.
startDemo() {
  local lines=(QUERION_COM1=/dev/null QUERION_COM2=/dev/null)
  [ "$build" != door ] || lines=(-u QUERION_COM1 -u QUERION_COM2)
  "${tmux_cmd[@]}" new-session -d -s demo -x 80 -y 25 \
    env "${lines[@]}" TERM=xterm-256color TMPDIR="$work" QUERION_SKIP_SETUP=1 QUERION_BUILD_DIR="$build_dir" \
    bash -c 'status="$1"; shift; "$@"; echo $? >"$status"' run-demo "$work/status" \
    "$source_dir/tools/run-demo.sh" "$@"
}
