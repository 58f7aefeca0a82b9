#!/usr/bin/env bash
# Sourced by the on-screen test scripts: an empty working folder and a virtual X server of their
# own, both gone when the script exits (with the program it started, if it set program_pid).

# xvfb_session BASE SPREAD: display BASE + (pid mod SPREAD), so that tests run side by side.
xvfb_session() {
  work=$(mktemp -d)
  cd "$work" || exit 1
  display=":$(($1 + $$ % $2))"
  Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >xvfb.log 2>&1 &
  xvfb_pid=$!
  program_pid=
  trap xvfb_finish EXIT
  export DISPLAY=$display
  unset QT_QPA_PLATFORM
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

xvfb_finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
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
