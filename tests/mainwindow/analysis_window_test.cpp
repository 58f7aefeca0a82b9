// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice analysis window through each of its controls on a lattice of gaussian peaks: maxima
// files, picks and links, grids and indexing, fits and local variables, the reference lattice,
// cell images and the variable maps and histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/windows/analysis_win.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_cancel_file;
using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::respond_open_file;
using marvitel::testing::respond_save_file;

namespace {

class AnalysisWindow : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    // Gaussian peaks (sigma 2 px) at the whole pixels (10 + 20 u, 10 + 20 v).
    put("peaks", 160, 160, [](int i, int j) {
      double v = 0;
      for (int u = 0; u < 8; u++)
        for (int w = 0; w < 8; w++) {
          const double di = i - (10 + 20 * u), dj = j - (10 + 20 * w);
          v += std::exp(-(di * di + dj * dj) / 8.0);
        }
      return v;
    }, nullptr, 160, 160);
    arg1().reset_roi();
    answer({"10", "1", "0.1"});
    run({"Tools", "Maxima", "position", "Search"});
    run({"Windows", "max analysis"});
    w = analysis_win;
    ASSERT_NE(w, nullptr);
  }
  max_list& maxima() { return form->max_lists[0]; }
  std::string press(ui::Control* c) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(c->user_click());
    return ::testing::internal::GetCapturedStdout();
  }
  void double_click(int row, int column) {
    form->immago1->user_mouse_move({}, column, row);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(form->immago1->user_dbl_click());
    ::testing::internal::GetCapturedStdout();
  }
  // Grid through (70, 70) by the window's grid button, indexed by its index button.
  void grid_and_index(int latn_item) {
    w->latn->SetItemIndex(latn_item);
    respond_message(ui::mrOk, "doub click center(1), 1st direction (2) and 2nd direction (3)");
    EXPECT_TRUE(w->ToolButton5->user_mouse_up(ui::mbLeft, {}, 2, 2));
    EXPECT_EQ(form->pick_mode, 12);
    EXPECT_EQ(maxima().three_dirs, 0);
    EXPECT_EQ(form->grid_auto_extend, 1);
    double_click(70, 70);
    double_click(90, 70);
    answer({});
    double_click(70, 90);
    press(w->ToolButton13);
    EXPECT_EQ(form->options().pix_unit, 2);
  }

  Tanalysis_win* w = nullptr;
};

}  // namespace

TEST_F(AnalysisWindow, MaximaFilesPicksRingSearchAndLinkModes) {
  ASSERT_EQ(maxima().get_count(), 64);
  respond_save_file("lattice.max");
  press(w->ToolButton16);
  ASSERT_TRUE(std::filesystem::exists("lattice.max"));
  maxima().clear();
  form->edit_options().pix_unit = 0;
  respond_cancel_file();
  press(w->ToolButton15);
  EXPECT_EQ(maxima().get_count(), 0);
  EXPECT_EQ(form->options().pix_unit, 2);
  respond_open_file("lattice.max");
  press(w->ToolButton15);
  EXPECT_EQ(maxima().get_count(), 64);
  // A truncated file is refused with a message and adds nothing.
  {
    std::FILE* f = std::fopen("short.max", "w");
    std::fputs("3\n#####\n0 10.0 10.0 1.0 -1 -1 -1\n1 30.0\n", f);
    std::fclose(f);
  }
  respond_open_file("short.max");
  respond_message(ui::mrOk, "truncated");
  press(w->ToolButton15);
  EXPECT_EQ(maxima().get_count(), 64);

  press(w->ToolButton1);
  EXPECT_EQ(form->pick_mode, 11);
  press(w->ToolButton2);
  EXPECT_EQ(form->pick_mode, 10);
  arg1().set_roi({0, 0, 40, 40});  // holds the four maxima at rows and columns 10 and 30
  press(w->ToolButton3);
  EXPECT_EQ(maxima().get_count(), 60);
  arg1().reset_roi();

  // Ring search: the brightest point on a circle of radius 20 about each maximum is a neighbour;
  // each keeps the value of its own pixel, whatever the zoom the image is shown at.
  arg1().set_zoom(2);
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "dumbell size");
    EXPECT_EQ(q.question2->Caption(), "--");
    q.answer1->user_set_text("20");
  });
  press(w->dumbot);
  EXPECT_EQ(maxima().get_count(), 120);
  for (int k = 60; k < 120; k++) {
    int r, c;
    maxima().at(k).pixel(r, c);
    ASSERT_EQ(maxima().at(k).get_param(0), arg1().value_at(r, c)) << k;
  }
  arg1().set_zoom(1);
  answer({"20"}, {}, ui::mrCancel);
  press(w->dumbot);
  EXPECT_EQ(maxima().get_count(), 120);
  maxima().clear();
  answer({"10", "1", "0.1"});
  run({"Tools", "Maxima", "position", "Search"});

  press(w->ToolButton9);
  EXPECT_EQ(form->link_mode, 2);
  press(w->ToolButton8);
  EXPECT_EQ(form->link_mode, 3);
  press(w->ToolButton7);
  EXPECT_EQ(form->link_mode, 4);
  w->latn->SetItemIndex(2);
  respond_message(ui::mrOk, "doub click center(1), 1st direction (2)  2nd direction (3) 3rd direction (4)");
  EXPECT_TRUE(w->ToolButton5->user_mouse_up(ui::mbRight, {}, 2, 2));
  EXPECT_EQ(maxima().three_dirs, 1);
  EXPECT_EQ(form->pick_mode, 12);
  maxima().at(3).links[2] = 4;
  EXPECT_EQ(press(w->ToolButton6), " DEBUG1");
  EXPECT_EQ(maxima().at(3).links[1], 4);
  EXPECT_EQ(maxima().at(3).links[2], -1);
  EXPECT_EQ(maxima().three_dirs, 0);
  const ui::ShiftState shift(ui::ssShift);
  EXPECT_TRUE(w->ToolButton5->user_mouse_up(ui::mbLeft, shift, 2, 2));
  EXPECT_EQ(maxima().at(3).links[1], -1);
  EXPECT_NE(press(w->Button15).find("3 vicini -1 -1 -1\n"), std::string::npos);
  const std::string listed = press(w->Button21);
  EXPECT_EQ(listed.rfind("0 (10.000000 10.000000) ", 0), 0u) << listed;
}

