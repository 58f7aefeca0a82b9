#!/usr/bin/env bash
# Runs the crystal-to-image story program on a virtual X server in an empty folder.
# Usage: xvfb_story.sh PROGRAM CIF SUITE_DIR. Exits 77 (skipped) when Xvfb or xdpyinfo is missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
program=$(readlink -f "$1")
cif=$(readlink -f "$2")
suite=$(readlink -f "$3")
xvfb_require Xvfb xdpyinfo
xvfb_session
xvfb_run_checks '^(ok: |FAILED|message: |skipped)|passed|story failed' "$program" "$cif"
