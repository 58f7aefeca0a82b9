// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the last run of the unit-cell generator (Sample > Unit_cell_gen) created its cell.
#pragma once

// True when the generator last closed with Ok (the cell was made), false after Cancel.
bool cell_generator_created();
