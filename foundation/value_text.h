// SPDX-License-Identifier: GPL-3.0-or-later
// Stored values shown in an edit with every digit they hold, so that a dialog closed with Ok and no
// edit stores them back unchanged.
#pragma once

#include <string>

// The shortest decimal text that reads back to exactly this value ("2.25", "1234.5", "0.1",
// "1e+30"): the value of a float for the float overload, of a double for the double one.
std::string value_text(float value);
std::string value_text(double value);
