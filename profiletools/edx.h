// SPDX-License-Identifier: GPL-3.0-or-later
// The table of characteristic X-ray lines used to mark and quantify EDX spectra, and the map from
// the lines of an EDX picker to the table's rows.
#pragma once

// One X-ray emission line.
struct EDXpk {
  int atomic_number = 0;  // -1 in the placeholder row
  char line = 0;          // shell letter 'K', 'L' or 'M'
  char sub_line = 0;      // 'b' for a beta line, else 0
  double energy = 0;      // eV
  double factor = 0;      // line factor of the composition; above 100: the line has none
  double atomic_weight = 0;
  int enabled = 1;   // the picker may place a marker for the line
  int selected = 0;  // the line takes part in the composition
  int row = 0;       // the entry's own index in the table

  // Atomic weight over factor, or 1e4 for a line without a factor.
  double cs() const { return factor > 100 ? 1e4 : atomic_weight / factor; }
};

class EDXlist {
 public:
  static constexpr int slot_count = 100;
  static constexpr int map_size = 101;

  // The built-in lines (rows 0 to 17).
  EDXlist();

  // Number of rows 1 .. count-1 of element z.
  int count_lines(int z) const;
  // The k-th (from 0) of those rows in row order; the placeholder row 0 when there is none.
  EDXpk get_line(int z, int k) const;
  // Row map entry n becomes the row of the k-th line of z; unchanged when there is none.
  void set_line_row(int z, int k, int n);
  // The row 1 .. count-1 nearest in energy to e (the first of equally near rows); the placeholder
  // row 0 when the nearest one is 300 eV or more away.
  EDXpk nearest_line(double e) const;

  // Row of the picker's line n (from 1); 0 (the placeholder) outside the map.
  int mapped_row(int n) const { return n >= 1 && n < map_size ? row_map[n] : 0; }
  // The picker's line n (from 1) was deleted: the entries behind it move up one place.
  void remove_mapped(int n);
  // The picker's lines were all removed.
  void clear_map();

  EDXpk pk[slot_count];
  int count = 18;
  int row_map[map_size] = {};
};
