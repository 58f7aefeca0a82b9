// SPDX-License-Identifier: GPL-3.0-or-later
// Profile list: appending with default names, removal, copies between lists, per-entry operations.
#include "profile/proflist.h"

#include <cstdio>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/command_guard.h"
#include "platform/ui/lists.h"

// Names the entry at `index` only when its name is empty: an unnamed entry appended at index 3
// becomes "profile_3". The index must be valid.
void proflist::name_if_empty(int index) {
  profili& p = items[static_cast<size_t>(index)];
  if (p.name_text()[0] == '\0') {
    char name[40];
    std::snprintf(name, sizeof name, "profile_%d", index);
    p.set_name(name);
  }
}

// Returns the new count (5 after appending to a list of 4), or -1 with nothing appended. A refusal
// happens only in a list built with refuse_empty, for a profile of length 0 or less.
int proflist::add(const profili& profile) {
  if (refuse_empty_ && profile.get_len() <= 0) {
    const std::string& command = ui::current_command();
    Application.message_box((command.empty() ? std::string("the profile") : command) +
                                ": the profile has no point: nothing was added",
                            "guarda", ui::mbOk);
    return -1;
  }
  items.push_back(profile);
  name_if_empty(get_count() - 1);
  return get_count();
}

// Indices out of range are ignored. Entries after i shift down by one, so their indices change.
void proflist::remove(int i) {
  if (i < 0 || i >= get_count()) return;
  items.erase(items.begin() + i);
}

profili& proflist::get_item(int i) { return items[static_cast<size_t>(i < get_count() ? i : get_count() - 1)]; }

const profili& proflist::get_item(int i) const {
  return items[static_cast<size_t>(i < get_count() ? i : get_count() - 1)];
}

void proflist::append_list(const proflist& other) {
  // By index over the count at the start: a list appended to itself doubles once.
  const int n = other.get_count();
  for (int i = 0; i < n; i++) add(other.items[static_cast<size_t>(i)]);
}

// marks must hold at least other.get_count() bytes, one per entry of other.
void proflist::add_marked(const proflist& other, const unsigned char* marks) {
  for (int i = 0; i < other.get_count(); i++)
    if (marks[i] != 0) add(other.items[static_cast<size_t>(i)]);
}

void proflist::add_selected(const proflist& other, const ui::ListBox& box) {
  for (int i = 0; i < other.get_count(); i++)
    if (box.Selected(i)) add(other.items[static_cast<size_t>(i)]);
}

void proflist::for_each(void (*f)(profili&)) {
  for (profili& p : items) f(p);
}

// The same `other` goes to every call, so f can gather values into it across the entries.
void proflist::for_each_with(void (*f)(profili&, profili&), profili& other) {
  for (int i = 0; i < get_count(); i++) {
    f(items[static_cast<size_t>(i)], other);
    std::printf("executed for n=%d", i);
  }
}

// a and v must each hold at least get_count() doubles. f writes entry i's two outputs into a[i]
// and v[i].
void proflist::for_each_out(void (*f)(profili&, double&, double&), double* a, double* v) {
  for (int i = 0; i < get_count(); i++) {
    f(items[static_cast<size_t>(i)], a[i], v[i]);
    std::printf("executed for n=%d", i);
  }
}

void proflist::for_each_map(void (*f)(profili&, profili&, double, double), double a, double b) {
  for (int i = 0; i < get_count(); i++) {
    // f gets the entry together with a copy taken before the call, so it can read the old values
    // while it rewrites the entry.
    profili copy = items[static_cast<size_t>(i)];
    f(items[static_cast<size_t>(i)], copy, a, b);
    std::printf("executed for n=%d", i);
  }
}

void proflist::for_each_const(void (*f)(profili&, double, profili&), double c) {
  for (int i = 0; i < get_count(); i++) {
    profili result;
    profili copy = items[static_cast<size_t>(i)];
    f(result, c, copy);
    // The entry is replaced whole by what f built in a default profile from c and a copy of the
    // entry.
    items[static_cast<size_t>(i)] = result;
    std::printf("executed for n=%d", i);
  }
}