TEST_F(AnalysisWindow, IndexingFitsVariablesAndReferenceLattice) {
  grid_and_index(0);
  EXPECT_EQ(maxima().index_mode, 0);
  const int centre = maxima().nearest(70, 70);

  press(w->Button3);
  EXPECT_NE(maxima().at(centre).get_param(1), 0.0);
  press(w->Button4);
  EXPECT_NEAR(maxima().at(centre).get_param(4), 20.0, 0.01);
  EXPECT_NEAR(maxima().at(centre).get_param(5), 20.0, 0.01);
  press(w->Button5);
  EXPECT_GT(maxima().at(centre).get_param(6), 0.0);

  // The reference lattice reproduces every indexed position.
  press(w->Button13);
  const max_list& reference = form->max_lists[2];
  ASSERT_EQ(reference.get_count(), maxima().get_count());
  int compared = 0;
  for (int k = 0; k < reference.get_count(); k++) {
    if (maxima().get_index(0, k) < -900) continue;
    compared++;
    EXPECT_NEAR(reference.at(k).pos.x, maxima().at(k).pos.x, 0.5) << k;
    EXPECT_NEAR(reference.at(k).pos.y, maxima().at(k).pos.y, 0.5) << k;
  }
  // Every maximum is linked and indexed, maximum 0 in the corner included.
  EXPECT_EQ(compared, 64);

  // The hidden index button (no user can press it) indexes again from the middle of operand 1
  // (after the reference lattice: a second indexing without clearing re-indexes its start only).
  ::testing::internal::CaptureStdout();
  w->Button6->OnClick(w->Button6);
  ::testing::internal::GetCapturedStdout();
  EXPECT_GT(maxima().get_index(0, centre), -900);

  // "calc u" and "calc shear" run the same command.
  maxima().at(centre).params[15] = 1;
  const std::string u = press(w->Button17);
  const std::string shear = press(w->Button18);
  EXPECT_EQ(u, shear);
  EXPECT_NE(u.find("var 14 " + std::to_string(centre) + " ->"), std::string::npos);

  maxima().at(centre).params[0] = -5;
  press(w->Button23);
  int r, c;
  maxima().at(centre).pixel(r, c);
  EXPECT_EQ(maxima().at(centre).get_param(0), arg1().re[r][c]);
  // The Argand plot of these maxima holds no point: the list refuses it, naming the button.
  const int profiles = form->profiles.get_count();
  marvitel::testing::respond_message(ui::mrOk, "Argand plot: the profile has no point");
  press(w->Button1);
  EXPECT_EQ(form->profiles.get_count(), profiles);

  // The other sub-lattice pick keeps the maxima whose first index has the other parity: here the
  // first index is made the row number, so the rows of the other parity stay, with their links.
  for (int k = 0; k < maxima().get_count(); k++) maxima().at(k).indices[0] = static_cast<int>(maxima().at(k).pos.x) / 20;
  respond_message(ui::mrOk, "select one of the maxima of the sublattice to be removed");
  press(w->ToolButton11);
  EXPECT_EQ(form->pick_mode, 26);
  const int parity = std::abs(maxima().get_index(0, centre)) % 2;
  double_click(70, 70);
  EXPECT_EQ(form->pick_mode, -1);
  ASSERT_EQ(maxima().get_count(), 32);
  for (int k = 0; k < maxima().get_count(); k++) EXPECT_NE(std::abs(maxima().get_index(0, k)) % 2, parity);
  respond_message(ui::mrOk, "select 1 point of the faulted lattice");
  press(w->ToolButton18);
  EXPECT_EQ(form->pick_mode, 8);
}

