// SPDX-License-Identifier: GPL-3.0-or-later
// Debye-Waller table: mean thermal displacement <x> in angstrom of every element by atomic number.
// Table files hold "Z value" lines for the elements that differ from 0.05; a negative entry means
// the displacement follows parameter slot 26.
#pragma once

#include <string>

class Param_cl;

class waller_cl {
 public:
  static constexpr int table_size = 110;
  static constexpr double default_value = 0.05;

  // All entries 0.05, then the file "waller_std.dat" of the working folder, else the one of the
  // DOZERU folder; with name_source the console names a file read from DOZERU. Copies that are
  // filled from another table at once (or built before the program's start lines) pass false.
  explicit waller_cl(bool name_source = true);

  double get(int z) const;
  // Entry z, or `fallback` when the entry is negative.
  double get_or(int z, double fallback) const;
  // Entry z, or slot 26 of the parameter table when the entry is negative.
  double get_or_param(int z, const Param_cl& table) const;
  // Entry z = value; nothing for z = 0 or outside the table.
  void set(double value, int z);

  // Reads "Z value" pairs (blank and "#" comment lines hold none); returns the number of pairs
  // read. 0 when the file cannot be opened, and 0 with the table unchanged after a console line
  // naming the line when a line holds no pair.
  // The pairs read (0 when the file cannot be read or a line holds no pair; why then says so).
  int read(const char* file_name, std::string* why = nullptr);
  // Writes every entry 1..109 that differs from 0.05.
  void write(const char* file_name) const;
  void print() const;
  void copy(const waller_cl& other);
  // -1 when any entry is negative or not a number, else 1.
  int all_non_negative() const;

 private:
  double dw[table_size];
};
