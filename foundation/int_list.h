// SPDX-License-Identifier: GPL-3.0-or-later
// A growing list of 32-bit integers whose capacity grows in steps of 10.
#pragma once

#include <cstdint>

class int_list {
 public:
  int32_t* items;  // owned storage of `capacity` items
  int count;       // items in use
  int capacity;    // always a multiple of 10, at least 10

  int_list();
  int_list(const int_list& other);
  int_list& operator=(const int_list& other);
  ~int_list();

  void add(int32_t value);
  // Frees the storage and starts again empty with capacity 10.
  void clear();
  // Index of the first item equal to value, or -1.
  int find(int32_t value) const;
  int32_t operator[](int i) const { return items[i]; }
};
