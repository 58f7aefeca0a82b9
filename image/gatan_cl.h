// SPDX-License-Identifier: GPL-3.0-or-later
// Reader and writer of DM3/DM4 files; the main window keeps one and makes others for single files.
// The file formats are added with the DM3/DM4 reader.
#pragma once

class gatan_cl {
 public:
  gatan_cl() = default;
  gatan_cl(const gatan_cl&) = delete;
  gatan_cl& operator=(const gatan_cl&) = delete;
};
