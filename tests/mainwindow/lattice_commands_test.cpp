// SPDX-License-Identifier: GPL-3.0-or-later
// Tools > Maxima > position, calc var, var to DALI and create mask, ToolButton1, the delete, add
// and reorder picks, the Tools > Mask commands and Windows > max analysis, through their handlers,
// dialogs and the first view's double clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/maximas.h"
#include "analysis/windows/analysis_win.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "tests/mainwindow/menu_fixture.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;

namespace {

class LatticeCommands : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
  }
  // Gaussian peaks (sigma 2 px) at the whole pixels (10 + 20 u, 10 + 20 v) of a 160 x 160 image of
  // 160 x 160 units.
  void put_peaks() {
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
  }
  max_list& maxima() { return form->max_lists[0]; }
  std::string search(const std::string& distance = "10") {
    answer({distance, "1", "0.1"});
    return run({"Tools", "Maxima", "position", "Search"});
  }
  void double_click(int row, int column) {
    form->immago1->user_mouse_move({}, column, row);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(form->immago1->user_dbl_click());
    ::testing::internal::GetCapturedStdout();
  }
  // The square grid through the centre peak (70, 70), then indexing in the given mode.
  void grid_and_index(const char* index_caption) {
    respond_message(ui::mrOk, "doub click center(1)");
    run({"Tools", "Maxima", "grid1", "create Grid direct"});
    double_click(70, 70);
    double_click(90, 70);
    answer({});
    double_click(70, 90);
    ASSERT_EQ(form->pick_mode, -1);
    run({"Tools", "Maxima", "Indexing", index_caption});
  }
  static std::string file_text(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

// calc var > fitting stores the peak's value at the fitted position, background included, whatever
// the peak's shape; closed forms: a Gaussian of sigma 0.8 px and height 105 on a background of 5
// peaks at 110 (the logarithms of the raw pixels gave 95.49 at (10.515, 12.678)); 3 + cos + cos
// peaks at 5 and no pixel exceeds it; the Lorentzian 100 / (1 + r^2 / 4) peaks at 100. A height
// above a fitted background gave 105, 11.0 and 72.7.
TEST_F(LatticeCommands, FittingStoresThePeakValueOfAnyPeakShape) {
  struct peak_case {
    const char* what;
    double row, column, value, tolerance;
    std::function<double(double, double)> f;  // of the offsets from the peak
  };
  const peak_case cases[] = {
      {"Gaussian on a background", 10.45, 12.6, 110.0, 0.05,
       [](double a, double b) { return 5 + 105 * std::exp(-(a * a + b * b) / (2 * 0.8 * 0.8)); }},
      {"cosine lattice", 10.3, 12.7, 5.0, 0.02,
       [](double a, double b) { return 3 + std::cos(2 * M_PI * a / 12) + std::cos(2 * M_PI * b / 10); }},
      // The Gaussian model meets the Lorentzian's sharper top within 3 % (its brightest pixel is 91.7).
      {"Lorentzian", 10.45, 12.6, 100.0, 3.0, [](double a, double b) { return 100 / (1 + (a * a + b * b) / 4); }},
  };
  for (const peak_case& c : cases) {
    SCOPED_TRACE(c.what);
    maxima().clear();
    put(c.what, 24, 24, [&](int i, int j) { return c.f(i - c.row, j - c.column); }, nullptr, 24, 24);
    arg1().reset_roi();
    answer({"5", "1", std::to_string(0.5 * c.value)});
    run({"Tools", "Maxima", "position", "Search"});
    ASSERT_GE(maxima().get_count(), 1);
    run({"Tools", "Maxima", "calc var", "fitting"});
    const maximas& m = maxima().at(maxima().nearest(static_cast<int>(c.row), static_cast<int>(c.column)));
    EXPECT_NEAR(m.get_param(1), c.row, 0.02);
    EXPECT_NEAR(m.get_param(2), c.column, 0.02);
    EXPECT_NEAR(m.get_param(3), c.value, c.tolerance);
  }
}

// Search finds no maximum on a flat image (every pixel of it used to be one, thinned by the merge
// to one per minimal distance), and one on a peak clipped flat at 80 (its top, 2 px in radius).
TEST_F(LatticeCommands, SearchFindsNoMaximaInFlatAreas) {
  put("flat", 256, 256, [](int, int) { return 7.0; });
  arg1().reset_roi();
  search("10");
  EXPECT_EQ(maxima().get_count(), 0);
  put("clipped peak", 64, 64, [](int i, int j) {
    return std::min(80.0, 100 * std::exp(-((i - 30.4) * (i - 30.4) + (j - 33.2) * (j - 33.2)) / 18));
  });
  arg1().reset_roi();
  search("10");
  ASSERT_EQ(maxima().get_count(), 1);
  EXPECT_LE(std::hypot(maxima().at(0).pos.x - 30.4, maxima().at(0).pos.y - 33.2), 2.1);
}

TEST_F(LatticeCommands, SearchDialogDefaultsAndRepeatedSearch) {
  put_peaks();
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "minimal distance");
    EXPECT_EQ(q.answer1->Text(), "1.9");
    EXPECT_EQ(q.question2->Caption(), "search radius");
    EXPECT_EQ(q.answer2->Text(), "1");
    EXPECT_EQ(q.question3->Caption(), "min allowed intensity");
    EXPECT_EQ(q.answer3->Text(), "0");
    EXPECT_TRUE(q.answer3->Visible());
    q.answer1->user_set_text("10");
    q.answer3->user_set_text("0.1");
  });
  run({"Tools", "Maxima", "position", "Search"});
  ASSERT_EQ(maxima().get_count(), 64);
  EXPECT_FLOAT_EQ(maxima().min_distance, 10);
  EXPECT_EQ(maxima().at(9).pos.x, 30);
  EXPECT_EQ(maxima().at(9).pos.y, 30);
  EXPECT_EQ(arg1().overlay_flags[1], 1);
  search();
  EXPECT_EQ(maxima().get_count(), 64);
  // Cancel and a field that is no number change nothing.
  answer({}, {}, ui::mrCancel);
  run({"Tools", "Maxima", "position", "Search"});
  answer({"ten"});
  respond_message(ui::mrOk, "minimal distance: \"ten\" is not a number");
  run({"Tools", "Maxima", "position", "Search"});
  EXPECT_EQ(maxima().get_count(), 64);
}

