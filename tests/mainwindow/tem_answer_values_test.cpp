// SPDX-License-Identifier: GPL-3.0-or-later
// The autostem and TEM commands hand the suite's programs the values of the table as typed: small
// aberrations and defocus fractions reach "stem_th2", "tem_ms", "probe.ans" and "ima.ans" with their
// digits, and the programs read those texts and make their image. A thickness that holds no whole
// supercell (autoslice, loop autoslice) or no half-cell slice (multislice) is refused before any
// run, and nothing is appended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/answers.h"
#include "tem_commands_fixture.h"

namespace mt = marvitel::testing;
using tem_testing::slurp;
using tem_testing::TemCommands;

namespace {

// The lines of a text file, each split at blanks.
std::vector<std::vector<std::string>> words_of(const char* file) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(slurp(file));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    lines.push_back(words);
  }
  return lines;
}

// The line of the file that starts with the given word ("" when none does), from its second word.
std::vector<std::string> after(const std::vector<std::vector<std::string>>& lines, const std::string& first) {
  for (const auto& l : lines)
    if (!l.empty() && l[0] == first) return {l.begin() + 1, l.end()};
  return {};
}

// A word read back as the program reads it (a double), narrowed to the table's float.
float read_back(const std::string& word) { return static_cast<float>(std::strtod(word.c_str(), nullptr)); }

// Every word of `words` reads back to the typed value of the same place. The typed values are the
// decimals a user types (their float is the table's value), so a read-back equal to them lost no digit.
void expect_typed(const std::vector<std::string>& words, const std::vector<float>& typed, const char* what) {
  ASSERT_EQ(words.size(), typed.size()) << what;
  for (size_t k = 0; k < typed.size(); k++) EXPECT_EQ(read_back(words[k]), typed[k]) << what << " value " << k;
}

// Optics with more digits than fixed decimals keep: Cs 0.0015 mm, C5 0.0004 mm, defocus -12.25 A,
// an outer aperture of 21.125 mrad, a two-fold astigmatism of 0.004 A at 30 degrees.
void small_optics(Param_cl& P) {
  const std::pair<int, float> slots[] = {{8, 0.0015f}, {39, 0.0004f}, {1, -12.25f}, {6, 21.125f},
                                         {14, 0.004f}, {15, 30},      {12, 0.125f}, {13, -0.0625f}};
  for (auto [slot, v] : slots) P.set(slot, v);
}

}  // namespace

TEST_F(TemCommands, AutostemAnswerCarriesTheTypedDigits) {
  small_optics(form->param_table);
  for (int generation : {2, 3}) {
    SCOPED_TRACE(generation);
    form->edit_options().n_version = generation;
    const int before = images();
    const std::string console = run({"Sim_driver", "STEM", "autostem"});
    // The program read the answers and made its image.
    ASSERT_EQ(images(), before + 1) << console;
    const auto lines = words_of("stem_th2");
    ASSERT_GT(lines.size(), 4u);
    // kV, Cs, C5, defocus, inner and outer aperture.
    expect_typed(lines[2], {200, 0.0015f, 0.0004f, -12.25f, 0, 21.125f}, "optics");
    if (generation == 2) {
      expect_typed(lines[3], {0.004f, 30}, "two-fold astigmatism");
      expect_typed(lines[4], {0, 0}, "three-fold astigmatism");
    } else {
      expect_typed(after(lines, "C12a"), {0.004f}, "C12a");
      expect_typed(after(lines, "C12b"), {30}, "C12b");
      expect_typed(after(lines, "C30"), {0.0015f}, "C30");
      expect_typed(after(lines, "C50"), {0.0004f}, "C50");
    }
    // The specimen tilt follows the two sampling lines.
    const size_t tilt = generation == 2 ? 7 : 10;
    expect_typed(lines[tilt], {0.125f, -0.0625f}, "tilt");
  }
}

