// SPDX-License-Identifier: GPL-3.0-or-later
// Ball model of the supercell, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class modello {
 public:
  modello();
  ~modello();
  modello(const modello&) = delete;
  modello& operator=(const modello&) = delete;
};
