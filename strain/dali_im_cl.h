// SPDX-License-Identifier: GPL-3.0-or-later
// Image made from a point list, kept by the main window for the whole run.
// Its commands are added with the parts of the program that use it.
#pragma once

class dali_im_cl {
 public:
  dali_im_cl();
  ~dali_im_cl();
  dali_im_cl(const dali_im_cl&) = delete;
  dali_im_cl& operator=(const dali_im_cl&) = delete;
};
