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
  // The operands as the command starts, when known: taking argK counts only while it is still
  // that image (an image the command added and made arg1 is its result, not an operand).
  const void* operand[4] = {};
  std::set<const void*> regions;     // images whose region a command visited
  std::set<int> curves;              // the workbench's operands taken (1 arg1, 2 arg2)
  std::bitset<256> slots_read;       // parameter-table slots read
  std::bitset<256> slots_written;    // parameter-table slots stored
  std::bitset<256> slots_read_before;  // slots read before forget_reads (a window as it opened)
  bool waller_read = false;          // the Debye-Waller table
  bool waller_written = false;
  bool options_read = false;         // the options
  bool options_written = false;
  bool supercell_read = false;       // the supercell
  bool supercell_written = false;
  bool stores_read_before[3] = {};   // options, supercell, waller read before forget_reads
};

// The record being filled, or null.
inline record* active = nullptr;

inline void arg(int k, const void* image = nullptr) {
  if (active == nullptr) return;
  const int i = k == 1 || k == 3 ? k : 2;
  if (active->operand[i] == nullptr || active->operand[i] == image) active->arg[i] = true;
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
inline void options(bool written) {
  if (active != nullptr) (written ? active->options_written : active->options_read) = true;
}
inline void supercell(bool written) {
  if (active != nullptr) (written ? active->supercell_written : active->supercell_read) = true;
}
// Forgets what was read so far and keeps what was written (a tool window's button: what opening
// the window read is the menu entry's, what it wrote stays the case's).
inline void forget_reads() {
  if (active == nullptr) return;
  for (bool& a : active->arg) a = false;
  active->regions.clear();
  active->curves.clear();
  active->slots_read_before |= active->slots_read;
  active->slots_read.reset();
  active->stores_read_before[0] |= active->options_read;
  active->stores_read_before[1] |= active->supercell_read;
  active->stores_read_before[2] |= active->waller_read;
  active->waller_read = false;
  active->options_read = false;
  active->supercell_read = false;
}

}  // namespace access_record
