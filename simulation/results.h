// SPDX-License-Identifier: GPL-3.0-or-later
// Sweep result tables: signals read from the STEM program's text result "detected" against
// thickness (rows) and swept value (columns), and the per-detector set of a detector-angle series,
// which also writes the detector section of the STEM answer files.
//
// "detected" layout: free text up to the token "signal", then one data line per record; each line
// holds a slice count, the thickness and one signal per detector. Blank and "#" comment lines after
// "signal" hold no record.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "simulation/detector_band.h"

class loop_cl;

class result {
 public:
  // No table; rows and columns 0.
  result() = default;
  // A zeroed table of (rows + 1) x (columns + 1) cells.
  result(int columns, int rows);

  // Finds "signal", counts the data lines after it and makes a zeroed table of (rows + 1) x
  // (columns + 1) cells. Returns the line after the one holding "signal" (above 0); 0 when the
  // file cannot be opened, -1 when it holds no "signal" (both after a message box).
  long read_header(const char* file_name, int columns);
  // Data line i: the second token into cell (i, 0), the third into (i, column); tokens past the
  // third are not read. A file with more lines than the table adds rows; rows past its last line
  // hold no value in the column. Nothing, and false, when the file cannot be opened or no header
  // was read; false after a message naming the line when it holds fewer than three values or one
  // that is no finite number (the table unchanged).
  bool read_column(const char* file_name, int column);

  void set_column_value(int j, float v);  // cell (0, j)
  void set_row_value(int i, double v);    // cell (i, 0)
  double get(int i) const;                // cell (i, 1)
  // Column 1 of the record, among those the last read_column read, whose thickness (column 0) is
  // nearest `thickness` (the later one on a tie); NaN when none was read.
  double at_thickness(double thickness) const;
  double cell(int i, int j) const;        // 0 outside the table
  // Cells (i, 0) = other's (i, 0) and (i, j) += other's (i, 1), i = 1 .. rows.
  void add_column(const result& other, int j);
  // Cells (i, j) /= d, i = 1 .. rows; returns rows + 1.
  int divide_column(int j, double d);
  // Cells (i, j) = values[j - 1][i - 1], i = 1 .. rows, j = 1 .. columns (where values has them).
  void fill(const std::vector<std::vector<double>>& values);
  // The whole table: "***\t" at (0, 0), "v%.7g\t" in row 0, "%14.7g\t" elsewhere ("nan" where a run
  // did not reach the thickness); one line per row.
  // A message box when the file cannot be created.
  void write(const char* file_name) const;

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  long signal_position() const { return signal_position_; }

  double inner_angle = 0, outer_angle = 0;  // mrad
  std::string input_name = "detected";
  std::string output_name = "uscita.dat";

 private:
  friend class results_list;
  bool allocate(int n_rows, int n_columns);
  bool in_table(int i, int j) const;
  // Rows added up to n_rows: their thickness 0, NaN (no value) in columns 1 .. open_from - 1 (runs
  // that did not reach them), 0 from open_from on. False when the table cannot grow.
  bool grow_rows(int n_rows, int open_from);
  // Column j of rows past `filled` up to the last holds no value of this run (NaN).
  void clear_rows_after(int filled, int j);

  std::vector<std::vector<double>> table_;  // table_[row][column]
  long signal_position_ = 0;
  int records_read_ = 0;  // by the last read_column
  int rows_ = 0;
  int columns_ = 0;
};

class results_list {
 public:
  // Loop variable 3 with kind 1: one detector per value of the range as loop_value_count counts
  // them (the inner angles from, from + step, ... up to `to`), each outer angle = inner * outer /
  // inner_slot. Otherwise one detector from inner to outer (slots 4 and 5, mrad).
  results_list(const loop_cl& detector_series, double inner, double outer);

  // One data line per record of the first work table's rows: slice count (skipped), abscissa,
  // then one value per detector into column `column` of each work table.
  // False when the file cannot be opened or holds no "signal", and after a message naming the line
  // when it holds fewer values than the detectors ask or one that is no finite number (the tables
  // unchanged).
  // A "# rings N" line before "signal" must give the detectors' count; with expected_records >= 0
  // the file must hold that many records (a later run of one value reaches the first run's).
  bool read(const char* file_name, int column, int expected_records = -1);
  // Adds the current "detected" into column index of every detector's main table (its header
  // row cell = value). The first run of index 1 reads the headers (count + 1 columns).
  // False, with the main tables unchanged, when "detected" could not be read.
  bool accumulate(int index, int run, int count, double value);
  // Column `column` of every main table divided by runs.
  void divide(int column, int runs);
  // Every main table to its output name.
  void write() const;
  // "%d\n" detector count, "detected\n", one "%f %f\n" line per detector (inner, outer).
  void write_detectors(std::FILE* file) const;

  int detector_count() const { return count_; }
  const result& detector(int d) const { return main_[static_cast<size_t>(d)]; }
  // The detectors' rings, for the band-limit check of a run.
  std::vector<detector_ring> rings() const {
    std::vector<detector_ring> out;
    for (int d = 0; d < count_; d++) out.push_back({detector(d).inner_angle, detector(d).outer_angle});
    return out;
  }
  const result& scratch(int d) const { return work_[static_cast<size_t>(d)]; }
  float from = 0, to = 0, step = 0;

 private:
  std::vector<result> main_, work_;  // one per detector plus a spare
  int count_ = 0;
  int index_of_read_ = 1;  // the column of the main tables the records being read go to
  int index_of_first_run_ = -1, first_run_records_ = 0;  // the records run 0 of that value read
  int last_read_records_ = 0;
};
