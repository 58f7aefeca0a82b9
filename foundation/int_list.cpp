// SPDX-License-Identifier: GPL-3.0-or-later
// The growing integer list.
#include "foundation/int_list.h"

#include <algorithm>

int_list::int_list() : items(new int32_t[10]), count(0), capacity(10) {}

// The copy gets the other list's capacity, but only its count items are copied.
int_list::int_list(const int_list& other)
    : items(new int32_t[other.capacity]), count(other.count), capacity(other.capacity) {
  std::copy(other.items, other.items + other.count, items);
}

int_list& int_list::operator=(const int_list& other) {
  if (this == &other) return *this;
  // The new storage is filled before the old is freed, so a failing new leaves this list as it
  // was.
  int32_t* fresh = new int32_t[other.capacity];
  std::copy(other.items, other.items + other.count, fresh);
  delete[] items;
  items = fresh;
  count = other.count;
  capacity = other.capacity;
  return *this;
}

int_list::~int_list() { delete[] items; }

void int_list::add(int32_t value) {
  count++;
  if (capacity < count) {
    // Capacity rises to the next multiple of 10 above count: adding an 11th item to a full list of
    // 10 gives 20.
    const int grown = (count / 10) * 10 + 10;
    int32_t* fresh = new int32_t[grown];
    std::copy(items, items + (count - 1), fresh);
    delete[] items;
    items = fresh;
    capacity = grown;
  }
  items[count - 1] = value;
}

void int_list::clear() {
  delete[] items;
  items = new int32_t[10];
  count = 0;
  capacity = 10;
}

int int_list::find(int32_t value) const {
  for (int i = 0; i < count; i++)
    if (items[i] == value) return i;
  return -1;
}