TEST_F(LatticeCommands, ToolButtonOneSearchesClearsAndUsesWholeUnitsOnTheRight) {
  put_peaks();
  ui::ToolButton* b = form->tool_buttons[1];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Hint(), "find maxima (r=optimum shift=clear)");
  // Right button: no dialog, radius 1, threshold 0, minimal distance 1.9 units taken as 1.
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(b->user_mouse_up(ui::mbRight, {}, 2, 2));
  ::testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(maxima().min_distance, 1);
  EXPECT_GE(maxima().get_count(), 64);
  for (const ui::MouseButton button : {ui::mbLeft, ui::mbRight}) {
    const ui::ShiftState shift(ui::ssShift);
    EXPECT_TRUE(b->user_mouse_up(button, shift, 2, 2));
    EXPECT_EQ(maxima().get_count(), 0);
    EXPECT_EQ(arg1().overlay_flags[1], 0);
    search();
  }
  // Left button: the Search dialog.
  maxima().clear();
  answer({"10", "1", "0.1"});
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(b->user_mouse_up(ui::mbLeft, {}, 2, 2));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(maxima().get_count(), 64);
}

TEST_F(LatticeCommands, DeleteFarFromEveryMaximumRemovesNothingAndSaysSo) {
  put("flat", 300, 300, [](int, int) { return 1.0; }, nullptr, 300, 300);
  run({"Tools", "Maxima", "position", "add single max"});
  double_click(10, 12);
  double_click(60, 40);
  ASSERT_EQ(maxima().get_count(), 2);
  run({"Tools", "Maxima", "position", "del. single max"});
  // (250, 260) is 320 and 286 pixels from the two maxima, beyond the reach of 100.
  form->immago1->user_mouse_move({}, 260, 250);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(form->immago1->user_dbl_click());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no maximum within 100 pixels of 250 260: nothing removed\n");
  ASSERT_EQ(maxima().get_count(), 2);
  EXPECT_EQ(form->pick_mode, 10);
  // 99 pixels from the second maximum: that one goes.
  double_click(60 + 99, 40);
  ASSERT_EQ(maxima().get_count(), 1);
  EXPECT_EQ(maxima().at(0).pos.x, 10);
}

// On a complex 33 x 47 image shown centred, stored (5, 40) of modulus 5 is drawn at row 21,
// column 16 and stored (20, 10) of modulus 2 at row 3, column 33 (numpy.fft.fftshift's layout).
// Picks there take the maximum drawn there, marks are drawn where the spots are shown, and a click
// off the picture adds nothing.
TEST_F(LatticeCommands, MaximaPicksOnACentredDisplayTakeTheSpotDrawnThere) {
  auto spot = [](int i, int j, bool imag) {
    if (i == 5 && j == 40) return imag ? 4.0 : 3.0;    // |5|
    if (i == 20 && j == 10) return imag ? 0.0 : -2.0;  // |2|
    return 0.0;
  };
  put("centred", 33, 47, [&](int i, int j) { return spot(i, j, false); }, [&](int i, int j) { return spot(i, j, true); },
      47, 33);
  arg1().toggle_centred();
  ASSERT_EQ(arg1().centred, 1);
  run({"Tools", "Maxima", "position", "add single max"});
  double_click(21, 16);
  double_click(3, 33);
  ASSERT_EQ(maxima().get_count(), 2);
  EXPECT_EQ(maxima().at(0).pos.x, 5);
  EXPECT_EQ(maxima().at(0).pos.y, 40);
  EXPECT_FLOAT_EQ(maxima().at(0).get_param(0), 5.0f);
  EXPECT_EQ(maxima().at(1).pos.x, 20);
  EXPECT_EQ(maxima().at(1).pos.y, 10);
  EXPECT_FLOAT_EQ(maxima().at(1).get_param(0), 2.0f);
  // The mark of (5, 40) is a ring about row 21, column 16 of the picture, none about row 5,
  // column 40.
  const gfx::Bitmap* marks = arg1().overlay_bitmaps[0];
  ASSERT_NE(marks, nullptr);
  auto ring_near = [&](int row, int column) {
    int red = 0;
    for (int y = row - 4; y <= row + 4; y++)
      for (int x = column - 4; x <= column + 4; x++)
        if (x >= 0 && y >= 0 && x < marks->Width() && y < marks->Height() && marks->GetPixel(x, y) == gfx::clRed) red++;
    return red;
  };
  EXPECT_GT(ring_near(21, 16), 0);
  EXPECT_EQ(ring_near(5, 40), 0);
  // Off the picture: refused with a message, nothing added.
  respond_message(ui::mrOk, "outside the image");
  double_click(200, 300);
  EXPECT_EQ(maxima().get_count(), 2);
  // Deleting where the |5| spot is drawn removes that one.
  run({"Tools", "Maxima", "position", "del. single max"});
  double_click(21, 16);
  ASSERT_EQ(maxima().get_count(), 1);
  EXPECT_EQ(maxima().at(0).pos.x, 20);
  EXPECT_EQ(maxima().at(0).pos.y, 10);
}

