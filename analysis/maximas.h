// SPDX-License-Identifier: GPL-3.0-or-later
// One intensity maximum with its position and fit parameters, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class maximas {
 public:
  maximas();
  ~maximas();
  maximas(const maximas&) = delete;
  maximas& operator=(const maximas&) = delete;
};
