// SPDX-License-Identifier: GPL-3.0-or-later
// Electron scattering factors and projected atomic potentials from the table "fparams.dat".
#pragma once

#include <string>

// Loads "fparams.dat" from the current folder, else the install folder, else the DOZERU folder.
// Returns the number of elements read, 0 when already loaded, -1 when no file could be opened.
int ReadfeTable();

// Electron scattering factor (A) of element Z at q2 = q^2 (1/A^2). 0 for Z outside 1..103
// (with a console line); -1 when the table cannot be loaded or holds no row for Z.
double fe_of_q2(int Z, double q2);

// Projected atomic potential (V A) of element Z at radius r (A). 0 for Z outside 1..103
// (with a console line); -1 when the table cannot be loaded or holds no row for Z.
double vz_projected(int Z, double r);

// The installation folder searched between the current folder and DOZERU; empty to skip it.
void set_fparams_install_folder(const std::string& folder);
// Forgets the loaded table so that the next use reads the file again (tests, a changed DOZERU).
void unload_fe_table();
