// SPDX-License-Identifier: GPL-3.0-or-later
// The build label shown in the about box.
#pragma once

// Prints "try" and "Debug version" (no line ends) and returns 0.
int debug_build_flag();
