// SPDX-License-Identifier: GPL-3.0-or-later
// A crystal to simulated TEM and STEM images through the window's menus, as a new user runs it:
// the silicon cell from its CIF, sliced, the microscope set, then the TEM and STEM commands on
// what was made; the commands that need something the user has not made refuse and say what.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mainwindow/scannings.h"
#include "story_fixture.h"

namespace {

using story_testing::CrystalStory;
using story_testing::kD220;
using story_testing::kSiliconA;
namespace mt = marvitel::testing;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// The strongest frequency of the image other than the mean, as |g| in 1/A.
double strongest_frequency(const immagini& image, int* row = nullptr, int* column = nullptr) {
  immagini t;
  EXPECT_EQ(t.fft_forward(image), 0);
  double X = 0, Y = 0;
  image.get_size(X, Y);
  double best = -1, g = 0;
  for (int i = 0; i < t.nx; i++)
    for (int j = 0; j < t.ny; j++) {
      if (i == 0 && j == 0) continue;
      const double m = std::hypot(t.re[i][j], t.im[i][j]);
      if (m <= best) continue;
      best = m;
      const int fi = i <= t.nx / 2 ? i : i - t.nx, fj = j <= t.ny / 2 ? j : j - t.ny;
      g = std::hypot(fi / X, fj / Y);
      if (row) *row = fi;
      if (column) *column = fj;
    }
  return g;
}

// The TEM image of Si [001] at the Scherzer defocus shows the 220 lattice planes: its strongest
// frequency is 1 / 1.920 A, eight frequency pixels along both axes of the 4 x 4 cell window.
TEST_F(CrystalStory, TemImageOfSiliconShowsThe220Period) {
  prepare();
  EXPECT_NEAR(form->param_table.get(1), std::sqrt(1.5 * 1.2e7 * 0.0250793), 0.1);  // Scherzer, A
  EXPECT_EQ(form->supercell().n_slices(), 2);
  immagini* tem = tem_image();
  ASSERT_NE(tem, nullptr) << last_console;
  ASSERT_EQ(tem->nx, 128);
  ASSERT_EQ(tem->ny, 128);
  double X = 0, Y = 0;
  tem->get_size(X, Y);
  EXPECT_NEAR(X, 4 * kSiliconA, 0.01);
  int fi = 0, fj = 0;
  EXPECT_NEAR(strongest_frequency(*tem, &fi, &fj), 1 / kD220, 0.005);
  EXPECT_EQ(std::abs(fi), 8);
  EXPECT_EQ(std::abs(fj), 8);
}

// single_stem_run with the thickness typed as the supercell's (5.4307 A for two slices of
// 2.71535 A): two slices, not "Thickness too low". A 16 x 16 scan over the cell gives a HAADF
// signal higher on the atom columns than in the channels between them.
TEST_F(CrystalStory, SingleStemRunAtTheCellThicknessShowsTheColumns) {
  open_silicon();
  slice(2, "5.4307");
  mt::respond_modal<Tcond>("cond", [](Tcond& w) {
    w.ebeamset->user_set_text("200");
    w.Csset->user_set_text("0.001");
    w.df_set->user_set_text("0");
    w.ape2->user_set_text("25");
    w.setpixprobe->user_set_text("128");
    w.setpixprobe_y->user_set_text("128");
    w.npixpot->user_set_text("256");
    w.setnrepx->SetValue(2);
    w.setnrepy->SetValue(2);
    w.useTDS->SetChecked(false);
    w.d1set->user_set_text("60");
    w.d2set->user_set_text("150");
  });
  run({"Parameters", "beam/det"});
  mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) {
    s.dime1_2->SetChecked(false);
    s.x0set->user_set_text("0");
    s.xfset->user_set_text("5.4307");
    s.y0set->user_set_text("0");
    s.yfset->user_set_text("5.4307");
    s.nsc_x->SetValue(16);
    s.nsc_y->SetValue(16);
  });
  run({"Parameters", "scanning"});
  ASSERT_FLOAT_EQ(form->param_table.get(2), 5.4307f);

  mt::respond_message(ui::mrOk, "STEM completed");
  const std::string console = run({"Sim_driver", "STEM", "single_stem_run"});
  EXPECT_NE(console.find("thickness 5.430700 = 2 repetitions"), std::string::npos) << console;
  immagini haadf;
  ASSERT_EQ(haadf.read_t32("detected.tif"), 0) << console;
  ASSERT_EQ(haadf.nx, 16);
  ASSERT_EQ(haadf.ny, 16);
  // Projected columns of the cell, and the scan positions x0 + i (xf - x0) / n.
  std::vector<std::pair<double, double>> columns;
  for (const atom_& a : form->supercell().atoms) columns.push_back({a.x, a.y});
  auto nearest = [&](double x, double y) {
    double d = 1e9;
    for (auto [cx, cy] : columns)
      for (int sx = -1; sx <= 1; sx++)
        for (int sy = -1; sy <= 1; sy++) d = std::min(d, std::hypot(x - cx - sx * kSiliconA, y - cy - sy * kSiliconA));
    return d;
  };
  double on = 0, off = 0;
  int n_on = 0, n_off = 0;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) {
      const double d = nearest(i * kSiliconA / 16, j * kSiliconA / 16);
      if (d < 0.2) on += haadf.re[i][j], n_on++;
      if (d > 1.0) off += haadf.re[i][j], n_off++;
    }
  ASSERT_GT(n_on, 0);
  ASSERT_GT(n_off, 0);
  EXPECT_GT(on / n_on, 2 * (off / n_off)) << on / n_on << " " << off / n_off;
}

