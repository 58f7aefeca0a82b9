// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter table: labels and defaults, text conversion, copies, ".par" round trip, loop log, bad files.
#include "simulation/param_cl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"

namespace {

std::string label_of(const Param_cl& p, int slot) {
  char buffer[16];
  p.get_label(slot, buffer);
  return buffer;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A table whose slots 0 .. 170 all differ from the defaults and from each other.
Param_cl distinct_table() {
  Param_cl p;
  for (int i = 0; i < Param_cl::n_slots; i++) p.set(i, -1.234567e3f + 17.25f * i + 1e-3f * i * i);
  return p;
}

TEST(ParamTable, LabelsAndDefaultsAsStored) {
  const Param_cl p;
  struct {
    int slot;
    const char* label;
    float value;
  } cases[] = {
      {0, "temperature ", 300.f},   {1, "defocus     ", 400.f},   {6, "aperture ext", 11.9f},
      {8, "beam  Cs    ", 0.5f},    {18, "acc. volt.  ", 200.f},  {19, "obj  df     ", 0.f},
      {25, "############", 0.f},    {39, "C5          ", 50.f},   {53, "probe real y", 5.653f},
      {54, "probe pix  x", 512.f},  {56, "pot pix  x  ", 1024.f}, {105, "q -charge   ", 0.f},
      {128, "scan yf     ", 5.653f}, {133, "...         ", 1.f},  {150, "N det       ", 1.f},
      {156, "############", 110.f}, {159, "############", 0.f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_of(p, c.slot), c.label) << "slot " << c.slot;
    EXPECT_FLOAT_EQ(p.get(c.slot), c.value) << "slot " << c.slot;
  }
  for (int i = 0; i < Param_cl::n_labelled; i++) EXPECT_EQ(label_of(p, i).size(), 12u) << "slot " << i;
  for (int i = Param_cl::n_labelled; i < Param_cl::n_slots; i++) {
    EXPECT_EQ(label_of(p, i), "") << "slot " << i;
    EXPECT_EQ(p.get(i), 0.f) << "slot " << i;
  }
  const float detector[] = {1, 0, 5, 10, 50, 20, 110};
  for (int i = 0; i < 7; i++) EXPECT_EQ(p.get(150 + i), detector[i]);
}

TEST(ParamTable, SlotNumbersOutsideTheTableAreHarmless) {
  Param_cl p;
  p.set(-1, 5.f);
  p.set(171, 5.f);
  EXPECT_EQ(p.get(-1), 0.f);
  EXPECT_EQ(p.get(171), 0.f);
  EXPECT_EQ(label_of(p, 500), "");
  p.set(170, 7.f);
  EXPECT_EQ(p.get(170), 7.f);
}

TEST(ParamTable, SetTextTakesTheLeadingDecimalNumber) {
  struct {
    const char* text;
    float value;
  } cases[] = {
      {"12.5", 12.5f},   {"  -3e2 mm", -300.f}, {"+.5", 0.5f},  {"7.", 7.f},     {"1e", 1.f},
      {"2.5e-1x", 0.25f}, {"abc", 0.f},         {"", 0.f},      {"-", 0.f},      {"0x1A", 0.f},
      {"\t42", 42.f},     {"1,5", 1.f},      {"1e999", HUGE_VALF}, {"-inf", -HUGE_VALF}, {"-1e-999", 0.f},
  };
  Param_cl p;
  for (const auto& c : cases) {
    p.set(3, 99.f);
    p.set_text(3, c.text);
    EXPECT_FLOAT_EQ(p.get(3), c.value) << '"' << c.text << '"';
  }
}

TEST(ParamTable, CopyValuesKeepsDetectorSlotsAndLabels) {
  const Param_cl source = distinct_table();
  Param_cl target;
  target.set(155, 33.f);
  target.copy_values(source);
  for (int i = 0; i < 150; i++) EXPECT_EQ(target.get(i), source.get(i)) << "slot " << i;
  const float own[] = {1, 0, 5, 10, 50, 33, 110};
  for (int i = 0; i < 7; i++) EXPECT_EQ(target.get(150 + i), own[i]) << "slot " << 150 + i;
  EXPECT_EQ(target.get(160), 0.f);
  EXPECT_EQ(label_of(target, 0), "temperature ");
}

TEST(ParamFile, SavedTableLoadsBackSlotForSlot) {
  const Param_cl saved = distinct_table();
  ASSERT_EQ(saved.save_file("t.par"), 0);

  // Slots 0 to 149: the detector slots 150 and above live only in the table.
  const auto lines = lines_of("t.par");
  ASSERT_EQ(lines.size(), 151u);
  EXPECT_EQ(lines[0], "temperature  -1.23456702e+03");
  EXPECT_EQ(lines[149].substr(0, 13), "############ ");
  EXPECT_EQ(lines[150], "");
  EXPECT_EQ(Param_cl().save_file("d.par"), 0);
  EXPECT_EQ(lines_of("d.par")[0], "temperature  3.00000000e+02");
  EXPECT_EQ(lines_of("d.par")[25], "############ 0.00000000e+00");

  Param_cl loaded;
  loaded.set(160, 5.f);
  ASSERT_EQ(loaded.load_file("t.par"), 0);
  for (int i = 0; i < 150; i++) EXPECT_EQ(loaded.get(i), saved.get(i)) << "slot " << i;
  EXPECT_EQ(loaded.get(160), 5.f);
  EXPECT_EQ(loaded.get(156), 110.f);

  // A file that holds lines past slot 149 (written by an earlier build) changes no detector slot
  // (slot 160 once went from 5 to the file's 77).
  {
    std::string text;
    for (int i = 0; i < 150; i++) text += lines[static_cast<size_t>(i)] + "\n";
    for (int i = 150; i < 171; i++) text += "############ 7.70000000e+01\n";
    write_text("long.par", text + "\n");
    Param_cl old;
    old.set(160, 5.f);
    ASSERT_EQ(old.load_file("long.par"), 0);
    EXPECT_EQ(old.get(160), 5.f);
    EXPECT_EQ(old.get(150), 1.f);
    EXPECT_EQ(old.get(149), saved.get(149));
  }

  // A file of slots 0 .. 149, ended there or by an empty line (earlier versions wrote these),
  // leaves slots 150 and above as they were.
  for (const char* end : {"", "\n"}) {
    std::string text;
    for (int i = 0; i < 150; i++) text += lines[static_cast<size_t>(i)] + "\n";
    write_text("old.par", text + end);
    Param_cl old;
    old.set(150, 4.f);
    old.set(160, -2.f);
    ASSERT_EQ(old.load_file("old.par"), 0);
    for (int i = 0; i < 150; i++) EXPECT_EQ(old.get(i), saved.get(i)) << "slot " << i;
    EXPECT_EQ(old.get(150), 4.f);
    EXPECT_EQ(old.get(160), -2.f);
    EXPECT_EQ(old.get(156), 110.f);
  }
}

// A file cut in the middle of its last number, with no line feed after it ("acc. volt.   2.000" of
// 2.00000000e+02), is refused naming the line, and slot 18 keeps its 200 (once it became 2 kV with
// only a console line).
TEST(ParamFile, AFileCutMidNumberIsRefused) {
  Param_cl saved;
  saved.set(18, 200.f);
  ASSERT_EQ(saved.save_file("whole.par"), 0);
  const auto lines = lines_of("whole.par");
  std::string text;
  for (int i = 0; i < 18; i++) text += lines[static_cast<size_t>(i)] + "\n";
  text += lines[18].substr(0, lines[18].find("2.0") + 5);
  ASSERT_EQ(text.substr(text.size() - 5), "2.000");
  write_text("cut.par", text);
  Param_cl p;
  p.set(18, 300.f);
  p.set(0, 77.f);
  marvitel::testing::respond_message(ui::mrOk, "line 19 of parameter file cut.par ends the file without its line feed");
  EXPECT_EQ(p.load_file("cut.par"), -1);
  EXPECT_EQ(p.get(18), 300.f);
  EXPECT_EQ(p.get(0), 77.f);
  // Whole lines to slot 18 load (the others keep theirs).
  write_text("short.par", text.substr(0, text.rfind('\n') + 1));
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.load_file("short.par"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(p.get(0), 300.f);
  EXPECT_EQ(p.get(18), 300.f);
}

// Under a locale with a decimal comma the files keep their decimal points and read back.
TEST(ParamFile, CommaLocaleKeepsDecimalPoints) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "it_IT.UTF-8"};
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const char* found = nullptr;
  for (const char* n : names)
    if (std::setlocale(LC_NUMERIC, n) != nullptr) {
      found = n;
      break;
    }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  Param_cl saved;
  saved.set(6, 11.75f);
  const int written = saved.save_file("c.par") + saved.append_file("log.txt", 10);
  Param_cl loaded;
  loaded.set(6, 0.f);
  const int read = loaded.load_file("c.par");
  loaded.set_text(7, "2.5");
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_EQ(written, 0);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(lines_of("c.par")[6], "aperture ext 1.17500000e+01");
  EXPECT_EQ(lines_of("log.txt")[6], "aperture ext 11.750000");
  EXPECT_EQ(loaded.get(6), 11.75f);
  EXPECT_EQ(loaded.get(7), 2.5f);
}

TEST(ParamFile, ValuesAreMatchedByPositionFromColumn14) {
  // Edited labels do not matter; a value written further right still reads; "\r\n" ends are fine.
  std::ostringstream text;
  text << "edited label 1.5\r\n"
       << "defocus         -77\n";
  for (int i = 2; i < 150; i++) text << "xxxxxxxxxxxx " << i << "\n";
  write_text("e.par", text.str());
  Param_cl p;
  ASSERT_EQ(p.load_file("e.par"), 0);
  EXPECT_FLOAT_EQ(p.get(0), 1.5f);
  EXPECT_FLOAT_EQ(p.get(1), -77.f);
  EXPECT_FLOAT_EQ(p.get(149), 149.f);
  EXPECT_EQ(label_of(p, 0), "temperature ");
}

TEST(ParamFile, AppendWritesTheLoopLogBlock) {
  Param_cl p;
  p.set(64, 2.5f);
  ASSERT_EQ(p.append_file("diario.txt", 65), 0);
  ASSERT_EQ(p.append_file("diario.txt", 65), 0);
  const auto lines = lines_of("diario.txt");
  ASSERT_EQ(lines.size(), 132u);
  EXPECT_EQ(lines[0], "temperature  300.000000");
  EXPECT_EQ(lines[64], "save at y    2.500000");
  EXPECT_EQ(lines[65], "");
  EXPECT_EQ(lines[66], "temperature  300.000000");
}

// Every bad file is refused with a message and leaves the table exactly as it was.
TEST(ParamFile, BadFilesLeaveTheTableUnchanged) {
  Param_cl good = distinct_table();
  ASSERT_EQ(good.save_file("good.par"), 0);
  const auto good_lines = lines_of("good.par");
  auto join = [](const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; i++) s += lines[i] + "\n";
    return s;
  };

