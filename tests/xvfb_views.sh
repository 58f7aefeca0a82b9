#!/usr/bin/env bash
# The real workbench under a virtual X server, driven by xdotool as a user would: a right drag in
# the first view, key 6, arg2 chosen from a thumbnail's popup, a line profile armed by the tool bar
# and picked by two double clicks. Checked through the console and a screenshot.
# Usage: xvfb_views.sh PROGRAM IMAGE_WRITER. Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u
. "$(dirname "$0")/xvfb_session.sh"
program=$(readlink -f "$1")
image_writer=$(readlink -f "$2")
xvfb_require Xvfb xdotool import convert
xvfb_session 200 500
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$image_writer" rows.tif >/dev/null || { echo "cannot write the test image"; exit 1; }
"$program" rows.tif >console.txt 2>&1 &  # the program line-buffers its console itself
program_pid=$!
window=
for _ in $(seq 100); do
  # Names are matched without case: take the main window by its size, not Qt's helper windows.
  for candidate in $(xdotool search --name '^Marvitel$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$candidate")"
    if [ "$WIDTH" -gt 600 ]; then window=$candidate; break; fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the main window did not appear"; cat console.txt; exit 1
fi
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
# No window manager: the window stands where it is; the client area lies under the menu bar.
client_x=$X
client_y=$((Y + HEIGHT - 612))
at() { echo "$((client_x + $1)) $((client_y + $2))"; }
view_x=8 view_y=36

xdotool windowfocus "$window"
# Right drag from (40, 40) to (140, 120) of the first view sets arg1's region.
xdotool mousemove $(at $((view_x + 40)) $((view_y + 40))) sleep 0.1 mousedown 3 sleep 0.1 \
  mousemove $(at $((view_x + 90)) $((view_y + 80))) sleep 0.1 \
  mousemove $(at $((view_x + 140)) $((view_y + 120))) sleep 0.1 mouseup 3
sleep 0.3
# Key 6 moves the region two pixels to the right.
xdotool key 6
sleep 0.3
# The first thumbnail's popup: "set as arg2" is its second entry.
xdotool mousemove $(at $((16 + 4 + 25)) $((426 + 12 + 25))) sleep 0.1 click 3
sleep 0.5
xdotool key Down Down Return
sleep 0.5
# The line-profile button, then the line's two ends by double clicks.
xdotool mousemove $(at 19 14) sleep 0.1 click 1
sleep 0.3
xdotool mousemove $(at $((view_x + 30)) $((view_y + 200))) sleep 0.1 click --repeat 2 --delay 60 1
sleep 0.3
xdotool mousemove $(at $((view_x + 200)) $((view_y + 200))) sleep 0.1 click --repeat 2 --delay 60 1
sleep 1
# The profile window opened with the profile; move it off the main window before the screenshot.
profile_window=
for candidate in $(xdotool search --name '^profchooser$' 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$candidate")"
  if [ "$WIDTH" -gt 100 ]; then profile_window=$candidate; fi
done
[ -n "$profile_window" ] && xdotool windowmove "$profile_window" 1200 0
sleep 0.5
import -window root shot.png
# File > Exit (its last entry) ends the program, which flushes the console.
xdotool mousemove $((client_x + 15)) $((client_y - 8)) sleep 0.1 click 1 sleep 0.5 key Up Return
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null || program_pid=
[ -n "${MARVITEL_SHOT_DIR:-}" ] && cp shot.png "$MARVITEL_SHOT_DIR/xvfb_views.png"

failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
pixel() { convert shot.png -format "%[pixel:p{$1,$2}]" info:; }
# Counts pixels of a colour in a rectangle (width height x y) of the screenshot.
count_colour() {
  convert shot.png -crop "$1x$2+$3+$4" +repage -fill black +opaque "$5" -fill white -opaque "$5" \
    -format "%[fx:round(mean*w*h)]" info:
}
read -r vx vy <<<"$(at $view_x $view_y)"
read -r v2x v2y <<<"$(at 400 36)"
check "key 6 reached the region keys" "grep -q 'pressed 6' console.txt"
check "profile window opened by the picks" "[ -n \"$profile_window\" ]"
# The region's frame, moved right by two, runs along row 40 of the view from column 42.
check "region frame drawn" "[ \$(count_colour 80 5 \$((vx + 60)) \$((vy + 38)) white) -ge 60 ]"
check "region frame moved by key 6" "[ \$(count_colour 2 20 \$((vx + 42)) \$((vy + 60)) white) -ge 15 ]"
# The second view shows arg2: more than one colour where it was blank.
check "arg2 shown in the second view" \
  "[ \$(convert shot.png -crop 200x200+\$((v2x + 20))+\$((v2y + 20)) +repage -format %k info:) -gt 10 ]"
# The profile's samples are marked in red along row 200 of the first view.
check "line profile marked on the view" "[ \$(count_colour 200 20 \$((vx + 20)) \$((vy + 190)) red) -ge 50 ]"
if [ "$failures" -ne 0 ]; then
  echo "console:"; cat console.txt
  exit 1
fi
echo "1 passed, 0 failed"
