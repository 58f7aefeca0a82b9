// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement grid of a finite-element model, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class evl_object {
 public:
  evl_object();
  ~evl_object();
  evl_object(const evl_object&) = delete;
  evl_object& operator=(const evl_object&) = delete;
};