TEST_F(LatticeCommands, DeleteAndAddPicksSaveClearLoadAndRegion) {
  put("complex", 40, 40, [](int i, int j) { return i == 10 && j == 12 ? 3.0 : 0.0; },
      [](int i, int j) { return i == 10 && j == 12 ? 4.0 : 0.0; }, 40, 40);
  // Deleting on an empty list does nothing.
  run({"Tools", "Maxima", "position", "del. single max"});
  EXPECT_EQ(form->pick_mode, 10);
  double_click(5, 5);
  EXPECT_EQ(maxima().get_count(), 0);
  // Adding stores the modulus; the mode stays armed.
  run({"Tools", "Maxima", "position", "add single max"});
  double_click(10, 12);
  double_click(30, 31);
  double_click(20, 5);
  EXPECT_EQ(form->pick_mode, 11);
  ASSERT_EQ(maxima().get_count(), 3);
  EXPECT_EQ(maxima().at(0).get_param(0), 5.0);
  EXPECT_EQ(maxima().at(1).pos.y, 31);
  maxima().at(0).links[0] = 2;
  maxima().at(2).links[1] = 0;
  run({"Tools", "Maxima", "position", "save"});
  EXPECT_TRUE(std::filesystem::exists("max.max"));
  run({"Tools", "Maxima", "position", "Clear"});
  EXPECT_EQ(maxima().get_count(), 0);
  run({"Tools", "Maxima", "position", "load"});
  ASSERT_EQ(maxima().get_count(), 3);
  EXPECT_EQ(maxima().at(0).get_param(0), 5.0);
  EXPECT_EQ(maxima().at(0).links[0], 2);
  EXPECT_EQ(maxima().at(2).links[1], 0);
  {
    // Loaded again onto these three, the file's links join the loaded maxima (3 and 5), and the
    // three already there keep theirs.
    run({"Tools", "Maxima", "position", "load"});
    ASSERT_EQ(maxima().get_count(), 6);
    EXPECT_EQ(maxima().at(3).links[0], 5);
    EXPECT_EQ(maxima().at(5).links[1], 3);
    EXPECT_EQ(maxima().at(0).links[0], 2);
    for (int k = 3; k < 6; k++) maxima().remove(3);
    ASSERT_EQ(maxima().get_count(), 3);
  }
  // Each double click removes the nearest maximum; far from all of them, maximum 0.
  run({"Tools", "Maxima", "position", "del. single max"});
  double_click(29, 30);
  ASSERT_EQ(maxima().get_count(), 2);
  EXPECT_EQ(maxima().at(1).pos.x, 20);
  EXPECT_EQ(form->pick_mode, 10);
  // The region of interest holds the maximum at (20, 5) only; one at (25, 6), on the row past the
  // region's bottom, stays.
  run({"Tools", "Maxima", "position", "add single max"});
  double_click(25, 6);
  arg1().set_roi({2, 15, 8, 25});
  run({"Tools", "Maxima", "position", "del max in region"});
  ASSERT_EQ(maxima().get_count(), 2);
  EXPECT_EQ(maxima().at(0).pos.x, 10);
  EXPECT_EQ(maxima().at(1).pos.x, 25);
}

// On an image without a calibration (extents 1 x 1) the proposed minimal distance is 1.9 pixels
// and the tool button's right click finds every peak; a distance below 0 or beyond the image is
// refused and the list stays.
TEST_F(LatticeCommands, SearchDefaultsOnAnUncalibratedImage) {
  put("peaks", 90, 90, [](int i, int j) {
    double v = 0;
    for (int u = 0; u < 9; u++)
      for (int w = 0; w < 9; w++) v += std::exp(-((i - 5.0 - 10 * u) * (i - 5.0 - 10 * u) + (j - 5.0 - 10 * w) * (j - 5.0 - 10 * w)) / 16.0);
    return v;
  });
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { EXPECT_EQ(q.answer1->Text(), "1.9"); });
  run({"Tools", "Maxima", "position", "Search"});
  EXPECT_EQ(maxima().get_count(), 81);
  maxima().clear();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(form->tool_buttons[1]->user_mouse_up(ui::mbRight, {}, 2, 2));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(maxima().get_count(), 81);
  for (const char* d : {"-5", "1e9"}) {
    answer({d, "1", "0.1"});
    respond_message(ui::mrOk, "minimal distance: \"");
    run({"Tools", "Maxima", "position", "Search"});
    EXPECT_EQ(maxima().get_count(), 81) << d;
    EXPECT_FLOAT_EQ(maxima().min_distance, 1.9f) << d;
  }
}

