// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch waves through the main window, headless, with the built nolt1 and nolt2: Windows > BWcalc
// (TEM, STEM over a small probe, Save, Load, STEM at, the wave of a row), its refusals and its
// deletes, and Sim_driver > Bloch > Read1 and plot BW.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/scattering.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "strain/bloch_wave.h"
#include "strain/windows/bwcalc.h"
#include "../support/copper_cell.h"
#include "../support/form_fixture.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class BlochWindow : public testforms::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Primitive cubic copper, a = 4 A, at 200 kV.
    testfiles::set_primitive_cubic_copper(form->crystal_cell);
    form->param_table.set(18, 200);
    std::ofstream("project.txt") << "the user's own file\n";
  }
  void TearDown() override {
    FormTest::TearDown();
    BWcalc = nullptr;
  }
  TBWcalc& open_window() {
    form->enable_menu_item("BWcalc1");
    EXPECT_TRUE(form->MainMenu1->find_item("BWcalc1")->user_click());
    return *BWcalc;
  }
  void set_fields(TBWcalc& w, const char* u, const char* v, const char* z, const char* beams) {
    w.ZA1->SetText(u), w.ZA2->SetText(v), w.ZA3->SetText(z), w.Nbeams->SetText(beams);
  }
};

}  // namespace

TEST_F(BlochWindow, TemTableWaveImageAndDeletes) {
  EXPECT_FALSE(form->MainMenu1->find_item("BWcalc1")->Enabled());  // until the unit-cell generator
  TBWcalc& w = open_window();
  EXPECT_EQ(w.BW_list->RowCount(), 2);
  EXPECT_EQ(w.BW_list->RowDelimited(0), "Index Eigenvalue Excitation Excitation(R) Excitation(I)");
  set_fields(w, "0", "0", "1", "3");
  w.CLC1->SetText("-0.5");
  w.Button1->Click();
  ASSERT_EQ(w.BW_list->RowCount(), 4);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(w.BW_list->Cells(0, r), std::to_string(r - 1));
  EXPECT_NE(slurp("input2.inp").find("\n0,0,1\n-0.500000,0.000000,0.000000\n3\n"), std::string::npos);
  EXPECT_TRUE(fs::exists("pippo"));
  EXPECT_TRUE(fs::exists("pippo2"));
  // Excitations: the shown value is |alpha|, and the two-beam pair of (000) and (100) shares it.
  double total = 0;
  for (int r = 1; r <= 3; ++r) total += std::pow(std::atof(w.BW_list->Cells(2, r).c_str()), 2);
  EXPECT_NEAR(total, 1, 1e-5);

  // The heading row does nothing; a row of an excited wave appends its image.
  const int images = form->archive.count();
  w.BW_listDblClick(nullptr);
  EXPECT_EQ(form->archive.count(), images);
  w.BW_list->SetRow(1);
  ASSERT_EQ(w.selected_row, 1);
  ASSERT_GT(std::atof(w.BW_list->Cells(2, 1).c_str()), 1e-7);
  w.BW_listDblClick(nullptr);
  EXPECT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(form->archive.get_arg(1).nx, 128);
  EXPECT_FALSE(fs::exists("1xx000.wav"));
  EXPECT_NE(slurp("input3.inp").find("\n1\n1\n*"), std::string::npos);

  // A failing tool is a message and leaves the table as it was.
  const std::string dozeru = std::getenv("DOZERU");
  setenv("DOZERU", "/nonexistent-folder", 1);
  w.Nbeams->SetText("5");
  mt::respond_message(ui::mrOk, "nolt1 could not be started");
  w.Button1->Click();
  setenv("DOZERU", dozeru.c_str(), 1);
  EXPECT_EQ(w.BW_list->RowCount(), 4);
  EXPECT_FALSE(fs::exists("nolt2000.blo"));  // the stale result went first

  // Closing marks the window closed; destroying it removes the tools' files, nothing else.
  ASSERT_TRUE(fs::exists("BWCcel.ug"));
  w.Close();
  EXPECT_EQ(form->closed_bloch, 1);
  w.Free();
  EXPECT_FALSE(fs::exists("BWCcel.ug"));
  EXPECT_FALSE(fs::exists("proj.lst"));
  EXPECT_TRUE(fs::exists("project.txt"));
  EXPECT_TRUE(fs::exists("input.inp"));
}

