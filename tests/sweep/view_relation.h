// SPDX-License-Identifier: GPL-3.0-or-later
// The view relation of the command sweep: a command reads the stored pixels the user framed,
// whatever the display showed them at. The same stored region is framed with the mouse on a plain
// display at 100 %, on a centred display, at zoom 0.5 and at zoom 2, and every run must leave the
// same archive, bit for bit. A logarithmic display changes what is shown, never what a command
// reads: every image command gives with it what it gives without.
#pragma once

#include <string>
#include <vector>

class TForm1;

namespace sweep::view_relation {

// The displays: the region framed on a plain display at 100 % (the reference), on a centred
// display, at zoom 0.5 and at zoom 2; and the log display with no region framed.
enum display { plain = 0, centred = 1, zoom_half = 2, zoom_two = 3, log = 4 };
inline constexpr display framed_displays[] = {centred, zoom_half, zoom_two};
const char* display_name(display d);

// Puts arg1 (the standard 37 x 53 operand) on the display and, except for `log`, drags the
// relation's region of stored pixels on the first view with the right button, as a user frames it.
void frame(TForm1& f, display d);

// What the command printed since `frame` (its console, messages included), as a "netb console"
// line for the parent to compare; "" when no display was framed in this child.
std::string console_line();

// Faults of a run on display `d` against the reference run (their "netb" lines): the same refusal,
// and the same archive, curves and stores bit for bit; with a region framed, the same console too
// (a result that goes only to the console, as statistics, is a result).
std::vector<std::string> faults(const std::string& path, display d, const std::vector<std::string>& reference,
                                const std::vector<std::string>& run);

}  // namespace sweep::view_relation
