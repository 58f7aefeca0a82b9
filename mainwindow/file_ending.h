// SPDX-License-Identifier: GPL-3.0-or-later
// The ending of a file name that picks its reader or writer: its last four characters ("" for a
// shorter name), except that the five-character ".tiff" and ".TIFF" count as ".tif" and ".jpeg" and
// ".JPEG" as ".jpg" and ".JPG".
#pragma once

#include <string>

inline std::string file_ending(const std::string& name) {
  if (name.size() >= 5) {
    const std::string five = name.substr(name.size() - 5);
    if (five == ".tiff" || five == ".TIFF") return ".tif";
    if (five == ".jpeg") return ".jpg";
    if (five == ".JPEG") return ".JPG";
  }
  return name.size() < 4 ? std::string() : name.substr(name.size() - 4);
}
