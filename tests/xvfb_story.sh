#!/usr/bin/env bash
# Runs the crystal-to-image story program on a virtual X server in an empty folder.
# Usage: xvfb_story.sh PROGRAM CIF SUITE_DIR. Exits 77 (skipped) when Xvfb is missing.
set -u
program=$(readlink -f "$1")
cif=$(readlink -f "$2")
suite=$(readlink -f "$3")
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: Xvfb is not installed (scripts/install-deps installs it)"
  exit 77
fi
work=$(mktemp -d)
cd "$work" || exit 1
display=":$((700 + $$ % 200))"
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
DOZERU=$suite MARVITEL_FFT_PLANNER=estimate "$program" "$cif" >console.txt 2>&1
status=$?
grep -E '^(ok: |FAILED|message: |skipped)|passed|story failed' console.txt
[ "$status" -ne 0 ] && tail -40 console.txt
exit "$status"
