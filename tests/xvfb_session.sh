#!/usr/bin/env bash
# Sourced by the on-screen test scripts: an empty working folder and a virtual X server of their
# own, both gone when the script exits (with the program it started, if it set program_pid).
# Nothing waits for a fixed time: each step waits for the condition it needs, up to a deadline
# long enough for a machine busy with other work.

xvfb_deadline=${MARVITEL_XVFB_DEADLINE:-60}  # seconds

# xvfb_wait SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds (status 0) or SECONDS
# have passed (status 1).
xvfb_wait() {
  local until=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.1
  done
  return 0
}

# xvfb_session: the X server takes the first free display itself (-displayfd writes its number once
# it accepts connections), so servers started side by side never share one; then the session
# waits until a client can open the display.
xvfb_session() {
  work=$(mktemp -d)
  cd "$work" || exit 1
  program_pid=
  xvfb_pid=
  trap xvfb_finish EXIT
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
  xvfb_pid=$!
  unset QT_QPA_PLATFORM
  # The number ends with a line end; the server ending first ends the wait too.
  if ! xvfb_wait "$xvfb_deadline" xvfb_display_written || ! grep -q '^[0-9][0-9]*$' display.txt; then
    echo "the virtual X server did not start within ${xvfb_deadline} s"; cat xvfb.log; exit 1
  fi
  export DISPLAY=":$(cat display.txt)"
  if ! xvfb_wait "$xvfb_deadline" xdpyinfo >/dev/null 2>&1; then
    echo "no client could open $DISPLAY within ${xvfb_deadline} s"; cat xvfb.log; exit 1
  fi
}

xvfb_display_written() {
  [ "$(tail -c 1 display.txt 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ] && return 0
  ! kill -0 "$xvfb_pid" 2>/dev/null && return 0
  return 1
}

xvfb_finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  cd / && rm -rf "$work"
}

# xvfb_require TOOL...: exits 77 (skipped) when one is missing.
xvfb_require() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

# xvfb_run_checks PATTERN COMMAND...: runs a check program with the suite in DOZERU, shows the lines
# of its console that match PATTERN (and its tail when it fails) and exits with its status.
xvfb_run_checks() {
  local pattern=$1
  shift
  DOZERU=$suite MARVITEL_FFT_PLANNER=estimate "$@" >console.txt 2>&1
  local status=$?
  grep -E "$pattern" console.txt
  [ "$status" -ne 0 ] && tail -40 console.txt
  exit "$status"
}
