// SPDX-License-Identifier: GPL-3.0-or-later
// Layered strained sample recipe, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class Sample_cl1 {
 public:
  Sample_cl1();
  ~Sample_cl1();
  Sample_cl1(const Sample_cl1&) = delete;
  Sample_cl1& operator=(const Sample_cl1&) = delete;
};