TEST_F(LatticeCommands, FittingLocalDistancesInterspaceDaliAndMask) {
  put_peaks();
  search();
  grid_and_index("index (2 sb)");
  std::vector<vettore> before;
  for (int k = 0; k < maxima().get_count(); k++) before.push_back(maxima().get_maximum(k));
  run({"Tools", "Maxima", "calc var", "fitting"});
  // Peaks centred on whole pixels stay there: the profile windows are symmetric about them.
  for (int k = 0; k < maxima().get_count(); k++) {
    const vettore p = maxima().get_maximum(k);
    if (before[k].x < 15 || before[k].y < 15 || before[k].x > 145 || before[k].y > 145) continue;
    EXPECT_NEAR(p.x, before[k].x, 1e-3) << k;
    EXPECT_NEAR(p.y, before[k].y, 1e-3) << k;
  }
  run({"Tools", "Maxima", "calc var", "local dist 1"});
  int measured = 0;
  for (int k = 0; k < maxima().get_count(); k++) {
    const int n = maxima().at(k).links[0];
    if (n < 0) {
      EXPECT_EQ(maxima().at(k).get_param(4), 0.0);
      continue;
    }
    measured++;
    EXPECT_NEAR(maxima().at(k).get_param(4), 20.0, 0.01) << k;
  }
  EXPECT_GE(measured, 40);

  run({"Tools", "Maxima", "calc var", "interspace"});
  const int k0 = maxima().nearest(70, 70), up = maxima().at(k0).links[0];
  ASSERT_GE(up, 0);
  const vettore mid = (maxima().get_maximum(k0) + maxima().get_maximum(up)) / 2;
  EXPECT_EQ(maxima().at(k0).get_param(6), arg1().re[static_cast<int>(mid.x)][static_cast<int>(mid.y)]);

  const struct {
    const char* caption;
    int slot;
  } exports[] = {{"max val", 0}, {"fit max val", 3}, {"fit pos", 1}, {"local dist1", 4}, {"local dist 2", 5},
                 {"interspace", 6}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.caption);
    const int images = form->archive.count();
    run({"Tools", "Maxima", "var to DALI", e.caption});
    EXPECT_EQ(form->archive.count(), images);
    const dali_im_cl& p = form->point_image;
    ASSERT_EQ(p.count, maxima().get_count());
    EXPECT_EQ(p.values[k0], maxima().at(k0).get_param(e.slot));
    EXPECT_EQ(p.index_i[k0], maxima().get_index(0, k0));
    EXPECT_EQ(std::string(p.name), maximas::param_name(e.slot));
  }

  run({"Tools", "Maxima", "create mask"});
  // Discs of radius 3 about the maxima's truncated (refined) positions.
  const immagini& mask = arg1();
  int r, c;
  maxima().at(k0).pixel(r, c);
  EXPECT_EQ(mask.re[r][c], 1.0f);
  EXPECT_EQ(mask.re[r + 2][c], 1.0f);
  EXPECT_EQ(mask.re[r - 2][c - 2], 1.0f);
  EXPECT_EQ(mask.re[r - 3][c], 0.0f);
  EXPECT_EQ(mask.re[r + 10][c + 10], 0.0f);

  // An operand smaller than the maxima's places: the value between neighbours lies outside it.
  put("small", 20, 20, [](int, int) { return 0.0; });
  respond_message(ui::mrOk, "wrong image error");
  run({"Tools", "Maxima", "calc var", "interspace"});
}

// "fitting" on gaussian peaks (sigma 2 px) at known sub-pixel places of an oblong image: each
// fitted position lies within 0.07 px of its peak (the parabola over five pixels of a gaussian up
// to half a pixel off their centre errs by at most 0.044 px along each axis, by numpy), and a second
// "fitting" leaves it there. With windows of four pixels, one-sided, the first fit was up to 0.16 px
// off and the second moved the maxima by 0.6 px on average (1.8 px at worst).
TEST_F(LatticeCommands, FittingFindsSubPixelPeaksAndStaysThere) {
  maximas::refine_window = 1;  // as at start: no lattice vectors given, a window of +-2 pixels
  const int rows = 96, columns = 160;
  std::vector<vettore> peaks;
  for (int u = -8; u <= 8; u++)
    for (int v = -8; v <= 8; v++) {
      const double r = 47.37 + 0.4 * u + 11.7 * v, c = 80.71 + 12.3 * u + 3.1 * v;
      if (r > 10 && c > 10 && r < rows - 10 && c < columns - 10) peaks.push_back(vettore(r, c));
    }
  put("peaks", rows, columns, [&](int i, int j) {
    double s = 0;
    for (const vettore& p : peaks) s += std::exp(-((i - p.x) * (i - p.x) + (j - p.y) * (j - p.y)) / 8.0);
    return s;
  });
  arg1().reset_roi();
  search("8");
  ASSERT_EQ(maxima().get_count(), static_cast<int>(peaks.size()));
  for (int pass = 1; pass <= 2; pass++) {
    run({"Tools", "Maxima", "calc var", "fitting"});
    for (int k = 0; k < maxima().get_count(); k++) {
      const vettore m = maxima().get_maximum(k);
      double nearest = 1e9;
      for (const vettore& p : peaks) nearest = std::min(nearest, (m - p).norm());
      EXPECT_LT(nearest, 0.07) << "pass " << pass << " maximum " << k << " at " << m.x << " " << m.y;
    }
  }
}