// A row of the STEM table is a Bloch wave of the set's point 0: its wave is the one a TEM run at
// that point's incidence draws, not the wave of the last run (here a TEM run tilted elsewhere).
TEST_F(BlochWindow, StemRowDrawsTheWaveOfThePointItShows) {
  TBWcalc& w = open_window();
  immagini probe(4, 4, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) probe.re[i][j] = static_cast<float>(1 + std::cos(M_PI / 2 * i));
  probe.size_x = probe.size_y = 40;
  form->archive.add_image(probe);
  set_fields(w, "0", "0", "1", "3");
  w.CLC1->SetText("-0.5");
  w.Button1->Click();  // the last listing: a TEM run tilted by -0.5
  w.ZA3->SetText("1e1");
  w.Button2->Click();
  ASSERT_EQ(bloch_stem().point_count, 3);
  const float* clc = bloch_stem().points[0].clc;
  w.BW_list->SetRow(1);
  w.BW_listDblClick(nullptr);
  const immagini from_stem = form->archive.get_arg(1);
  // The TEM run at point 0's incidence.
  char text[40];
  ui::Edit* fields[3] = {w.CLC1, w.CLC2, w.CLC3};
  for (int a = 0; a < 3; ++a) {
    std::snprintf(text, sizeof text, "%.9g", clc[a]);
    fields[a]->SetText(text);
  }
  w.ZA3->SetText("1");
  const int images = form->archive.count();
  w.Button1->Click();
  w.BW_list->SetRow(1);
  w.BW_listDblClick(nullptr);
  ASSERT_EQ(form->archive.count(), images + 1);
  const immagini& from_tem = form->archive.get_arg(1);
  ASSERT_EQ(from_stem.nx, from_tem.nx);
  double worst = 0, scale = 0;
  for (int i = 0; i < from_tem.nx; ++i)
    for (int j = 0; j < from_tem.ny; ++j) {
      worst = std::max(worst, std::fabs(double(from_stem.re[i][j]) - from_tem.re[i][j]));
      scale = std::max(scale, std::fabs(double(from_tem.re[i][j])));
    }
  EXPECT_LE(worst, 1e-5 * (1 + scale));
}

TEST_F(BlochWindow, StemSetSaveLoadAndSpectrum) {
  TBWcalc& w = open_window();
  // An empty set refuses the table's commands.
  bloch_stem().points.clear();
  bloch_stem().point_count = 0;
  mt::respond_message(ui::mrOk, "no Bloch-wave STEM set");
  w.Button4->Click();
  const int profiles = form->profiles.get_count();
  mt::respond_message(ui::mrOk, "no Bloch-wave STEM set");
  w.Button5->Click();
  EXPECT_EQ(form->profiles.get_count(), profiles);

  // A probe of a constant and one cosine: three plane-wave components.
  immagini probe(4, 4, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) probe.re[i][j] = static_cast<float>(1 + std::cos(M_PI / 2 * i));
  probe.size_x = probe.size_y = 40;
  form->archive.add_image(probe);
  set_fields(w, "0", "0", "1e1", "2");  // "1e1" is 10 for STEM
  w.ZA3->SetText("1");
  // A zone index is a whole number: "0.9" is refused (it was truncated to 0), "0" runs.
  w.ZA1->SetText("0.9");
  mt::respond_message(ui::mrOk, "Zone Axis: \"0.9\" must be a whole number");
  w.Button2->Click();
  w.ZA1->SetText("0");
  w.Button2->Click();
  blochstem& set = bloch_stem();
  ASSERT_EQ(set.point_count, 3);
  EXPECT_EQ(set.points[0].zone[0], 0);
  EXPECT_EQ(set.points[0].zone[2], 1);
  ASSERT_EQ(w.BW_list->RowCount(), 3);
  EXPECT_FALSE(fs::exists("proj.lst"));
  EXPECT_FALSE(fs::exists("BWCcel.ug"));
  EXPECT_TRUE(fs::exists("project.txt"));
  // The three excitation columns are means over the points: the modulus is that of (R) + i (I).
  const double re = std::atof(w.BW_list->Cells(3, 1).c_str()), im = std::atof(w.BW_list->Cells(4, 1).c_str());
  EXPECT_NEAR(std::atof(w.BW_list->Cells(2, 1).c_str()), std::hypot(re, im), 1e-5);
  const std::string table = w.BW_list->RowDelimited(1) + "|" + w.BW_list->RowDelimited(2);

  mt::respond_save_file("set.bws");
  w.Button4->Click();
  EXPECT_EQ(fs::file_size("set.bws"), 20u + 3 * (16 + 92 * 2 + 16 * 4) + 3 * 4);
  w.BW_list->SetRowCount(2);
  mt::respond_open_file("set.bws");
  w.Button3->Click();
  EXPECT_EQ(w.BW_list->RowDelimited(1) + "|" + w.BW_list->RowDelimited(2), table);

  w.Button5->Click();
  ASSERT_EQ(form->profiles.get_count(), profiles + 1);
  EXPECT_EQ(form->profiles.get_item(profiles).get_len(), 150);

  // A zone field "1e1" is 10 in STEM and in TEM.
  w.ZA1->SetText("1e1");
  w.ZA3->SetText("0");
  w.Button2->Click();
  EXPECT_EQ(bloch_stem().points[0].zone[0], 10);
  w.Button1->Click();
  EXPECT_EQ(bloch_run().zone[0], 10);
}

