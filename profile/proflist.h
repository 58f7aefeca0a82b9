// SPDX-License-Identifier: GPL-3.0-or-later
// The growing list of profiles: the shared list of the main window and the local lists of commands.
// Entries are deep copies; an entry appended without a name is named "profile_%d" with its index.
#pragma once

#include <deque>
#include <string>

#include "profile/profili.h"

namespace ui {
class ListBox;
}

class proflist {
 public:
  // refuse_empty: the list of the main window, where every result enters through add; a profile
  // of no point is refused there with a message naming the running command (add returns -1).
  explicit proflist(bool refuse_empty = false) : refuse_empty_(refuse_empty) {}
  int add(const profili& profile);
  void clear() { items.clear(); }
  void remove(int i);
  int get_count() const { return static_cast<int>(items.size()); }
  // Entry i; an index at or past the end gives the last entry. The list must not be empty.
  profili& get_item(int i);
  const profili& get_item(int i) const;

  void append_list(const proflist& other);
  // Appends a copy of each entry i of other whose mark byte is not 0.
  void add_marked(const proflist& other, const unsigned char* marks);
  // Appends a copy of each entry i of other whose line i is selected in the list box.
  void add_selected(const proflist& other, const ui::ListBox& box);

  // The entries become one profile per value column of a table file; 0 on success.
  int import_serie(const char* path);

  // Runs a function over every entry in index order; all but for_each print "executed for n=%d".
  void for_each(void (*f)(profili&));
  void for_each_with(void (*f)(profili&, profili&), profili& p);
  void for_each_out(void (*f)(profili&, double&, double&), double* a, double* v);
  void for_each_map(void (*f)(profili&, profili&, double, double), double a, double b);
  void for_each_const(void (*f)(profili&, double, profili&), double c);

  // Images and profile series (proflist_images.cpp).
  // Appends up to n line profiles parallel to L's image line, w pixels apart ("serie_prof%d").
  // Returns how many it appended (0 for a curve with no image line or a line off the image);
  // row_step, when given, gets the distance between neighbouring profiles in the image's unit.
  int make_serie(immagini& image, const profili& L, int n, double* row_step = nullptr);
  // The image becomes one row per entry, as many columns as the shortest entry ("profile serie").
  // Rows are row_step apart when it is above 0, else the first entry's width times its x step.
  // Empty when done; else why not (an entry of fewer than 2 points, or of another x step than the
  // first), the image then unchanged.
  std::string to_image(immagini& image, double row_step = 0) const;
  // The distance, in `image`'s lengths, between the lines of the first two entries when both were
  // taken on `image` (their x steps are its pitch along their lines) on parallel lines; 0 otherwise.
  double row_step_on(const immagini& image) const;

 private:
  void name_if_empty(int index);
  bool refuse_empty_ = false;
  // A deque: appending never moves the entries, so a curve a command holds stays valid while the
  // command appends its results to the same list.
  std::deque<profili> items;
};