// With one sub-lattice (indices one apart between neighbours) the reference lattice is the peaks'
// own 20-pixel square lattice; it used to be drawn at half that spacing, up to 57 px off.
TEST_F(AnalysisWindow, ReferenceLatticeOfOneSubLatticeKeepsTheSpacing) {
  grid_and_index(1);
  ASSERT_EQ(maxima().index_mode, 1);
  press(w->Button3);
  press(w->Button4);
  press(w->Button13);
  const max_list& reference = form->max_lists[2];
  int compared = 0;
  for (int k = 0; k < reference.get_count(); k++) {
    if (maxima().get_index(0, k) < -900) continue;
    compared++;
    // The peaks lie at the whole pixels (10 + 20 u, 10 + 20 v).
    const vettore p = reference.at(k).pos;
    EXPECT_NEAR(p.x, 10 + 20 * std::lround((p.x - 10) / 20), 0.5) << k;
    EXPECT_NEAR(p.y, 10 + 20 * std::lround((p.y - 10) / 20), 0.5) << k;
    EXPECT_NEAR(p.x, maxima().at(k).pos.x, 0.5) << k;
    EXPECT_NEAR(p.y, maxima().at(k).pos.y, 0.5) << k;
  }
  EXPECT_EQ(compared, 64);
}