TEST_F(LatticeCommands, MaskMenuCommands) {
  // 10 x 10 mask with a 4 x 4 block.
  put("mask", 10, 10, [](int i, int j) { return i >= 3 && i < 7 && j >= 3 && j < 7 ? 1.0 : 0.0; });
  arg1().reset_roi();
  const int source = form->archive.get_arg1_index();
  auto sum = [](const immagini& m) {
    double s = 0;
    for (int i = 0; i < m.nx; i++)
      for (int j = 0; j < m.ny; j++) s += m.re[i][j];
    return s;
  };
  auto select = [&](int index) {
    form->archive.arg_index[0] = index;
    form->archive.arg_list[0] = 1;
  };
  run({"Tools", "Mask", "Erode/dilate", "Erode"});
  const double eroded = sum(arg1());
  EXPECT_EQ(eroded, 4);
  select(source);
  run({"Tools", "Mask", "Erode/dilate", "Dilate"});
  EXPECT_GT(sum(arg1()), 16);
  select(source);
  answer({"0"});
  run({"Tools", "Mask", "Erode/dilate", "MultiErode"});
  EXPECT_EQ(sum(arg1()), 16);
  select(source);
  answer({"2"});
  run({"Tools", "Mask", "Erode/dilate", "MultiErode"});
  EXPECT_EQ(sum(arg1()), 0);
  select(source);
  answer({"1"});
  run({"Tools", "Mask", "Erode/dilate", "MultiDilate"});
  EXPECT_GT(sum(arg1()), 16);
  // A million steps would freeze the window for minutes: refused beyond the image's length.
  for (const char* command : {"MultiErode", "MultiDilate"}) {
    select(source);
    const int images = form->archive.count();
    answer({"1000000"});
    respond_message(ui::mrOk, ": \"1000000\" is out of range; give a whole number from 0 to");
    run({"Tools", "Mask", "Erode/dilate", command});
    EXPECT_EQ(form->archive.count(), images) << command;
  }

  // Fill rect: exactly the region (rows 3..6, columns 2..5: right and bottom lie one past it);
  // Cancel appends nothing.
  select(source);
  arg1().set_roi({2, 3, 6, 7});
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "value inside");
    EXPECT_EQ(q.answer1->Text(), "1");
    q.answer1->user_set_text("5");
  });
  int images = form->archive.count();
  run({"Tools", "Mask", "Fill rect"});
  ASSERT_EQ(form->archive.count(), images + 1);
  EXPECT_EQ(arg1().re[4][3], 5.0f);
  EXPECT_EQ(arg1().re[6][5], 5.0f);
  EXPECT_EQ(arg1().re[3][4], 5.0f);
  EXPECT_EQ(arg1().re[3][2], 5.0f);
  EXPECT_EQ(arg1().re[7][4], 0.0f);
  EXPECT_EQ(arg1().re[4][6], 1.0f);
  select(source);
  answer({"5"}, {}, ui::mrCancel);
  images = form->archive.count();
  run({"Tools", "Mask", "Fill rect"});
  ASSERT_EQ(form->archive.count(), images);

  // Inverse: exactly 1 becomes 0, everything else 1.
  put("levels", 1, 4, [](int, int j) { return j == 0 ? 0.0 : j == 1 ? 1.0 : j == 2 ? 0.5 : 2.0; });
  run({"Tools", "Mask", "Inverse"});
  EXPECT_EQ(arg1().re[0][0], 1.0f);
  EXPECT_EQ(arg1().re[0][1], 0.0f);
  EXPECT_EQ(arg1().re[0][2], 1.0f);
  EXPECT_EQ(arg1().re[0][3], 1.0f);
}

// A complex mask is refused (its imaginary plane would be dropped), and stays whole in the archive.
TEST_F(LatticeCommands, FindParticlesRefusesAComplexMaskAndKeepsItWhole) {
  const int intensity = put("intensity", 8, 8, [](int i, int j) { return i + j; }, nullptr, 16, 16);
  const int mask = put("mask", 8, 8, [](int i, int j) { return (i < 2 && j < 2) || (i == 5 && j == 6) ? 1.0 : 0.0; },
                       [](int i, int j) { return 0.25 * i - j; }, 16, 16);
  form->archive.arg_index[0] = intensity;
  form->archive.arg_list[0] = 1;
  set_arg(2, mask);
  ASSERT_EQ(form->archive.get_arg(2).type, 2);
  const int profiles = form->profiles.get_count();
  respond_message(ui::mrOk, "both must be real");
  run({"Tools", "Mask", "Find particles"});
  EXPECT_EQ(form->profiles.get_count(), profiles);
  const immagini& kept = form->archive.get_arg(2);
  ASSERT_EQ(kept.type, 2);
  ASSERT_NE(kept.im, nullptr);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) EXPECT_EQ(kept.im[i][j], static_cast<float>(0.25 * i - j)) << i << " " << j;
}

TEST_F(LatticeCommands, FindParticlesNeedsTheMaskAsSecondOperand) {
  const int intensity = put("intensity", 8, 8, [](int i, int j) { return i + j; }, nullptr, 16, 16);
  arg1().reset_roi();
  form->archive.arg_index[1] = -1;
  respond_message(ui::mrOk, "Arg 2 should be set as the binar image");
  run({"Tools", "Mask", "Find particles"});
  // The mask lies on the intensity's grid: 8 x 8 pixels over 16 x 16 A.
  const int mask = put("mask", 8, 8, [](int i, int j) { return (i < 2 && j < 2) || (i == 5 && j == 6) ? 1.0 : 0.0; },
                       nullptr, 16, 16);
  form->archive.arg_index[0] = intensity;
  form->archive.arg_list[0] = 1;
  set_arg(2, mask);
  const int profiles = form->profiles.get_count();
  const std::string out = run({"Tools", "Mask", "Find particles"});
  EXPECT_EQ(file_text("stat.dat"), "0 4 16.000000 4.000000\n1 1 4.000000 11.000000\n");
  EXPECT_NE(out.find("[3] <q>=7.500000 s=3.500000 \n"), std::string::npos) << out;
  ASSERT_EQ(form->profiles.get_count(), profiles + 3);
  EXPECT_STREQ(form->profiles.get_item(profiles).name_text(), "area");
  EXPECT_STREQ(form->profiles.get_item(profiles + 1).name_text(), "area scaled");
  EXPECT_STREQ(form->profiles.get_item(profiles + 2).name_text(), "volume");
  EXPECT_EQ(form->profiles.get_item(profiles).get_len(), 50);

  // A mask larger than the intensity image would lose the particles beyond it: refused, nothing added.
  const int small = put("small", 6, 6, [](int, int) { return 1.0; });
  const int wide = put("wide", 10, 12, [](int i, int j) { return (i < 3 && j < 3) || (i >= 7 && j >= 9) ? 1.0 : 0.0; });
  form->archive.arg_index[0] = small;
  form->archive.arg_list[0] = 1;
  set_arg(2, wide);
  respond_message(ui::mrOk,
                  "the intensity (arg 1) is 6 x 6 real (in pixel units): the sizes must agree, "
                  "nothing done");
  run({"Tools", "Mask", "Find particles"});
  EXPECT_EQ(form->profiles.get_count(), profiles + 3);
  form->archive.arg_index[0] = intensity;
  set_arg(2, mask);

  const std::string average = run({"Tools", "Mask", "Masked average"});
  EXPECT_EQ(average, "average=3.000000 \n");

  // Twenty single pixels and one block of 36: the block lies 4.4 deviations above the mean area
  // (2.667, deviation 7.45); the histogram still counts all 21 particles, the block in the top bin.
  const int flat = put("flat", 40, 40, [](int, int) { return 1.0; });
  const int many = put("many", 40, 40, [](int i, int j) {
    if (i >= 30 && i < 36 && j >= 30 && j < 36) return 1.0;
    return i % 4 == 0 && j % 4 == 0 && i < 20 && j < 16 ? 1.0 : 0.0;
  });
  form->archive.arg_index[0] = flat;
  form->archive.arg_list[0] = 1;
  set_arg(2, many);
  const int before = form->profiles.get_count();
  run({"Tools", "Mask", "Find particles"});
  ASSERT_EQ(form->profiles.get_count(), before + 3);
  const profili& areas = form->profiles.get_item(before);
  double total = 0;
  for (int b = 0; b < areas.get_len(); b++) total += areas.y_data()[b];
  EXPECT_EQ(total, 21);
  EXPECT_EQ(areas.y_data()[areas.get_len() - 1], 1);
  EXPECT_EQ(areas.y_data()[0], 20);
}

