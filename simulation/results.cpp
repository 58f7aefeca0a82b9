// SPDX-License-Identifier: GPL-3.0-or-later
// Sweep result tables and the per-detector set.
#include "simulation/results.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "mainwindow/answer_numbers.h"
#include "platform/ui/application.h"
#include "simulation/loop_cl.h"

namespace {
// A square table side above this is refused as an allocation failure (it would take gigabytes).
constexpr int kMaxSide = 16384;
// Detector series longer than this are cut (a tiny step would otherwise ask for millions).
constexpr int kMaxDetectors = 4096;

void message(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// The lines of a results file after the token "signal" (the rest of its line, then the lines that
// follow), with their line numbers. False when the file cannot be read or "signal" is not among its
// first `limit` tokens; echo prints each token before it.
struct data_lines {
  std::vector<std::string> text;
  std::vector<int> number;  // 1-based line of each
  int rings = -1;            // the count of a "# rings N" line before "signal"; -1 without one
};

bool lines_after_signal(const char* file_name, bool echo, int limit, data_lines& out) {
  std::vector<std::string> lines;
  if (!read_text_lines(file_name, lines)) return false;
  int seen = 0;
  for (std::size_t k = 0; k < lines.size(); k++) {
    const std::vector<std::string> tokens = line_tokens(lines[k]);
    if (tokens.size() >= 3 && tokens[0] == "#" && tokens[1] == "rings") {
      double n = 0;
      out.rings = read_number_token(tokens[2], n) && n >= 0 && n < 1e9 && n == std::floor(n) ? static_cast<int>(n) : -2;
    }
    for (std::size_t t = 0; t < tokens.size(); t++) {
      if (seen++ >= limit) return false;
      if (tokens[t] != "signal") {
        if (echo) std::printf("letto %s\t", tokens[t].c_str());
        continue;
      }
      std::string rest;
      for (std::size_t u = t + 1; u < tokens.size(); u++) rest += tokens[u] + " ";
      out.text.push_back(rest);
      out.number.push_back(static_cast<int>(k + 1));
      for (std::size_t m = k + 1; m < lines.size(); m++) {
        out.text.push_back(lines[m]);
        out.number.push_back(static_cast<int>(m + 1));
      }
      return true;
    }
  }
  return false;
}

// The data lines after "signal", at most `rows` of them: of each line its first `needed` tokens,
// every one read as a number by the one file reader, into `out`. Blank and "#" comment lines hold
// no record. False, after a message naming the line, when a line holds fewer tokens than `needed`
// (the columns would shift into the next line) or one of them is no finite number.
bool read_records(const data_lines& in, const char* file_name, int rows, int needed, const char* layout,
                  std::vector<std::vector<double>>& out) {
  char text[400];
  for (std::size_t k = 0; k < in.text.size() && static_cast<int>(out.size()) < rows; k++) {
    if (blank_or_comment(in.text[k])) continue;
    const int line = in.number[k];
    const std::vector<std::string> tokens = line_tokens(in.text[k]);
    std::vector<double> values;
    for (const std::string& token : tokens) {
      if (static_cast<int>(values.size()) >= needed) break;
      double v = 0;
      if (!read_number_token(token, v)) {
        std::snprintf(text, sizeof text, "%s: line %d holds '%.40s', which is not a finite number: nothing was read",
                      file_name, line, token.c_str());
        message(text);
        return false;
      }
      values.push_back(v);
    }
    if (static_cast<int>(values.size()) < needed) {
      std::snprintf(text, sizeof text, "%s: line %d holds %d values where %d are needed (%s): nothing was read",
                    file_name, line, static_cast<int>(values.size()), needed, layout);
      message(text);
      return false;
    }
    out.push_back(std::move(values));
  }
  // A run that ended before its first record (a header alone, or a file cut short) is no result:
  // taking it would blank the rows every earlier run filled.
  if (out.empty()) {
    std::snprintf(text, sizeof text, "%s: no record follows 'signal' (the run wrote no result): nothing was read",
                  file_name);
    message(text);
    return false;
  }
  return true;
}

}  // namespace

result::result(int columns, int rows) { allocate(rows, columns); }

bool result::allocate(int n_rows, int n_columns) {
  table_.clear();
  if (n_rows < 0 || n_columns < 0 || n_rows >= kMaxSide || n_columns >= kMaxSide) return false;
  try {
    table_.assign(static_cast<size_t>(n_rows) + 1, std::vector<double>(static_cast<size_t>(n_columns) + 1, 0.0));
  } catch (const std::bad_alloc&) {
    table_.clear();
    return false;
  }
  rows_ = n_rows;
  columns_ = n_columns;
  return true;
}

bool result::grow_rows(int n_rows, int open_from) {
  if (n_rows <= rows_) return true;
  if (n_rows >= kMaxSide || table_.empty()) return false;
  const size_t width = table_[0].size();
  try {
    for (int i = rows_ + 1; i <= n_rows; i++) {
      std::vector<double> row(width, 0.0);
      for (size_t j = 1; j < width && static_cast<int>(j) < open_from; j++) row[j] = NAN;
      table_.push_back(std::move(row));
    }
  } catch (const std::bad_alloc&) {
    table_.resize(static_cast<size_t>(rows_) + 1);
    return false;
  }
  rows_ = n_rows;
  return true;
}

void result::clear_rows_after(int filled, int j) {
  for (int i = filled + 1; i <= rows_; i++)
    if (in_table(i, j)) table_[i][j] = NAN;
}

bool result::in_table(int i, int j) const {
  return i >= 0 && j >= 0 && static_cast<size_t>(i) < table_.size() && static_cast<size_t>(j) < table_[0].size();
}

long result::read_header(const char* file_name, int columns) {
  rows_ = 0;
  data_lines in;
  std::vector<std::string> probe;
  if (!read_text_lines(file_name, probe)) {
    message("non riesco ad aprire detected");
    signal_position_ = 0;
    return 0;
  }
  if (!lines_after_signal(file_name, false, 50000, in)) {
    message("cannot find selected string in results file");
    return -1;
  }
  std::printf("end");
  // The line after the one holding "signal" (a position past the header: never 0).
  signal_position_ = in.number.empty() ? 1 : in.number.front() + 1;
  std::printf("now counting");
  // The lines that hold a record: blank and comment lines add no row.
  int lines = 0;
  for (const std::string& line : in.text) lines += blank_or_comment(line) ? 0 : 1;
  std::printf("allocating %d x %d\n", lines, columns);
  const int m = std::max(lines, columns);
  std::printf("maxdim= %d\n", m);
  // rows x columns cells hold every index the sweeps use; a square of the larger count would ask
  // for gigabytes for a long file.
  if (!allocate(lines, columns)) {
    message("non posso allocare");
    rows_ = 0;
    columns_ = 0;
    signal_position_ = 0;
    return 0;
  }
  rows_ = lines;
  columns_ = columns;
  std::printf("\nnres=%d npoi%d\n\n\n", columns_, rows_);
  return signal_position_;
}

bool result::read_column(const char* file_name, int column) {
  std::printf("sto per legge\n");
  data_lines in;
  if (signal_position_ <= 0 || !lines_after_signal(file_name, false, 50000, in)) return false;
  // The records are read whole before the table changes, so that a bad one leaves it as it was.
  std::vector<std::vector<double>> records;
  if (!read_records(in, file_name, kMaxSide - 1, 3, "slices, thickness and the signal", records)) return false;
  // A later run may reach other thicknesses than the first: more rows are added, and rows it did
  // not reach hold no value of it.
  if (!grow_rows(static_cast<int>(records.size()), column)) {
    message("non posso allocare");
    return false;
  }
  clear_rows_after(static_cast<int>(records.size()), column);
  records_read_ = static_cast<int>(records.size());
  for (size_t k = 0; k < records.size(); k++) {
    const int i = static_cast<int>(k) + 1;
    if (in_table(i, 0)) table_[i][0] = records[k][1];
    if (in_table(i, column)) table_[i][column] = records[k][2];
    std::printf("read %f\n", cell(i, 0));
  }
  return true;
}

void result::set_column_value(int j, float v) {
  if (in_table(0, j)) table_[0][j] = v;
}

void result::set_row_value(int i, double v) {
  if (in_table(i, 0)) table_[i][0] = v;
}

double result::get(int i) const { return cell(i, 1); }

double result::at_thickness(double thickness) const {
  int best = 0;
  for (int i = 1; i <= records_read_; i++)
    if (best == 0 || std::fabs(cell(i, 0) - thickness) <= std::fabs(cell(best, 0) - thickness)) best = i;
  return best > 0 ? cell(best, 1) : NAN;
}

double result::cell(int i, int j) const { return in_table(i, j) ? table_[i][j] : 0.0; }

void result::add_column(const result& other, int j) {
  for (int i = 1; i <= rows_; i++) {
    if (!in_table(i, j)) break;
    table_[i][0] = other.cell(i, 0);
    table_[i][j] += other.cell(i, 1);
  }
}

int result::divide_column(int j, double d) {
  for (int i = 1; i <= rows_; i++)
    if (in_table(i, j)) table_[i][j] /= d;
  return rows_ + 1;
}

void result::fill(const std::vector<std::vector<double>>& values) {
  for (int j = 1; j <= columns_ && static_cast<size_t>(j) <= values.size(); j++)
    for (int i = 1; i <= rows_ && static_cast<size_t>(i) <= values[j - 1].size(); i++)
      if (in_table(i, j)) table_[i][j] = values[j - 1][i - 1];
}

void result::write(const char* file_name) const {
  std::FILE* f = std::fopen(file_name, "w");
  if (f == nullptr) {
    message("problems with results file");
    return;
  }
  for (int i = 0; i <= rows_; i++) {
    for (int j = 0; j <= columns_; j++) {
      if (i == 0 && j == 0)
        std::fprintf(f, "***\t");
      else if (i == 0)
        std::fprintf(f, "v%.7g\t", cell(0, j));  // the swept value as stored (a float)
      else
        std::fprintf(f, "%14.7g\t", cell(i, j));
    }
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

results_list::results_list(const loop_cl& detector_series, double inner, double outer) {
  if (detector_series.get_kind() == 1) {
    detector_series.get_range(from, to, step);
    // The values of the range as every loop counts them (the last within rounding of `to`), each
    // from + d step; a range beyond a million values counts none there and is cut here.
    int n = loop_value_count(from, to, step);
    if (n == 0 && step > 0 && std::isfinite(step) && std::isfinite(from) && to >= from) n = kMaxDetectors + 2;
    if (n > kMaxDetectors + 1) {
      n = kMaxDetectors + 1;
      std::printf("detector series cut to %d detectors\n", n);
    }
    if (n == 0) n = 1;
    count_ = n;
    main_.resize(static_cast<size_t>(n) + 1);
    work_.resize(static_cast<size_t>(n) + 1);
    for (int d = 0; d <= n; d++) {
      main_[d].input_name = work_[d].input_name = "detected" + std::to_string(d);
      main_[d].output_name = work_[d].output_name = "uscita_det" + std::to_string(d) + ".dat";
    }
    for (int d = 0; d < n; d++) {
      const double e = loop_value(from, step, d);
      main_[d].inner_angle = work_[d].inner_angle = e;
      // Rings keep the ratio of the set-up's outer to inner angle; with an inner angle of 0 (no
      // ratio) they keep its width instead.
      main_[d].outer_angle = work_[d].outer_angle = inner > 0 ? e / inner * outer : e + (outer - inner);
    }
  } else {
    count_ = 1;
    main_.resize(2);
    work_.resize(2);
    main_[0].inner_angle = work_[0].inner_angle = inner;
    main_[0].outer_angle = work_[0].outer_angle = outer;
  }
}

bool results_list::read(const char* file_name, int column, int expected_records) {
  std::printf("sto per legge\n");
  data_lines in;
  if (!lines_after_signal(file_name, true, 50000, in)) return false;
  char text[300];
  // Every record is read before a table changes, so that a bad one leaves them as they were.
  std::vector<std::vector<double>> records;
  if (!read_records(in, file_name, kMaxSide - 1, 2 + count_, "slices, thickness and one signal per detector",
                    records))
    return false;
  // A file of another ring count holds other detectors in its columns.
  if (in.rings != -1 && in.rings != count_) {
    std::snprintf(text, sizeof text, "%s: the file holds %s rings, the detector list %d: nothing was read", file_name,
                  in.rings >= 0 ? std::to_string(in.rings).c_str() : "no whole number of", count_);
    message(text);
    return false;
  }
  // A later run of the same value reaches the thicknesses of the first: fewer records are a file
  // cut short, whose partial sums would mix with the first run's values.
  if (expected_records >= 0 && static_cast<int>(records.size()) != expected_records) {
    std::snprintf(text, sizeof text,
                  "%s: %d records where the first run of this value wrote %d (a file cut short?): nothing was read",
                  file_name, static_cast<int>(records.size()), expected_records);
    message(text);
    return false;
  }
  // A later run may reach other thicknesses than the first: the tables take more rows, and rows
  // this run did not reach hold no value of it.
  const int filled = static_cast<int>(records.size());
  last_read_records_ = filled;
  for (int d = 0; d < count_; d++) {
    result& w = work_[static_cast<size_t>(d)];
    result& m = main_[static_cast<size_t>(d)];
    if (!w.grow_rows(filled, column) || !m.grow_rows(filled, index_of_read_)) {
      message("non posso allocare");
      return false;
    }
    w.clear_rows_after(filled, column);
  }
  for (size_t k = 0; k < records.size(); k++) {
    const int i = static_cast<int>(k) + 1;
    for (int d = 0; d < count_; d++) {
      result& w = work_[static_cast<size_t>(d)];
      if (w.in_table(i, 0)) w.table_[i][0] = records[k][1];
      if (w.in_table(i, column)) w.table_[i][column] = records[k][2 + static_cast<size_t>(d)];
    }
    std::printf("read %f\n", records[k][1]);
  }
  return true;
}

bool results_list::accumulate(int index, int run, int count, double value) {
  for (int d = 0; d < count_ && index == 1 && run == 0; d++) {
    main_[d].read_header("detected", count + 1);
    work_[d].read_header("detected", 2);
  }
  // The column's value is set only once its records are read: a refused file changes no table.
  index_of_read_ = index;
  if (!read("detected", 1, run > 0 && index == index_of_first_run_ ? first_run_records_ : -1)) return false;
  if (run == 0) {
    index_of_first_run_ = index;
    first_run_records_ = last_read_records_;
  }
  for (int d = 0; d < count_; d++) {
    main_[d].set_column_value(index, static_cast<float>(value));
    main_[d].add_column(work_[d], index);
  }
  return true;
}

void results_list::divide(int column, int runs) {
  for (int d = 0; d < count_; d++) main_[d].divide_column(column, runs);
}

void results_list::write() const {
  for (int d = 0; d < count_; d++) main_[d].write(main_[d].output_name.c_str());
}

void results_list::write_detectors(std::FILE* file) const {
  std::fprintf(file, "%d\n", count_);
  std::fprintf(file, "detected\n");
  // Every digit of each angle: a fixed six decimals wrote 2.5e-7 mrad as 0.
  for (int d = 0; d < count_; d++)
    std::fprintf(file, "%s %s\n", answer_number(main_[d].inner_angle).c_str(), answer_number(main_[d].outer_angle).c_str());
}