TEST_F(AnalysisWindow, CellsExtractionAndTheCellChoice) {
  grid_and_index(1);
  EXPECT_EQ(maxima().index_mode, 1);
  press(w->Button3);
  respond_message(ui::mrOk, "cell is not defined");
  press(w->Button2);
  const std::string found = press(w->Button7);
  int cells = -1;
  ASSERT_EQ(std::sscanf(found.c_str(), "%d cells found", &cells), 1) << found;
  // 7 x 7 cells of the 8 x 8 peaks.
  EXPECT_EQ(cells, 49);
  press(w->Button8);
  press(w->Button20);
  // Find a valid cell, then one that is not.
  int valid = -1, invalid = -1;
  for (int k = 0; k < maxima().get_count(); k++) {
    if (maxima().cells[k].valid == 1 && valid < 0) valid = k;
    if (maxima().cells[k].valid != 1 && invalid < 0) invalid = k;
  }
  ASSERT_GE(valid, 0);
  ASSERT_GE(invalid, 0);
  EXPECT_GT(maxima().at(valid).get_param(8), 0.0);
  EXPECT_GT(maxima().at(valid).get_param(11), maxima().at(valid).get_param(10));

  // The two-peak fits append two profiles per valid cell; "(A1)" plots what the fit stored as A1.
  const int profiles = form->profiles.get_count();
  // The cells hold one peak each: the second peak of the model has no effect, told once.
  marvitel::testing::respond_message(ui::mrOk, "the two-peak fit met singular systems in");
  press(w->Button9);
  EXPECT_EQ(form->profiles.get_count(), profiles + 2 * cells);
  EXPECT_EQ(w->sel_var->Items()[19], "(A1)");
  for (int k = 0; k < maxima().get_count(); k++) maxima().at(k).params[19] = -1;  // written by nothing
  w->sel_var->user_select(19);
  press(w->Button22);
  const profili& histogram = form->profiles.get_item(form->profiles.get_count() - 1);
  ASSERT_EQ(histogram.get_len(), maxima().get_count());
  for (int k = 0; k < maxima().get_count(); k++) EXPECT_EQ(histogram.y_data()[k], maxima().at(k).get_param(20));

  // sel_cel moves on to the first valid cell at or above the choice, stays at the last valid one
  // past the end, and at 0 below it.
  int last_valid = -1;
  for (int k = 0; k < maxima().get_count(); k++)
    if (maxima().cells[k].valid == 1) last_valid = k;
  for (int start = 0; start < maxima().get_count(); start++) {
    if (maxima().cells[start].valid == 1) continue;
    w->sel_cel->SetValue(start == 0 ? 1 : 0);
    w->sel_cel->user_set_value(start);
    const int v = w->sel_cel->Value();
    if (start < last_valid) {
      EXPECT_GE(v, start);
      EXPECT_EQ(maxima().cells[v].valid, 1) << start;
      for (int k = start; k < v; k++) EXPECT_NE(maxima().cells[k].valid, 1);
    } else {
      EXPECT_EQ(v, last_valid) << start;
    }
  }
  w->sel_cel->user_set_value(-3);
  EXPECT_GE(w->sel_cel->Value(), 0);
  EXPECT_EQ(maxima().cells[w->sel_cel->Value()].valid, 1);

  w->sel_cel->SetValue(valid);
  int images = form->archive.count();
  press(w->Button2);
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(arg1().nx, 32);
  {
    // The cell of maximum (i, j) holds the peaks' sum at p + s (p10 - p) + t (p01 - p) for
    // s, t = a / 32, b / 32: each point of the cell once (bilinear sampling of sigma-2 peaks on
    // whole pixels is within 0.05 of them).
    const maximas& m = maxima().at(valid);
    const int i = m.indices[0], j = m.indices[1];
    const vettore p = m.pos, p10 = maxima().at(maxima().find_index(i + 1, j)).pos,
                  p01 = maxima().at(maxima().find_index(i, j + 1)).pos;
    double worst = 0;
    for (int a = 0; a < 32; a++)
      for (int b = 0; b < 32; b++) {
        const vettore q = p + (p10 - p) * (a / 32.0) + (p01 - p) * (b / 32.0);
        double v = 0;
        for (int u = 0; u < 8; u++)
          for (int t = 0; t < 8; t++) {
            const double di = q.x - (10 + 20 * u), dj = q.y - (10 + 20 * t);
            v += std::exp(-(di * di + dj * dj) / 8.0);
          }
        worst = std::max(worst, std::fabs(arg1().re[a][b] - v));
      }
    EXPECT_LT(worst, 0.05);
  }
  EXPECT_NE(arg1().re[16][16], 0.0f);
  press(w->Button14);
  EXPECT_EQ(arg1().re[16][16], 0.0f);
  press(w->Button2);
  EXPECT_EQ(arg1().re[16][16], 0.0f);

  press(w->Button10);
  ASSERT_FALSE(maxima().ave_cells.empty());
  int ave = 0;
  while (ave < static_cast<int>(maxima().ave_cells.size()) && maxima().ave_cells[ave].valid != 1) ave++;
  ASSERT_LT(ave, static_cast<int>(maxima().ave_cells.size()));
  w->selcel2->SetValue(ave);
  images = form->archive.count();
  press(w->Button11);
  EXPECT_EQ(form->archive.count(), images + 1);
  w->selcel2->SetValue(1000);
  respond_message(ui::mrOk, "cell is not defined");
  press(w->Button11);

}

TEST_F(AnalysisWindow, VariableMapsFollowTheIndexingModeAndScale) {
  // With no maxima the maps hold nothing: refused (all-zero images were appended).
  maxima().clear();
  for (ui::Button* b : {w->Button16, w->Button24}) {
    const int images = form->archive.count();
    marvitel::testing::respond_message(ui::mrOk, "the maxima list is empty");
    press(b);
    EXPECT_EQ(form->archive.count(), images);
  }
  // Maxima without indices, or off the image, draw nothing either: arg1 of 10 x 10 pixels, the
  // image the maxima are on now (the list's own record of a grid may be an older image's).
  maxima().add(40, 50, 7.0);
  put("small", 10, 10, [](int, int) { return 1.0; });
  {
    const int images = form->archive.count();
    marvitel::testing::respond_message(ui::mrOk, "no maximum is indexed");
    press(w->Button16);
    marvitel::testing::respond_message(ui::mrOk, "no maximum lies on the image");
    press(w->Button24);
    EXPECT_EQ(form->archive.count(), images);
  }
  maxima().clear();
  maxima().add(40, 50, 7.0);
  maxima().at(0).indices[0] = 1;
  maxima().at(0).indices[1] = 1;
  maxima().min_distance = 10;
  w->sel_var->user_select(0);
  for (const int mode : {1, 0}) {
    maxima().set_mode(mode);
    form->edit_options().dalirender = 2;
    form->edit_options().pix_unit = 5;
    const int images = form->archive.count();
    press(w->Button16);
    ASSERT_EQ(form->archive.count(), images + 1);
    EXPECT_EQ(arg1().re[1][1], 7.0f);
    // Filling mode 2 copies the value along the second index; mode 1 of the index never does.
    EXPECT_EQ(arg1().re[1][2], mode == 0 ? 7.0f : 0.0f);
    EXPECT_EQ(form->options().pix_unit, 0);
  }
  press(w->au);
  EXPECT_EQ(w->NPS->Value(), 7);
  put("oblong", 100, 120, [](int, int) { return 1.0; }, nullptr, 100, 120);
  w->NPS->SetValue(3);
  w->cr->SetItemIndex(1);
  press(w->Button24);
  EXPECT_EQ(arg1().nx, 100);
  EXPECT_EQ(arg1().ny, 120);
  EXPECT_EQ(arg1().re[40][50], 7.0f);
  EXPECT_EQ(arg1().re[38][48], 7.0f);
  EXPECT_EQ(arg1().re[37][47], 0.0f);  // inside the square, outside the disc
  EXPECT_EQ(form->options().pix_unit, 1);
}

