// SPDX-License-Identifier: GPL-3.0-or-later
// List of intensity maxima with their lattice links, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class max_list {
 public:
  max_list();
  ~max_list();
  max_list(const max_list&) = delete;
  max_list& operator=(const max_list&) = delete;
};
