// SPDX-License-Identifier: GPL-3.0-or-later
// Every text format the simulation reads, against the ways a file can differ from its plain form:
// each variant reads exactly as the plain file does, or (a malformed line) is refused with a
// message naming the line and nothing changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/cube_files.h"
#include "simulation/loop_cl.h"
#include "simulation/param_cl.h"
#include "simulation/potenziale.h"
#include "simulation/results.h"
#include "simulation/waller_cl.h"
#include "tests/support/recording_backend.h"
#include "tests/support/text_variants.h"

namespace {

void write_file(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// What a reader gave: the full result as text when it read, or the refusal's message.
struct outcome {
  bool read = false;
  std::string result;   // every value read, in a fixed form
  std::string message;  // message box or console text of a refusal
  std::string state;    // the store the reader fills, after the call (for refusals)
};

// A reader of one format: reads the file at path into its store and says what it gave.
using read_fn = std::function<outcome(const std::string& path, marvitel::testing::RecordingBackend& messages)>;

struct format_row {
  const char* format;
  std::string plain;
  const char* file_name;
  textvariants::options options;
  read_fn read;
  // For formats with a fixed layout the generic malformed line has no free place: a bad line put in
  // at this 0-based index (empty: none).
  std::string bad_line;
  std::size_t bad_at = 0;
  // The result of reading the header alone, where an empty store means something.
  std::optional<std::string> empty = std::nullopt;
};

std::string console_of(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

std::string values_text(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  for (double x : v) s << x << ' ';
  return s.str();
}

// ---------------------------------------------------------------- the parameter file

// A table whose slots all differ from the defaults and from each other.
Param_cl distinct_table() {
  Param_cl p;
  for (int i = 0; i < Param_cl::n_slots; i++) p.set(i, -1.234567e3f + 17.25f * i + 1e-3f * i * i);
  return p;
}

std::string parameter_plain() {
  distinct_table().save_file("plain_source.par");
  std::ifstream in("plain_source.par", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

outcome read_parameters(const std::string& path, marvitel::testing::RecordingBackend& messages) {
  Param_cl p;  // defaults: the store before
  std::vector<double> before, after;
  for (int i = 0; i < Param_cl::n_slots; i++) before.push_back(p.get(i));
  outcome o;
  o.read = p.load_file(path.c_str()) == 0;
  for (int i = 0; i < Param_cl::n_slots; i++) after.push_back(p.get(i));
  o.result = values_text(after);
  o.state = values_text(after) == values_text(before) ? "unchanged" : "changed";
  if (!messages.texts.empty()) o.message = messages.texts.back();
  return o;
}

// ---------------------------------------------------------------- the Debye-Waller table

outcome read_waller(const std::string& path, marvitel::testing::RecordingBackend&) {
  waller_cl t(false);
  for (int z = 1; z < waller_cl::table_size; z++) t.set(0.01 * z, z);
  std::vector<double> before, after;
  for (int z = 0; z < waller_cl::table_size; z++) before.push_back(t.get(z));
  outcome o;
  int pairs = 0;
  o.message = console_of([&] { pairs = t.read(path.c_str()); });
  for (int z = 0; z < waller_cl::table_size; z++) after.push_back(t.get(z));
  o.read = pairs > 0 && o.message.empty();
  o.result = std::to_string(pairs) + ": " + values_text(after);
  o.state = values_text(after) == values_text(before) ? "unchanged" : "changed";
  return o;
}

// ---------------------------------------------------------------- the "detected" results

std::string table_text(const result& r) {
  std::vector<double> cells;
  for (int i = 0; i <= r.rows(); i++)
    for (int j = 0; j <= r.columns(); j++) cells.push_back(r.cell(i, j));
  return std::to_string(r.rows()) + "x" + std::to_string(r.columns()) + ": " + values_text(cells);
}

const char* kDetectedPlain = "# rings 1 positions 4\nslices thickness signal\n1 2.5 0.125\n2 5 0.25\n3 7.5 0.5\n";

outcome read_detected(const std::string& path, marvitel::testing::RecordingBackend& messages) {
  outcome o;
  // A first run's column is read from the plain file; the variant is the second run's.
  write_file("first_run", kDetectedPlain);
  result r(2, 0);
  console_of([&] {
    r.read_header("first_run", 2);
    r.read_column("first_run", 1);
  });
  const std::string before = table_text(r);
  console_of([&] { o.read = r.read_column(path.c_str(), 2); });
  o.result = table_text(r);
  o.state = table_text(r) == before ? "unchanged" : "changed";
  if (!messages.texts.empty()) o.message = messages.texts.back();
  return o;
}

// The same file as the detector set reads it (one ring).
outcome read_detected_rings(const std::string& path, marvitel::testing::RecordingBackend& messages) {
  outcome o;
  loop_cl none;
  results_list rings(none, 10, 50);
  write_file("detected", kDetectedPlain);
  console_of([&] { rings.accumulate(1, 0, 2, 0.5); });
  const std::string before = table_text(rings.scratch(0));
  console_of([&] { o.read = rings.read(path.c_str(), 1); });
  o.result = table_text(rings.scratch(0));
  o.state = table_text(rings.scratch(0)) == before ? "unchanged" : "changed";
  if (!messages.texts.empty()) o.message = messages.texts.back();
  return o;
}

// ---------------------------------------------------------------- the crystal-data cell file

Param_cl pot_table() {
  Param_cl p;
  p.set(56, 16);
  p.set(50, 1);
  p.set(51, 1);
  p.set(132, 0);
  return p;
}

std::string planes_text(const potenziale& v) {
  std::vector<double> px;
  for (int i = 0; i < v.nx; i++)
    for (int j = 0; j < v.ny; j++) px.push_back(v.re[i][j]);
  return values_text(px);
}

const char* kCellPlain = "5.43 5.43 5.43\n1\n-1 1 1 0\n14\n1 0.1 0.2 0.08\n0.5 0.6 0.3 0.08\n\n8\n1 0.25 0.75 0.1\n\n\n";

outcome read_cell(const std::string& path, bool real) {
  potenziale v(pot_table());
  outcome o;
  int status = 0;
  o.message = console_of([&] { status = real ? v.build_real(path.c_str(), 2) : v.build_reciprocal(path.c_str(), 1); });
  o.read = status == 0;
  o.result = o.read ? planes_text(v) : "";
  o.state = "unchanged";  // a refused build gives no potential to the caller
  if (o.read) o.message.clear();
  return o;
}

// ---------------------------------------------------------------- the position list "xyin.dat"

outcome read_positions(const std::string& path, marvitel::testing::RecordingBackend&) {
  std::vector<cube_files::position> points;
  std::string fault;
  outcome o;
  o.read = cube_files::read_positions(path.c_str(), points, fault) && fault.empty();
  std::ostringstream s;
  for (const auto& p : points) s << p.label << ' ' << p.x << ' ' << p.y << "; ";
  o.result = s.str();
  o.message = fault;
  o.state = points.empty() ? "unchanged" : "changed";
  return o;
}

std::vector<format_row> formats() {
  textvariants::options fixed;  // a line per slot: no blank or comment line, no comment mark
  fixed.comment = "";
  // The label is a 12-character field whose blanks belong to it: tabs do not stand for them.
  fixed.tabs = false;
  const std::string par = parameter_plain();
  fixed.free_from = textvariants::lines_of(par).size();
  fixed.header_lines = 0;

  textvariants::options waller;
  waller.malformed = "14 abc";
  waller.header_lines = 1;

  // The header up to "signal" is free text: the malformed line goes among the records.
  textvariants::options detected;
  detected.free_from = 2;
  detected.malformed = "4 10";

  // Blank lines close the blocks of the cell file: none is free but the ones after its end. It
  // has no comment mark.
  textvariants::options cell;
  cell.comment = "";
  cell.free_from = textvariants::lines_of(kCellPlain).size();
  cell.header_lines = 1;
  cell.last_record = 8;

  textvariants::options positions;
  positions.malformed = "p9 7";

  return {
      {"parameter file", par, "run.par", fixed, read_parameters, "temperature  x3", 5},
      {"Debye-Waller table", "# my table\n6 0.08\n14 0.125\n29 0.1\n79 0.09\n", "table.dw", waller, read_waller, "", 0},
      {"detected results (single ring)", kDetectedPlain, "detected", detected, read_detected, "", 0},
      {"detected results (detector set)", kDetectedPlain, "detected_later", detected, read_detected_rings, "", 0},
      {"cell file (reciprocal builder)", kCellPlain, "cella1.dat", cell,
       [](const std::string& p, marvitel::testing::RecordingBackend&) { return read_cell(p, false); }, "1 0.5 zz 0",
       5},
      {"cell file (real-space builder)", kCellPlain, "cella1.dat", cell,
       [](const std::string& p, marvitel::testing::RecordingBackend&) { return read_cell(p, true); }, "29x", 7},
      {"position list", "p1 1.5 2.5\np2 3 4\np3 -1 0.25\n", "xyin.dat", positions, read_positions, "", 0},
  };
}

class ReaderTable : public marvitel::testing::MessageRecordingTest {};

TEST_F(ReaderTable, EveryVariantReadsAsThePlainFileOrIsRefusedNamingTheLine) {
  for (const format_row& row : formats()) {
    SCOPED_TRACE(row.format);
    write_file(row.file_name, row.plain);
    backend.texts.clear();
    const outcome plain = row.read(row.file_name, backend);
    ASSERT_TRUE(plain.read) << plain.message;
    ASSERT_FALSE(plain.result.empty());
    std::vector<textvariants::variant> variants = textvariants::variants_of(row.plain, row.options);
    if (!row.bad_line.empty()) {
      std::vector<std::string> lines = textvariants::lines_of(row.plain);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(row.bad_at), row.bad_line);
      variants.push_back({"bad line " + std::to_string(row.bad_at + 1), textvariants::joined(lines, "\n"), true,
                          static_cast<int>(row.bad_at + 1)});
    }
    for (const textvariants::variant& v : variants) {
      SCOPED_TRACE(v.name);
      write_file(row.file_name, v.text);
      backend.texts.clear();
      const outcome got = row.read(row.file_name, backend);
      if (v.may_be_empty) {
        if (got.read) {
          EXPECT_TRUE(row.empty && got.result == *row.empty) << "reads as " << got.result;
        } else {
          EXPECT_FALSE(got.message.empty()) << "refused without a word";
          EXPECT_EQ(got.state, "unchanged");
        }
        continue;
      }
      if (!v.must_refuse) {
        EXPECT_TRUE(got.read) << got.message;
        EXPECT_EQ(got.result, plain.result);
        continue;
      }
      EXPECT_FALSE(got.read);
      EXPECT_EQ(got.state, "unchanged");
      EXPECT_TRUE(textvariants::names_place(got.message, v)) << got.message;
    }
    // The upper-case name reads the same file.
    const std::string upper = textvariants::upper_extension(row.file_name);
    write_file(upper, row.plain);
    backend.texts.clear();
    EXPECT_EQ(row.read(upper, backend).result, plain.result) << upper;
  }
}

}  // namespace