// The ring search's radius is bounded by half the smaller side of operand 1 (60 x 100 pixels: 30);
// a larger or negative radius is refused with a message and adds nothing, the bound itself runs.
TEST_F(AnalysisWindow, RingSearchRefusesARadiusBeyondHalfTheImage) {
  put("oblong", 60, 100, [](int i, int j) { return 1.0 + 0.01 * (i + j); }, nullptr, 100, 60);
  ASSERT_EQ(maxima().get_count(), 64);
  for (const char* typed : {"31", "50", "1e6", "-5"}) {
    SCOPED_TRACE(typed);
    answer({typed});
    respond_message(ui::mrOk, std::string("dumbell size: \"") + typed + "\" is out of range; give a number from 0 to 30");
    press(w->dumbot);
    EXPECT_EQ(maxima().get_count(), 64);
  }
  answer({"30"});
  press(w->dumbot);
  EXPECT_EQ(maxima().get_count(), 128);
}

// A maxima file loaded in a fresh session (no search has sized the list) is drawn on the image it
// was loaded onto: the scaled map is the image's 160 x 160 pixels with a disc at every maximum.
TEST_F(AnalysisWindow, ScaledMapAfterLoadingAMaximaFile) {
  respond_save_file("lattice.max");
  press(w->ToolButton16);
  maxima().clear();
  maxima().rows = maxima().columns = 0;
  respond_open_file("lattice.max");
  press(w->ToolButton15);
  ASSERT_EQ(maxima().get_count(), 64);
  w->sel_var->user_select(0);
  w->NPS->SetValue(3);
  const int images = form->archive.count();
  press(w->Button24);
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(arg1().nx, 160);
  EXPECT_EQ(arg1().ny, 160);
  // Each peak's value (a unit gaussian plus its neighbours' tails, about 1) at its own pixel.
  EXPECT_NEAR(arg1().re[10][10], 1.0f, 0.01f);
  EXPECT_NEAR(arg1().re[150][150], 1.0f, 0.01f);
}

namespace {

// Pixels of 0.125 A along the rows and 0.25 A along the columns: a neighbour 8 rows away is 1 A
// off, one 8 columns away 2 A (closed form), where pixel counts would read 8 for both. The map of
// a variable takes the size and extents of the image the maxima are on now.
TEST_F(AnalysisWindow, LocalDistancesAreLengthsOnPixelsThatAreNotSquare) {
  put("oblong pixels", 64, 48, [](int i, int j) { return 1.0 + 0.01 * (i + j); }, nullptr, 64 * 0.125, 48 * 0.25);
  maxima().clear();
  maxima().add(10, 10, 1.0);
  maxima().add(18, 10, 1.0);
  maxima().add(10, 18, 1.0);
  maxima().at(0).links[0] = 1;
  maxima().at(0).links[1] = 2;
  press(w->Button4);
  EXPECT_NEAR(maxima().at(0).get_param(4), 1.0, 1e-12);
  EXPECT_NEAR(maxima().at(0).get_param(5), 2.0, 1e-12);
  press(w->Button24);
  EXPECT_EQ(form->point_image.image_nx, 64);
  EXPECT_EQ(form->point_image.image_ny, 48);
  EXPECT_DOUBLE_EQ(form->point_image.image_extent[0], 8.0);
  EXPECT_DOUBLE_EQ(form->point_image.image_extent[1], 12.0);
}

}  // namespace
