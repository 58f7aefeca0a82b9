// SPDX-License-Identifier: GPL-3.0-or-later
// Stack of equal-size images; the main window keeps two.
// Building stacks, 3-D transforms and the stack files are added with the stack commands.
#pragma once

class image3D {
 public:
  image3D() = default;
  image3D(const image3D&) = delete;
  image3D& operator=(const image3D&) = delete;
};
