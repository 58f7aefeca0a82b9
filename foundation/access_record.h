// SPDX-License-Identifier: GPL-3.0-or-later
// What a command reads and writes of the shared stores, noted by the one accessor of each store
// while a record is installed (the command sweep installs one around each command it runs).
// Without a record every note is a test of one null pointer.
#pragma once

#include <bitset>
#include <set>

namespace access_record {

struct record {
  bool arg[4] = {};                  // arg1, arg2, arg3 taken (index 1 .. 3)
  std::set<const void*> regions;     // images whose region a command visited
  std::set<int> curves;              // the workbench's operands taken (1 arg1, 2 arg2)
  std::bitset<256> slots_read;       // parameter-table slots read
  std::bitset<256> slots_written;    // parameter-table slots stored
  bool waller_read = false;          // the Debye-Waller table
  bool waller_written = false;
};

// The record being filled, or null.
inline record* active = nullptr;

inline void arg(int k) {
  if (active != nullptr) active->arg[k == 1 || k == 3 ? k : 2] = true;
}
inline void region(const void* image) {
  if (active != nullptr) active->regions.insert(image);
}
inline void curve(int index) {
  if (active != nullptr) active->curves.insert(index);
}
inline void slot_read(int slot) {
  if (active != nullptr && slot >= 0 && slot < 256) active->slots_read.set(static_cast<size_t>(slot));
}
inline void slot_written(int slot) {
  if (active != nullptr && slot >= 0 && slot < 256) active->slots_written.set(static_cast<size_t>(slot));
}
inline void waller(bool written) {
  if (active != nullptr) (written ? active->waller_written : active->waller_read) = true;
}

}  // namespace access_record
