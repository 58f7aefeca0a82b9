#!/usr/bin/env bash
# The real workbench under a virtual X server, driven by xdotool as a user would: a right drag in
# the first view, key 6, arg2 chosen from a thumbnail's popup, a line profile armed by the tool bar
# and picked by two double clicks. Checked through the console and a screenshot.
# Usage: xvfb_views.sh PROGRAM IMAGE_WRITER. Exits 77 (skipped) when Xvfb, x11-utils, xdotool or
# ImageMagick is missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
program=$(readlink -f "$1")
image_writer=$(readlink -f "$2")
xvfb_require Xvfb xdpyinfo xprop xdotool import convert
xvfb_session

"$image_writer" rows.tif >/dev/null || { echo "cannot write the test image"; exit 1; }
"$program" rows.tif >console.txt 2>&1 &  # the program line-buffers its console itself
program_pid=$!

# Each step waits for what it needs (a window mapped, a line on the console, pixels on the screen)
# up to the session's deadline; a step that never comes fails the test with the console.
step() {
  local what=$1
  shift
  xvfb_wait "$xvfb_deadline" "$@" && return 0
  echo "FAILED: $what (waited ${xvfb_deadline} s)"; echo "console:"; cat console.txt; exit 1
}
# The main window, mapped: names are matched without case, so take it by its size, not Qt's
# helper windows.
window=
main_window() {
  for candidate in $(xdotool search --onlyvisible --name '^Marvitel$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$candidate")"
    if [ "$WIDTH" -gt 600 ]; then window=$candidate; return 0; fi
  done
  return 1
}
# The program's mapped windows (menus and popups are windows of their own), tool tips left out:
# one may show or hide at any moment while the pointer rests on a control.
mapped_windows() {
  local n=0
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP || n=$((n + 1))
  done
  echo "$n"
}
more_windows_than() { [ "$(mapped_windows)" -gt "$1" ]; }
windows_back_to() { [ "$(mapped_windows)" -le "$1" ]; }
shoot() { import -window root shot.png 2>/dev/null; }
# Counts pixels of a colour in a rectangle (width height x y) of the screenshot.
count_colour() {
  convert shot.png -crop "$1x$2+$3+$4" +repage -fill black +opaque "$5" -fill white -opaque "$5" \
    -format "%[fx:round(mean*w*h)]" info:
}
colours() { convert shot.png -crop "$1x$2+$3+$4" +repage -format %k info:; }

step "the main window appeared" main_window
# No window manager: the window stands where it is; the client area lies under the menu bar.
view_x=8 view_y=36
at() { echo "$((client_x + $1)) $((client_y + $2))"; }
placed() {
  eval "$(xdotool getwindowgeometry --shell "$window")" || return 1
  client_x=$X
  client_y=$((Y + HEIGHT - 612))
  read -r vx vy <<<"$(at $view_x $view_y)"
  read -r v2x v2y <<<"$(at 400 36)"
}
# The region's frame, moved right by two, runs along row 40 of the view from column 42; the
# profile's samples are marked in red along row 200 of the first view.
frame_drawn() { [ "$(count_colour 80 5 $((vx + 60)) $((vy + 38)) white)" -ge 60 ]; }
frame_moved() { [ "$(count_colour 2 20 $((vx + 42)) $((vy + 60)) white)" -ge 15 ]; }
line_marked() { [ "$(count_colour 200 20 $((vx + 20)) $((vy + 190)) red)" -ge 50 ]; }
arg2_in_shot() { [ "$(colours 200 200 $((v2x + 20)) $((v2y + 20)))" -gt 10 ]; }
frame_drawn_now() { shoot && frame_drawn; }
frame_moved_now() { shoot && frame_moved; }
image_shown() { placed && shoot && [ "$(colours 200 200 $((vx + 20)) $((vy + 20)))" -gt 10 ]; }
step "the first view shows the image" image_shown

xdotool windowfocus "$window"
# Right drag from (40, 40) to (140, 120) of the first view sets arg1's region; the pauses inside a
# gesture only space its events, the X server stamps each with its time.
xdotool mousemove $(at $((view_x + 40)) $((view_y + 40))) sleep 0.1 mousedown 3 sleep 0.1 \
  mousemove $(at $((view_x + 90)) $((view_y + 80))) sleep 0.1 \
  mousemove $(at $((view_x + 140)) $((view_y + 120))) sleep 0.1 mouseup 3
step "region frame drawn" frame_drawn_now
# Key 6 moves the region two pixels to the right.
xdotool key 6
step "region frame moved by key 6" frame_moved_now
# The first thumbnail's popup: "set as arg2" is its second entry.
before=$(mapped_windows)
xdotool mousemove $(at $((16 + 4 + 25)) $((426 + 12 + 25))) sleep 0.1 click 3
step "the thumbnail's popup opened" more_windows_than "$before"
xdotool key Down Down Return
step "the popup closed" windows_back_to "$before"
arg2_shown() { shoot && arg2_in_shot; }
step "arg2 shown in the second view" arg2_shown
# The line-profile button, then the line's two ends by double clicks.
xdotool mousemove $(at 19 14) sleep 0.1 click 1
xdotool mousemove $(at $((view_x + 30)) $((view_y + 200))) sleep 0.1 click --repeat 2 --delay 60 1
xdotool mousemove $(at $((view_x + 200)) $((view_y + 200))) sleep 0.1 click --repeat 2 --delay 60 1
# The profile window opened with the profile; move it off the main window before the screenshot.
profile_window=
profile_opened() {
  for candidate in $(xdotool search --onlyvisible --name '^profchooser$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$candidate")"
    if [ "$WIDTH" -gt 100 ]; then profile_window=$candidate; return 0; fi
  done
  return 1
}
step "profile window opened by the picks" profile_opened
xdotool windowmove "$profile_window" 1200 0
profile_moved() { eval "$(xdotool getwindowgeometry --shell "$profile_window")" && [ "$X" -ge 1200 ]; }
step "the profile window moved aside" profile_moved

all_drawn() { shoot && frame_drawn && frame_moved && line_marked && arg2_in_shot; }
# The checks below report what is missing when the screen never shows it all.
xvfb_wait "$xvfb_deadline" all_drawn
[ -n "${MARVITEL_SHOT_DIR:-}" ] && cp shot.png "$MARVITEL_SHOT_DIR/xvfb_views.png"

# File > Exit (its last entry) ends the program, which flushes the console.
before=$(mapped_windows)
xdotool mousemove $((client_x + 15)) $((client_y - 8)) sleep 0.1 click 1
step "the File menu opened" more_windows_than "$before"
xdotool key Up Return
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
step "File > Exit ended the program" program_ended
program_pid=

failures=0
check() {
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
check "profile window opened by the picks" test -n "$profile_window"
check "region frame drawn" frame_drawn
check "region frame moved by key 6" frame_moved
# The second view shows arg2: more than one colour where it was blank.
check "arg2 shown in the second view" arg2_in_shot
check "line profile marked on the view" line_marked
if [ "$failures" -ne 0 ]; then
  echo "console:"; cat console.txt
  exit 1
fi
echo "1 passed, 0 failed"
