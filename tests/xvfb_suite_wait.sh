#!/usr/bin/env bash
# Runs the suite-wait check of the on-screen window on a virtual X server in an empty folder.
# Usage: xvfb_suite_wait.sh PROGRAM SUITE_DIR. Exits 77 (skipped) when Xvfb or xdpyinfo is missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
program=$(readlink -f "$1")
suite=$(readlink -f "$2")
xvfb_require Xvfb xdpyinfo
xvfb_session
# The program counts the lines of its own console file while autostem runs.
xvfb_run_checks '^(ok: |FAILED|message: |skipped|run of )|passed|run failed' "$program"