  std::vector<std::string> broken = good_lines;
  broken[70] = "scan y0      not-a-number";
  std::vector<std::string> comma = good_lines;
  comma[11] = comma[11].substr(0, 13) + "0,5";
  write_text("comma.par", join(comma, 0, 150));
  // Values that are no finite single-precision number, and a NUL that would cut "0.5" short.
  const struct {
    const char* file;
    std::string value;
  } hostile[] = {{"nan.par", "nan"}, {"inf.par", "-inf"}, {"huge.par", "1e999"}, {"float.par", "1e39"},
                 {"nul.par", std::string("0.\0" "5", 4)}, {"nulfirst.par", std::string("\0" "0.5", 4)}};
  for (const auto& h : hostile) {
    std::vector<std::string> lines = good_lines;
    lines[11] = lines[11].substr(0, 13) + h.value;
    write_text(h.file, join(lines, 0, 150));
  }
  write_text("empty.par", "");
  write_text("badvalue.par", join(broken, 0, 150));
  write_text("tiny.par", "temperature\n" + join(good_lines, 1, 150));

  auto is_hostile = [&hostile](const std::string& name) {
    for (const auto& h : hostile)
      if (name == h.file) return true;
    return false;
  };
  for (const char* name : {"empty.par", "badvalue.par", "tiny.par", "missing.par", "comma.par",
                           "nan.par", "inf.par", "huge.par", "float.par", "nul.par", "nulfirst.par"}) {
    Param_cl p;
    p.set(0, 42.f);
    p.set(100, -8.f);
    p.set(150, 6.f);
    // The message box names the file (and the line of a decimal comma).
    marvitel::testing::respond_message(
        ui::mrOk, std::string(name) == "comma.par" ? "decimal comma in line 12 of parameter file comma.par"
                  : is_hostile(name)                 ? "no number in line 12 of parameter file " + std::string(name)
                                                     : std::string(name));
    EXPECT_EQ(p.load_file(name), -1) << name;
    EXPECT_EQ(p.get(0), 42.f) << name;
    EXPECT_EQ(p.get(100), -8.f) << name;
    EXPECT_EQ(p.get(150), 6.f) << name;
    EXPECT_EQ(p.get(1), 400.f) << name;
  }
}

TEST(ParamFile, UnwritablePathFailsWithAMessage) {
  Param_cl p;
  marvitel::testing::respond_message(ui::mrOk, "no/such/folder/x.par");
  EXPECT_EQ(p.save_file("no/such/folder/x.par"), -1);
  marvitel::testing::respond_message(ui::mrOk, "no/such/folder/diario.txt");
  EXPECT_EQ(p.append_file("no/such/folder/diario.txt", 65), -1);
}

}  // namespace