// A site shared half and half by copper and copper is the full copper site: the same eigenvalues,
// Debye-Waller factor included (0.5 A^2 on both species). The second species' factor used to reach
// the tool ten times too large (16.978 ... for 17.889 ...).
TEST_F(BlochWindow, SharedSiteOfOneSpeciesGivesTheFullSitesEigenvalues) {
  TBWcalc& w = open_window();
  auto eigenvalues = [&] {
    set_fields(w, "0", "0", "1", "5");
    w.Button1->Click();
    std::vector<double> e;
    for (int r = 1; r < w.BW_list->RowCount(); ++r) e.push_back(std::atof(w.BW_list->Cells(1, r).c_str()));
    return e;
  };
  form->crystal_cell.asym_atoms[0].dw = 0.5;
  form->crystal_cell.atoms = form->crystal_cell.asym_atoms;
  const std::vector<double> full = eigenvalues();
  ASSERT_EQ(full.size(), 5u);
  atom_ half = form->crystal_cell.asym_atoms[0];
  half.occupancy = 0.5;
  atom_ other = half;
  half.alternatives.push_back(other);
  form->crystal_cell.asym_atoms = {half};
  form->crystal_cell.atoms = form->crystal_cell.asym_atoms;
  const std::vector<double> shared = eigenvalues();
  ASSERT_EQ(shared.size(), full.size());
  for (size_t k = 0; k < full.size(); ++k) EXPECT_NEAR(shared[k], full[k], 1e-4 * (1 + std::fabs(full[k]))) << k;
  EXPECT_NE(slurp("input.inp").find("Cu,0.000000,0.000000,0.000000,0.050000,0.500000\nCu,0.000000,0.000000,0.000000,0.050000,0.500000\n"),
            std::string::npos);
}

