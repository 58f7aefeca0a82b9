// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal unit cell, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class unitcell_cl {
 public:
  unitcell_cl();
  ~unitcell_cl();
  unitcell_cl(const unitcell_cl&) = delete;
  unitcell_cl& operator=(const unitcell_cl&) = delete;
};