// With the start-up parameters and the sliced cell, the commands that work on the column sample
// refuse and say where to make it, leaving the archive and the supercell as they were; those on
// the supercell run.
TEST_F(CrystalStory, CommandsNeedingTheColumnSampleRefuseAndSayWhere) {
  open_silicon();
  slice(2, "5.4307");
  const std::vector<std::vector<std::string>> refusing = {
      {"Simulate", "potential"},          {"Simulate", "potential2"},
      {"Sample", "FS->MS"},               {"Sample", "FS->MS 2"},
      {"Simulate", "old", "singleSTEM"},  {"Simulate", "old", "single STEM old"},
      {"Simulate", "old", "loop"},        {"Sim_driver", "TEM", "multislice"}};
  for (const auto& path : refusing) {
    SCOPED_TRACE(path.back());
    const int images = form->archive.count();
    mt::respond_message(ui::mrOk, "none is made yet: make it in Sample > simple_gen or open it with File > OpenSample");
    const std::string console = run(path);
    EXPECT_EQ(form->archive.count(), images);
    EXPECT_EQ(form->supercell().n_atoms(), 8);
    EXPECT_EQ(form->supercell().n_slices(), 2);
    EXPECT_EQ(console.find("errore z>110"), std::string::npos);
  }
  // The debug probe and autostem run on the start-up sampling.
  const int images = form->archive.count();
  run({"Sim_driver", "debug", "probe"});
  EXPECT_EQ(form->archive.count(), images + 1);
  // A probe sampling out of range is named before any program runs.
  form->param_table.set(54, 0);
  mt::respond_message(ui::mrOk, "\"probe pix\" (slot 54) is 0 and must be 2 to 16384");
  run({"Sim_driver", "debug", "probe"});
  mt::respond_message(ui::mrOk, "Parameters > beam/det");
  run({"Sim_driver", "TEM", "autoslice"});
  EXPECT_EQ(form->archive.count(), images + 1);
}

// autostem and single_stem_run take whole repeats of the supercell in the thickness, a typed
// thickness a hair short of a repeat counting it; a thickness below one repeat is refused with a
// message naming where it is set.
TEST_F(CrystalStory, ThicknessCountsWholeRepeatsWithinAThousandth) {
  struct Case {
    double thickness, depth;
    int repeats;
  };
  const Case cases[] = {{21.725, 21.7248, 1}, {21.72, 21.7248, 1}, {21.70, 21.7248, 0},
                        {5.4307, 2.71535, 2},  {10, 2.71535, 3},    {0, 2.7, 0},
                        {5, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(TForm1::whole_repeats(c.thickness, c.depth), c.repeats) << c.thickness << " " << c.depth;

  open_silicon();
  slice(2, "5.4307");
  form->param_table.set(2, 5.0f);
  mt::respond_message(ui::mrOk, "below the supercell's depth of 5.431 A (set it in Sample > slice_gen)");
  run({"Sim_driver", "STEM", "autostem"});
}

// loop autoslice prints one line per run with its value and counts, and ends at 100 %.
TEST_F(CrystalStory, LoopAutosliceReportsEachRun) {
  prepare();
  form->loops[0].set(1, 600, 700, 100);
  form->param_table.set(3, 2);
  const int before = form->archive.count();
  const std::string console = run({"Sim_driver", "TEM", "loop autoslice"});
  EXPECT_EQ(form->archive.count(), before + 2);
  EXPECT_EQ(count_of(console, "run 1 of 2\n") + count_of(console, "run 2 of 2\n"), 4) << console;
  EXPECT_NE(console.find("value 600 (1 of 2), run 1 of 2\n"), std::string::npos);
  EXPECT_NE(console.find("value 700 (2 of 2), run 2 of 2\n"), std::string::npos);
  EXPECT_EQ(form->await->Caption(), "completed 100 %");
}

// The programs read the specimen as a .krk box: a supercell that repeats along a cell that is not
// rectangular (here c leans by 10 degrees towards a) cannot be handed over. The run is refused
// with the writer's message before any program starts, and no result is appended.
TEST_F(CrystalStory, TemRunOfAnObliqueCellStopsBeforeTheProgram) {
  prepare();
  geom_& box = form->edit_supercell().box;
  box.cell.m[2][0] = -box.size[2] * std::tan(10 * 3.14159265358979323846 / 180);
  std::remove("sample2.krk");
  mt::respond_message(ui::mrOk, "cannot write sample2.krk: a .krk file holds a rectangular box");
  EXPECT_EQ(tem_image(), nullptr);
  EXPECT_EQ(last_console.find("autoslic"), std::string::npos) << last_console;
  FILE* f = std::fopen("sample2.krk", "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

}  // namespace