// A STEM run that fails, or is refused (a probe without points), and a set file without points
// leave the set held, and the table that shows it, as they were: Save writes the same set again.
TEST_F(BlochWindow, FailedOrRefusedStemRunKeepsTheSetHeld) {
  TBWcalc& w = open_window();
  immagini probe(4, 4, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) probe.re[i][j] = static_cast<float>(1 + std::cos(M_PI / 2 * i));
  probe.size_x = probe.size_y = 40;
  form->archive.add_image(probe);
  set_fields(w, "0", "0", "1", "2");
  w.Button2->Click();
  ASSERT_EQ(bloch_stem().point_count, 3);
  mt::respond_save_file("good.bws");
  w.Button4->Click();
  ASSERT_TRUE(fs::exists("good.bws"));
  const std::string good = slurp("good.bws");
  std::vector<std::string> rows;
  for (int r = 0; r < w.BW_list->RowCount(); ++r) rows.push_back(w.BW_list->RowDelimited(r));
  auto same_set = [&](const char* name) {
    EXPECT_EQ(bloch_stem().point_count, 3);
    ASSERT_EQ(w.BW_list->RowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < w.BW_list->RowCount(); ++r) EXPECT_EQ(w.BW_list->RowDelimited(r), rows[static_cast<size_t>(r)]);
    mt::respond_save_file(name);
    w.Button4->Click();
    EXPECT_EQ(slurp(name), good);
  };

  // The tools cannot start.
  const std::string dozeru = std::getenv("DOZERU");
  setenv("DOZERU", "/nonexistent-folder", 1);
  mt::respond_message(ui::mrOk, "nolt1 could not be started");
  w.Button2->Click();
  setenv("DOZERU", dozeru.c_str(), 1);
  same_set("after_failure.bws");

  // A probe of zeros has no point.
  form->archive.add_image(immagini(4, 4, 1));
  mt::respond_message(ui::mrOk, "the set held is kept");
  w.Button2->Click();
  same_set("after_zero_probe.bws");

  // A set file that announces no point.
  {
    std::ofstream f("empty.bws", std::ios::binary);
    const int32_t header[5] = {0, 2, 0, 0, 1};
    f.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  mt::respond_open_file("empty.bws");
  mt::respond_message(ui::mrOk, "holds no probe point");
  w.Button3->Click();
  same_set("after_empty_file.bws");
  const int profiles = form->profiles.get_count();
  w.Button5->Click();
  EXPECT_EQ(form->profiles.get_count(), profiles + 1);
}

// Without "fparams.dat" every structure factor of the zone list was -1 (f^2 a plausible 16 for four
// copper atoms), so forbidden reflections were kept: STEM says the table is missing and makes no set.
TEST_F(BlochWindow, StemWithoutScatteringTableSaysSo) {
  TBWcalc& w = open_window();
  immagini probe(4, 4, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) probe.re[i][j] = static_cast<float>(1 + std::cos(M_PI / 2 * i));
  probe.size_x = probe.size_y = 40;
  form->archive.add_image(probe);
  set_fields(w, "0", "0", "1", "2");
  bloch_stem().points.clear();
  bloch_stem().point_count = 0;
  const std::string dozeru = std::getenv("DOZERU");
  fs::create_directory("empty");
  setenv("DOZERU", (fs::current_path() / "empty").c_str(), 1);
  unload_fe_table();
  mt::respond_message(ui::mrOk, "fparams.dat not found");
  w.Button2->Click();
  EXPECT_EQ(mt::unused_answers(), "");
  EXPECT_EQ(bloch_stem().point_count, 0);
  setenv("DOZERU", dozeru.c_str(), 1);
  unload_fe_table();
  w.Button2->Click();
  EXPECT_EQ(bloch_stem().point_count, 3);
}

// The wave of a Bloch wave is shown in real space: the tool's field of 10 cells of 4 A, in "A". It
// was labelled "1/A" over its 40 A.
TEST_F(BlochWindow, WaveImageIsRealSpaceWithTheCellsItSpans) {
  TBWcalc& w = open_window();
  set_fields(w, "0", "0", "1", "5");
  w.CLC1->SetText("0");
  w.Button1->Click();
  int row = 0;
  for (int r = 1; r < w.BW_list->RowCount() && row == 0; ++r)
    if (std::atof(w.BW_list->Cells(2, r).c_str()) > 0.5) row = r;
  ASSERT_GT(row, 0);
  w.BW_list->SetRow(row);
  w.BW_listDblClick(nullptr);
  const immagini& wave = form->archive.get_arg(1);
  ASSERT_EQ(wave.nx, 128);
  EXPECT_NEAR(wave.size_x, 40.0, 1e-3);
  EXPECT_NEAR(wave.size_y, 40.0, 1e-3);
  EXPECT_STREQ(wave.unit_x, "A");
  EXPECT_STREQ(wave.unit_y, "A");
}

// The beam count is checked against what the tool solves before the run's N x N tables are made:
// 100000 beams would ask for 160 GB and end the program.
TEST_F(BlochWindow, BeamCountsBeyondTheToolAreRefusedBeforeAllocation) {
  TBWcalc& w = open_window();
  set_fields(w, "0", "0", "1", "2");
  w.CLC1->SetText("-0.5");
  w.Button1->Click();
  // The run holds the count asked for: 2 beams after any earlier run.
  const int beams = bloch_run().get_beams();
  ASSERT_EQ(beams, 2);
  const std::string first = w.BW_list->RowDelimited(1);
  for (const char* bad : {"100000", "4001", "0", "-3", "abc", "1e9", "1.9", "nan"}) {
    SCOPED_TRACE(bad);
    w.Nbeams->SetText(bad);
    mt::respond_message(ui::mrOk, std::string("beams: \"") + bad + "\"");
    w.Button1->Click();
    mt::respond_message(ui::mrOk, std::string("beams: \"") + bad + "\"");
    w.Button2->Click();
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(bloch_run().get_beams(), beams);
    EXPECT_EQ(w.BW_list->RowDelimited(1), first);
  }
  // A zone or a Laue-circle centre that is no number runs nothing (not the zone [0 0 1] for "abc").
  w.Nbeams->SetText("2");
  w.ZA1->SetText("abc");
  mt::respond_message(ui::mrOk, "Zone Axis: \"abc\" is not a number");
  w.Button1->Click();
  mt::respond_message(ui::mrOk, "Zone Axis: \"abc\" is not a number");
  w.Button2->Click();
  w.ZA1->SetText("0");
  w.CLC1->SetText("1e30");
  mt::respond_message(ui::mrOk, "CLC: \"1e30\" is out of range; give a number from -100 to 100");
  w.Button1->Click();
  EXPECT_EQ(w.BW_list->RowDelimited(1), first);
}

// Gallium arsenide is zincblende, F-43m (216): Ga on the face-centred sites and As on them shifted
// by (1/4, 1/4, 1/4), eight atoms in the cell. Group 225 made a fluorite-like crystal of twelve.
TEST_F(BlochWindow, SimDriverReadAndPlotTheFixedCrystal) {
  form->MainMenu1->find_item("Read11")->Click();
  EXPECT_EQ(slurp("input.inp"), "proj\nGaAs\n7\n0.565\n216\nGa,0,0,0,0.005,1\nAs,0.25,0.25,0.25,0.005,1\n*\n300\n7,7,7\n");
  {
    std::istringstream cell(slurp("GaAs.ug"));
    std::string word;
    while (cell >> word && word != "atoms") {
    }
    int count = 0;
    ASSERT_TRUE(cell >> count);
    ASSERT_EQ(count, 8);
    const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    std::vector<bool> found(8, false);
    for (int a = 0; a < count; a++) {
      double z = 0, occupancy = 0, dw = 0, p[3] = {0, 0, 0};
      ASSERT_TRUE(cell >> z >> occupancy >> dw >> p[0] >> p[1] >> p[2]);
      ASSERT_TRUE(z == 31 || z == 33) << z;
      const double shift = z == 33 ? 0.25 : 0.0;
      for (int s = 0; s < 4; s++) {
        bool same = true;
        for (int c = 0; c < 3; c++) {
          const double d = p[c] - fcc[s][c] - shift;
          same = same && std::fabs(d - std::round(d)) < 1e-6;
        }
        if (same) found[(z == 33 ? 4 : 0) + s] = true;
      }
    }
    EXPECT_EQ(std::count(found.begin(), found.end(), true), 8);
  }
  EXPECT_EQ(slurp("input2.inp"), "proj\nGaAs\n300,0\n0,0,1\n0,0,0\n54\n*\n");
  EXPECT_EQ(fs::file_size("nolt2000.blo"), 143u + 108 * 54 + 16 * 54 * 54);

  // Cancel runs and deletes nothing.
  mt::respond_modal("quest_form", [](ui::Form&) {}, ui::mrCancel);
  form->MainMenu1->find_item("plotwave1")->Click();
  EXPECT_TRUE(fs::exists("nolt2000.blo"));

  const int images = form->archive.count();
  mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), " K polar ");
    EXPECT_EQ(q.answer1->Text(), "1");
    EXPECT_EQ(q.answer2->Text(), "0");
  });
  form->MainMenu1->find_item("plotwave1")->Click();
  EXPECT_EQ(slurp("input2.inp"), "proj/w\nGaAs\n300,0\n0,0,1\n5,1,0\n500\ny\n128,128\n10\n1\n0\n*\n*\n*\n");
  EXPECT_TRUE(fs::exists("1xx000.wav"));
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(form->archive.get_arg(1).nx, 128);
  {
    // The real-space wave as the file holds it, not its transform: its intensity spreads over the
    // field (the transform put 0.955 of it into pixel (0, 0)), and the shown image is the file's.
    immagini file;
    ASSERT_EQ(file.read_ems("1xx000.wav"), 0);
    const immagini& shown = form->archive.get_arg(1);
    double mean = 0, largest = 0, largest_difference = 0;
    for (int i = 0; i < file.nx; i++)
      for (int j = 0; j < file.ny; j++) {
        const double I = double(file.re[i][j]) * file.re[i][j] + double(file.im[i][j]) * file.im[i][j];
        mean += I;
        largest = std::max(largest, I);
        largest_difference = std::max(largest_difference, double(std::fabs(shown.re[i][j] - file.re[i][j])));
      }
    mean /= double(file.nx) * file.ny;
    EXPECT_GT(mean, 0.0);
    EXPECT_LT(largest / mean, 5.0);
    EXPECT_EQ(largest_difference, 0.0);
  }

  mt::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->SetText("12"); });
  form->MainMenu1->find_item("plotwave1")->Click();
  EXPECT_TRUE(fs::exists("12x000.wav"));
  EXPECT_EQ(form->archive.count(), images + 2);
  // A wave past the last of the 500 beams, or a field that is no whole number, is refused before
  // any file is deleted or written and before the tools run.
  struct bad {
    const char *wave, *depth, *message;
  };
  const char* wave_message = "K polar: \"";
  const char* depth_message = "depth (nm): \"";
  for (const bad& c : {bad{"600", "0", wave_message}, bad{"abc", "0", wave_message}, bad{"1e9", "0", wave_message},
                       bad{"2.5", "0", wave_message}, bad{"nan", "0", wave_message}, bad{"-1", "0", wave_message},
                       bad{"1", "abc", depth_message}, bad{"1", "1e9", depth_message}, bad{"1", "2.5", depth_message},
                       bad{"1", "nan", depth_message}}) {
    SCOPED_TRACE(std::string(c.wave) + " " + c.depth);
    const std::string input2 = slurp("input2.inp");
    mt::respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      q.answer1->SetText(c.wave);
      q.answer2->SetText(c.depth);
    });
    mt::respond_message(ui::mrOk, c.message);
    form->MainMenu1->find_item("plotwave1")->Click();
    EXPECT_EQ(form->archive.count(), images + 2);
    EXPECT_TRUE(fs::exists("nolt2000.blo"));
    EXPECT_TRUE(fs::exists("12x000.wav"));
    EXPECT_EQ(slurp("input2.inp"), input2);
  }
  EXPECT_TRUE(fs::exists("project.txt"));
}

// STEM over a 256 x 256 probe of 9 beams solves 65 536 points (68.5 ms each: 75 min with the
// window blocked, no progress and no stop): refused before the first point, naming the points and
// the beams; the set held stays.
TEST_F(BlochWindow, StemBeyondTheWorkBoundIsRefusedUpFront) {
  TBWcalc& w = open_window();
  const int held = bloch_stem().point_count;
  // A point probe: every one of its 256 x 256 plane-wave components carries the same weight.
  immagini probe(256, 256, 1);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) probe.re[i][j] = i == 128 && j == 128 ? 1.0f : 0.0f;
  probe.size_x = probe.size_y = 400;
  form->archive.add_image(probe);
  set_fields(w, "0", "0", "1", "9");
  mt::respond_message(ui::mrOk, "65536 probe points (pixels of arg1, 256 x 256) of 9 beams asks for");
  w.Button2->Click();
  EXPECT_EQ(bloch_stem().point_count, held);
}