// Through TEM > autoslice: the lens form of "tem_ms" (autoslic applies Cs and C5), the coherent
// image of "ima.ans" (image applies them to the exit wave), and the one-line optics of "probe.ans"
// (the probe program makes the incident wave).
TEST_F(TemCommands, TemAnswersCarryTheTypedDigits) {
  Param_cl& P = form->param_table;
  small_optics(P);
  P.set(20, 2.5f);   // focal spread: its fifth is the defocus step
  P.set(22, 12.5f);  // objective aperture
  form->edit_options().n_version = 3;
  form->edit_options().probeprog = 1;

  P.set(21, 1);
  P.set(29, 1);
  int before = images();
  std::string console = run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_EQ(images(), before + 1) << console;
  auto lines = words_of("tem_ms");
  expect_typed(lines[5], {0.0015f, 0.0004f}, "tem_ms Cs C5");
  expect_typed(lines[6], {-12.25f, 2.5f, 0.5f}, "tem_ms defocus, spread and step");
  expect_typed(lines[7], {12.5f}, "tem_ms objective aperture");

  P.set(21, -1);
  before = images();
  console = run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_EQ(images(), before + 1) << console;
  lines = words_of("ima.ans");
  ASSERT_EQ(lines.size(), 9u);
  std::vector<std::string> values;
  for (size_t k = 3; k < 9; k++) values.push_back(lines[k][0]);
  // Cs, C5, defocus, objective aperture, illumination angle, focal spread.
  expect_typed(values, {0.0015f, 0.0004f, -12.25f, 12.5f, 21.125f, 2.5f}, "ima.ans");

  P.set(21, -2);
  P.set(29, 0);
  P.set(52, 5.43f);
  P.set(53, 5.43f);
  before = images();
  console = run({"Sim_driver", "TEM", "autoslice"});
  ASSERT_EQ(images(), before + 1) << console;
  lines = words_of("probe.ans");
  ASSERT_GT(lines.size(), 3u);
  // kV, Cs, C5, defocus and the aperture on one line.
  expect_typed(lines[3], {200, 0.0015f, 0.0004f, -12.25f, 21.125f}, "probe.ans optics");
}

// 2 A of a 5.43 A deep supercell holds no whole cell: floor(2 / 5.43) = 0. One depth (5.43 A) runs.
TEST_F(TemCommands, ThicknessBelowOneCellIsRefusedBeforeAnyRun) {
  Param_cl& P = form->param_table;
  form->edit_options().n_version = 2;
  P.set(21, 1);
  P.set(29, 1);
  const int before = images();
  P.set(2, 2);
  mt::respond_message(ui::mrOk, "Thickness too low");
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_FALSE(std::filesystem::exists("tem_ms"));

  // A loop over the thickness from 2 A, and a defocus loop at 2 A: refused before the first run.
  form->loops[0].set(2, 2, 12, 5);
  mt::respond_message(ui::mrOk, "Thickness too low");
  run({"Sim_driver", "TEM", "loop autoslice"});
  form->loops[0].set(1, 0, 10, 10);
  mt::respond_message(ui::mrOk, "Thickness too low");
  run({"Sim_driver", "TEM", "loop autoslice"});
  EXPECT_FALSE(std::filesystem::exists("tem_ms"));
  EXPECT_FALSE(std::filesystem::exists("tem_im1.tif"));

  // Multislice: 1 A holds no slice of the 2.715 A half cells of the column sample.
  P.set(135, 0);
  P.set(21, 0);
  P.set(2, 1);
  mt::respond_message(ui::mrOk, "Thickness too low");
  run({"Sim_driver", "TEM", "multislice"});
  EXPECT_FALSE(std::filesystem::exists("pot1t.tif"));
  EXPECT_FALSE(std::filesystem::exists("tem_ms"));
  EXPECT_EQ(images(), before);

  P.set(135, 1);
  P.set(2, 5.43f);
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_EQ(images(), before + 1);
  EXPECT_EQ(words_of("tem_ms")[1], (std::vector<std::string>{"1", "1", "1"}));
}
