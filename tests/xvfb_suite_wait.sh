#!/usr/bin/env bash
# Runs the suite-wait check of the on-screen window on a virtual X server in an empty folder.
# Usage: xvfb_suite_wait.sh PROGRAM SUITE_DIR. Exits 77 (skipped) when Xvfb is missing.
set -u
program=$(readlink -f "$1")
suite=$(readlink -f "$2")
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: Xvfb is not installed (scripts/install-deps installs it)"
  exit 77
fi
work=$(mktemp -d)
cd "$work" || exit 1
display=":$((500 + $$ % 200))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb_pid=$!
finish() {
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  cd / && rm -rf "$work"
}
trap finish EXIT
export DISPLAY=$display
unset QT_QPA_PLATFORM
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
# The program counts the lines of its own console file while autostem runs.
DOZERU=$suite MARVITEL_FFT_PLANNER=estimate "$program" >console.txt 2>&1
status=$?
grep -E '^(ok: |FAILED|message: |skipped|run of )|passed|run failed' console.txt
[ "$status" -ne 0 ] && tail -40 console.txt
exit "$status"