TEST_F(LatticeCommands, CircularAndRectMasksAroundTheMiddle) {
  for (const bool circle : {true, false}) {
    put("ones", 16, 16, [](int, int) { return 1.0; }, nullptr, 16, 16);
    arg1().set_roi({0, 0, 8, 15});  // half width 4 columns: radius 4
    run({"Tools", "Mask", circle ? "Circular mask" : "Rect mask"});
    const immagini& m = arg1();
    EXPECT_EQ(m.re[8][8], 1.0f);
    EXPECT_EQ(m.re[8][12], 1.0f);
    EXPECT_EQ(m.re[8][13], 0.0f);
    EXPECT_EQ(m.re[0][0], 0.0f);
    // Three pixels off along both axes: outside the disc, inside the square.
    EXPECT_EQ(m.re[11][11], circle ? 0.0f : 1.0f);
  }
}

// On odd sides (9 x 11, middle pixel (4, 5)) every kept pixel stays at its own place: the disc or
// square of radius 3 about the middle keeps 1000 + 100 i + j, everything else is 0.
TEST_F(LatticeCommands, MasksKeepEveryPixelInPlaceOnOddSides) {
  for (const bool circle : {true, false}) {
    SCOPED_TRACE(circle ? "circle" : "rect");
    put("ramp", 9, 11, [](int i, int j) { return 1000.0 + 100 * i + j; }, nullptr, 9, 11);
    arg1().set_roi({0, 0, 6, 8});  // half width 3 columns: radius 3
    run({"Tools", "Mask", circle ? "Circular mask" : "Rect mask"});
    const immagini& m = arg1();
    ASSERT_EQ(m.nx, 9);
    ASSERT_EQ(m.ny, 11);
    int kept = 0;
    for (int i = 0; i < 9; i++)
      for (int j = 0; j < 11; j++) {
        const int di = i - 4, dj = j - 5;
        const bool inside = circle ? di * di + dj * dj <= 9 : std::max(std::abs(di), std::abs(dj)) <= 3;
        EXPECT_EQ(m.re[i][j], inside ? 1000.0f + 100 * i + j : 0.0f) << i << "," << j;
        kept += inside;
      }
    EXPECT_EQ(kept, circle ? 29 : 49);
  }
}

TEST_F(LatticeCommands, MaxAnalysisWindowOpensOnceAndAgainAfterClosing) {
  run({"Windows", "max analysis"});
  Tanalysis_win* first = analysis_win;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(form->closed_analysis, 0);
  EXPECT_EQ(first->Caption(), "analysis_win");
  EXPECT_TRUE(first->latn->Visible());
  EXPECT_TRUE(first->dumbot->Visible());
  EXPECT_FALSE(first->Button6->Visible());
  run({"Windows", "max analysis"});
  EXPECT_EQ(analysis_win, first);
  first->Close();
  EXPECT_EQ(form->closed_analysis, 1);
  run({"Windows", "max analysis"});
  EXPECT_NE(analysis_win, first);
}

namespace {

// Gaussian peaks (sigma 1.5 px) at p0 + u a + v b (+ each offset) inside a 144 x 144 image.
std::vector<vettore> lattice_sites(vettore p0, vettore a, vettore b, const std::vector<vettore>& offsets) {
  std::vector<vettore> sites;
  for (int u = -12; u <= 12; u++)
    for (int v = -12; v <= 12; v++)
      for (const vettore& o : offsets) {
        const vettore p = p0 + a * u + b * v + o;
        if (p.x >= 8 && p.y >= 8 && p.x <= 135 && p.y <= 135) sites.push_back(p);
      }
  return sites;
}

// Largest distance between each indexed maximum and the least-squares plane position =
// c + h e0 + n e1 through all of them (normal equations solved by Cramer's rule), and the number
// of maxima sharing their (h, n) with another.
void index_fit(const max_list& l, double& worst, int& duplicates, int& indexed) {
  double m[3][3] = {}, rx[3] = {}, ry[3] = {};
  indexed = 0;
  duplicates = 0;
  for (int i = 0; i < l.get_count(); i++) {
    const int h = l.get_index(0, i), n = l.get_index(1, i);
    if (h < -900 || n < -900) continue;
    indexed++;
    for (int j = 0; j < i; j++)
      if (l.get_index(0, j) == h && l.get_index(1, j) == n) duplicates++;
    const double f[3] = {1.0, double(h), double(n)};
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) m[r][c] += f[r] * f[c];
      rx[r] += f[r] * l.at(i).pos.x;
      ry[r] += f[r] * l.at(i).pos.y;
    }
  }
  auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  auto solve = [&](const double r[3], double out[3]) {
    const double d = det3(m);
    for (int c = 0; c < 3; c++) {
      double t[3][3];
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) t[a][b] = b == c ? r[a] : m[a][b];
      out[c] = det3(t) / d;
    }
  };
  double cx[3], cy[3];
  solve(rx, cx);
  solve(ry, cy);
  worst = 0;
  for (int i = 0; i < l.get_count(); i++) {
    const int h = l.get_index(0, i), n = l.get_index(1, i);
    if (h < -900 || n < -900) continue;
    const double ex = cx[0] + cx[1] * h + cx[2] * n - l.at(i).pos.x, ey = cy[0] + cy[1] * h + cy[2] * n - l.at(i).pos.y;
    worst = std::max(worst, std::hypot(ex, ey));
  }
}

}  // namespace

TEST_F(LatticeCommands, IndicesFitPositionsOnCentredAndHexagonalLattices) {
  struct Case {
    const char* name;
    vettore a, b;           // lattice vectors (row, column) in pixels
    std::vector<vettore> offsets;  // sub-lattices
    bool three;             // three link directions (the third along b - a)
    const char* command;
  };
  const vettore a(20.0, 0.0), ob(6.0, 18.0), hb(10.0, 17.3205);
  const Case cases[] = {
      // Centred oblique: each centre's nearest corner lies at (a - b) / 2, not at -(a + b) / 2.
      {"centred", a, ob, {vettore(0.0, 0.0), (a + ob) * 0.5}, false, "index (2 sb)"},
      {"hexagonal", a, hb, {vettore(0.0, 0.0)}, true, "index (3 sb)"},
      {"hexagonal 2 sub-lattices", a, hb, {vettore(0.0, 0.0), (a + hb) * 0.5}, true, "Index(2x2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->max_lists[0].clear();
    const std::vector<vettore> sites = lattice_sites(vettore(72.0, 72.0), c.a, c.b, c.offsets);
    put("lattice", 144, 144, [&](int i, int j) {
      double v = 0;
      for (const vettore& p : sites) v += std::exp(-((i - p.x) * (i - p.x) + (j - p.y) * (j - p.y)) / 4.5);
      return v;
    });
    arg1().reset_roi();
    search("8");
    ASSERT_EQ(maxima().get_count(), static_cast<int>(sites.size()));
    // Directions from the centre maximum (72, 72) to its neighbours along a, (b - a) and b.
    respond_message(ui::mrOk, "doub click center(1)");
    run({"Tools", "Maxima", "grid1", c.three ? "create Grid 3dir direct" : "create Grid direct"});
    double_click(72, 72);
    double_click(92, 72);
    if (c.three) double_click(static_cast<int>(72 + c.b.x - c.a.x), static_cast<int>(72 + c.b.y - c.a.y));
    answer({"3", "3"});
    double_click(static_cast<int>(72 + c.b.x), static_cast<int>(72 + c.b.y));
    ASSERT_EQ(form->pick_mode, -1);
    run({"Tools", "Maxima", "Indexing", c.command});
    double worst = 0;
    int duplicates = 0, indexed = 0;
    index_fit(maxima(), worst, duplicates, indexed);
    EXPECT_EQ(indexed, maxima().get_count());
    EXPECT_EQ(duplicates, 0);
    // Search positions are whole pixels: within 0.71 px of the sites.
    EXPECT_LT(worst, 1.0);
  }
}

// Narrow Gaussian peaks (sigma 0.8 px, height 105) between pixels: "fitting" gives each maximum's
// centre and height as built.
TEST_F(LatticeCommands, FittingGivesTheCentreAndHeightOfNarrowPeaks) {
  std::vector<vettore> centres;
  for (int u = 0; u < 4; u++)
    for (int w = 0; w < 4; w++) centres.emplace_back(12.0 + 20 * u + 0.1 * u, 12.0 + 20 * w + 0.3 - 0.15 * w);
  put("narrow peaks", 80, 80, [&](int i, int j) {
    double v = 0;
    for (const vettore& p : centres) v += 105.0 * std::exp(-((i - p.x) * (i - p.x) + (j - p.y) * (j - p.y)) / (2 * 0.64));
    return v;
  });
  arg1().reset_roi();
  search("8");
  ASSERT_EQ(maxima().get_count(), 16);
  run({"Tools", "Maxima", "calc var", "fitting"});
  for (int k = 0; k < 16; k++) {
    const maximas& m = maxima().at(k);
    double nearest = 1e9;
    vettore c;
    for (const vettore& p : centres)
      if ((p - m.pos).norm() < nearest) nearest = (p - m.pos).norm(), c = p;
    EXPECT_NEAR(m.get_param(1), c.x, 0.05) << k;
    EXPECT_NEAR(m.get_param(2), c.y, 0.05) << k;
    EXPECT_NEAR(m.get_param(3), 105.0, 0.03 * 105.0) << k;
  }
}

// Tolerances below 0 or from half the shortest picked vector (10 of 20 px) on are refused with a
// message and link nothing; a tolerance that fits links every lattice neighbour, maximum 0 too.
TEST_F(LatticeCommands, GridTolerancesAreBoundedByThePickedVectors) {
  put_peaks();
  search();
  const std::vector<std::vector<std::string>> refused = {{"-3", "1"}, {"1", "-3"}, {"1e9", "1"}, {"10", "1"}};
  for (const auto& t : refused) {
    respond_message(ui::mrOk, "doub click center(1)");
    run({"Tools", "Maxima", "grid1", "create Grid direct"});
    double_click(70, 70);
    double_click(90, 70);
    answer({t[0], t[1]});
    // A negative tolerance is refused by the reader naming the field; one beyond half the shortest
    // picked vector by the command.
    respond_message(ui::mrOk, t[0] == std::string("-3") || t[1] == std::string("-3")
                                  ? ": \"-3\" is out of range; give a number of at least 0"
                                  : "below half the shortest picked vector");
    double_click(70, 90);
    for (int k = 0; k < maxima().get_count(); k++) ASSERT_EQ(maxima().at(k).links[0], -1) << t[0];
  }
  respond_message(ui::mrOk, "doub click center(1)");
  run({"Tools", "Maxima", "grid1", "create Grid direct"});
  double_click(70, 70);
  double_click(90, 70);
  answer({"3", "3"});
  double_click(70, 90);
  // The maximum 20 px below maximum 0 (10, 10) has it as its direction-0 neighbour.
  EXPECT_EQ(maxima().at(maxima().nearest(30, 10)).links[0], 0);
}

// The same grid picked on a centred display: stored (70, 70), (90, 70) and (70, 90) are drawn at
// rows and columns (150, 150), (10, 150) and (150, 10) (stored + 80 mod 160). The picked vectors
// are the lattice's (20, 0) and (0, 20), and the links are those of the uncentred display.
TEST_F(LatticeCommands, GridPickedOnACentredDisplayTakesTheMaximaDrawnThere) {
  put_peaks();
  search();
  respond_message(ui::mrOk, "doub click center(1)");
  run({"Tools", "Maxima", "grid1", "create Grid direct"});
  double_click(70, 70);
  double_click(90, 70);
  answer({"3", "3"});
  double_click(70, 90);
  std::vector<int> plain;
  for (int k = 0; k < maxima().get_count(); k++) plain.push_back(maxima().at(k).links[0]);

  arg1().toggle_centred();
  form->archive.draw_arg1();
  respond_message(ui::mrOk, "doub click center(1)");
  run({"Tools", "Maxima", "grid1", "create Grid direct"});
  double_click(150, 150);
  double_click(10, 150);
  answer({"3", "3"});
  double_click(150, 10);
  ASSERT_EQ(form->pick_mode, -1);
  EXPECT_DOUBLE_EQ(form->lattice_origin.x, 70);
  EXPECT_DOUBLE_EQ(form->lattice_origin.y, 70);
  EXPECT_DOUBLE_EQ(form->lattice_vectors[0].x, 20);
  EXPECT_DOUBLE_EQ(form->lattice_vectors[0].y, 0);
  EXPECT_DOUBLE_EQ(form->lattice_vectors[1].x, 0);
  EXPECT_DOUBLE_EQ(form->lattice_vectors[1].y, 20);
  std::vector<int> centred;
  for (int k = 0; k < maxima().get_count(); k++) centred.push_back(maxima().at(k).links[0]);
  EXPECT_EQ(centred, plain);
}

// A centred square lattice indexed with two sub-lattices: the cell of a maximum spans its four
// diagonal neighbours of the other sub-lattice, and the cell image (analysis window, "create
// cells", then the cell of the chosen maximum) holds the peaks at the sampled points of that
// quadrilateral: row a at a / 32 along the edges from corner 0 to 3 (E) and from 1 to 2 (F), column
// b at b / 32 from F to E.
TEST_F(LatticeCommands, CellsOfACentredLatticeHoldTheMotif) {
  auto peaks = [](double x, double y) {
    double v = 0;
    for (int u = 0; u < 6; u++)
      for (int w = 0; w < 6; w++)
        for (const double o : {0.0, 10.0}) {
          const double di = x - (12 + 20 * u + o), dj = y - (12 + 20 * w + o);
          v += std::exp(-(di * di + dj * dj) / 8.0);
        }
    return v;
  };
  put("centred", 128, 128, [&](int i, int j) { return peaks(i, j); });
  arg1().reset_roi();
  search("8");
  ASSERT_EQ(maxima().get_count(), 72);
  respond_message(ui::mrOk, "doub click center(1)");
  run({"Tools", "Maxima", "grid1", "create Grid direct"});
  double_click(72, 72);
  double_click(92, 72);
  answer({"3", "3"});
  double_click(72, 92);
  run({"Tools", "Maxima", "Indexing", "index (2 sb)"});
  run({"Windows", "max analysis"});
  ASSERT_NE(analysis_win, nullptr);
  ::testing::internal::CaptureStdout();
  analysis_win->Button7->Click();
  const std::string found = ::testing::internal::GetCapturedStdout();
  // The centre maximum (82, 82) has its four diagonal corners at (72, 72), (72, 92), (92, 72), (92, 92).
  const int m = maxima().nearest(82, 82);
  ASSERT_EQ(maxima().cells[m].valid, 1) << found;
  const int i = maxima().get_index(0, m), j = maxima().get_index(1, m);
  const int c[4] = {maxima().find_index(i + 1, j + 1), maxima().find_index(i - 1, j + 1),
                    maxima().find_index(i - 1, j - 1), maxima().find_index(i + 1, j - 1)};
  for (int q = 0; q < 4; q++) ASSERT_GE(c[q], 0) << q;
  analysis_win->sel_cel->SetValue(m);
  analysis_win->Button2->Click();
  ASSERT_EQ(arg1().nx, 32);
  double worst = 0;
  for (int a = 0; a < 32; a++)
    for (int b = 0; b < 32; b++) {
      const vettore E = maxima().at(c[0]).pos + (maxima().at(c[3]).pos - maxima().at(c[0]).pos) * (a / 32.0);
      const vettore F = maxima().at(c[1]).pos + (maxima().at(c[2]).pos - maxima().at(c[1]).pos) * (a / 32.0);
      const vettore P = F + (E - F) * (b / 32.0);
      worst = std::max(worst, std::fabs(arg1().re[a][b] - peaks(P.x, P.y)));
    }
  EXPECT_LT(worst, 0.05);
  // The cell's middle is the maximum itself: a peak of 1 plus the tails of the others.
  EXPECT_NEAR(arg1().re[16][16], peaks(82, 82), 0.05);
}
