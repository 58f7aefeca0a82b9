// SPDX-License-Identifier: GPL-3.0-or-later
// The maxima commands of the main window through their handlers and the view's mouse events:
// grids from three double clicks with the tolerance dialog, indexing, repair, clearing, manual
// links by dragging, the autocorrelation grid, the tool buttons and the peak read-out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/colors.h"
#include "platform/headless/answers.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;

namespace {

struct lattice {
  const char* what;
  double a[2], b[2];  // basis vectors (row, column) in pixels
  bool centred;       // a second sub-lattice at (a + b) / 2
};

class MaximaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    immagini().set_zoom(1);
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override { form->Free(); }

  // Gaussian peaks (sigma 2 pixels) at p0 + u a + v b on a 256 x 256 image; their positions are kept.
  void put_lattice(const lattice& l) {
    const int n = 256;
    immagini image(n, n, 1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) image.re[i][j] = 0;
    peaks.clear();
    const double p0[2] = {128.3, 127.6};
    for (int u = -20; u <= 20; u++)
      for (int v = -20; v <= 20; v++)
        for (int s = 0; s < (l.centred ? 2 : 1); s++) {
          const double r = p0[0] + u * l.a[0] + v * l.b[0] + s * (l.a[0] + l.b[0]) / 2;
          const double c = p0[1] + u * l.a[1] + v * l.b[1] + s * (l.a[1] + l.b[1]) / 2;
          if (r < -10 || c < -10 || r > n + 10 || c > n + 10) continue;
          peaks.push_back({r, c});
          for (int i = static_cast<int>(r) - 10; i <= static_cast<int>(r) + 10; i++)
            for (int j = static_cast<int>(c) - 10; j <= static_cast<int>(c) + 10; j++)
              if (i >= 0 && j >= 0 && i < n && j < n)
                image.re[i][j] += static_cast<float>(std::exp(-((i - r) * (i - r) + (j - c) * (j - c)) / 8.0));
        }
    image.set_name("lattice");
    image.reset_roi();
    form->archive.add_image(image);
  }
  // The search as the Search command will run it: radius 1, threshold 0.1, minimal distance 10.
  void search() {
    immagini& op1 = form->archive.get_arg(1);
    printed([&] {
      form->max_lists[0].search(op1, 1, 0.1f);
      form->max_lists[0].min_distance = 10;
      form->max_lists[0].merge_close(10);
    });
  }
  std::string printed(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  // The item with this caption anywhere under Tools > Maxima.
  ui::MenuItem* item(const std::string& caption, ui::MenuItem* root = nullptr) {
    if (root == nullptr) root = form->MainMenu1->Items();
    for (int i = 0; i < root->Count(); i++) {
      ui::MenuItem* m = root->Items(i);
      if (m->Caption() == caption) return m;
      if (ui::MenuItem* found = item(caption, m)) return found;
    }
    return nullptr;
  }
  std::string run(const std::string& caption) {
    ui::MenuItem* m = item(caption);
    EXPECT_NE(m, nullptr) << caption;
    return printed([&] {
      if (m) m->Click();
    });
  }
  void double_click(double row, double column) {
    form->immago1->user_mouse_move({}, static_cast<int>(std::lround(column)), static_cast<int>(std::lround(row)));
    printed([&] { ASSERT_TRUE(form->immago1->user_dbl_click()); });
  }
  // The true peak nearest to a point.
  std::vector<double> peak_near(double r, double c) const {
    std::vector<double> best = peaks[0];
    for (const auto& p : peaks)
      if (std::hypot(p[0] - r, p[1] - c) < std::hypot(best[0] - r, best[1] - c)) best = p;
    return best;
  }
  // Blue pixels of the links overlay on the segment between two maxima.
  bool link_drawn(int from, int to) {
    const gfx::Bitmap* b = form->archive.get_arg(1).overlay_bitmaps[1];
    if (b == nullptr) return false;
    const vettore p = form->max_lists[0].get_maximum(from), q = form->max_lists[0].get_maximum(to);
    const vettore m = (p + q) * 0.5;
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++)
        if (b->GetPixel(static_cast<int>(m.y) + dx, static_cast<int>(m.x) + dy) == gfx::clBlue) return true;
    return false;
  }

  // Both tolerances of the grid's question dialog.
  static void answer_tolerances(const std::string& t) {
    respond_modal<Tquest_form>("", [t](Tquest_form& q) {
      q.answer1->user_set_text(t);
      q.answer2->user_set_text(t);
    });
  }

  TForm1* form = nullptr;
  std::vector<std::vector<double>> peaks;
};

// Least squares of position = p0 - i V0 - j V1 over the indexed maxima; returns V0 and V1.
void fit_basis(const max_list& l, double v0[2], double v1[2], int& used) {
  double m[3][3] = {}, rhs[2][3] = {};
  used = 0;
  for (int k = 0; k < l.get_count(); k++) {
    const int i = l.get_index(0, k), j = l.get_index(1, k);
    if (i < -900 || j < -900) continue;
    used++;
    const double f[3] = {1.0, -static_cast<double>(i), -static_cast<double>(j)};
    const double pos[2] = {l.at(k).pos.x, l.at(k).pos.y};
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) m[r][c] += f[r] * f[c];
      for (int d = 0; d < 2; d++) rhs[d][r] += f[r] * pos[d];
    }
  }
  // Cramer's rule on the 3 x 3 normal equations.
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  for (int dim = 0; dim < 2; dim++)
    for (int unknown = 1; unknown <= 2; unknown++) {
      double a[3][3];
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[r][c] = c == unknown ? rhs[dim][r] : m[r][c];
      (unknown == 1 ? v0 : v1)[dim] = det(a) / d;
    }
}

}  // namespace

TEST_F(MaximaCommands, DirectGridIndexingGivesTheBasis) {
  const lattice cases[] = {
      {"square", {19.7, 1.3}, {-0.8, 20.4}, false},
      {"oblique", {21.0, 0.6}, {-10.0, 18.3}, false},
  };
  for (const lattice& l : cases) {
    SCOPED_TRACE(l.what);
    form->max_lists[0].clear();
    put_lattice(l);
    search();
    const max_list& maxima = form->max_lists[0];
    // Every peak 3 pixels or more inside the border is found once, and nothing else is.
    for (const auto& p : peaks) {
      if (p[0] < 3 || p[1] < 3 || p[0] > 252 || p[1] > 252) continue;
      int near = 0;
      for (int k = 0; k < maxima.get_count(); k++)
        if (std::hypot(maxima.at(k).pos.x - p[0], maxima.at(k).pos.y - p[1]) < 1.5) near++;
      EXPECT_EQ(near, 1) << p[0] << " " << p[1];
    }
    // The search reaches the border, where a peak centred outside the image shows its edge
    // pixel as a maximum; inside, every maximum is a peak.
    for (int k = 0; k < maxima.get_count(); k++) {
      const double x = maxima.at(k).pos.x, y = maxima.at(k).pos.y;
      if (x < 2 || y < 2 || x > 253 || y > 253) continue;
      const std::vector<double> p = peak_near(maxima.at(k).pos.x, maxima.at(k).pos.y);
      EXPECT_LT(std::hypot(maxima.at(k).pos.x - p[0], maxima.at(k).pos.y - p[1]), 1.5);
    }

    respond_message(ui::mrOk, "doub click center(1), growth direction (2) and 2nd direction (3)");
    run("create Grid direct");
    EXPECT_EQ(form->pick_mode, 12);
    const std::vector<double> c = peak_near(128, 128);
    double_click(c[0], c[1]);
    EXPECT_EQ(form->pick_mode, 6);
    double_click(c[0] + l.a[0], c[1] + l.a[1]);
    EXPECT_EQ(form->pick_mode, 7);
    // The tolerances offered are half the minimal distance with every digit: 10.3f / 2 is
    // 5.150000095367432 (once shown "5.1500", which Ok without an edit then used).
    form->max_lists[0].min_distance = 10.3f;
    respond_modal<Tquest_form>("", [](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), "tollerance 1");
      EXPECT_EQ(std::strtod(q.answer1->Text().c_str(), nullptr), 0.5 * static_cast<double>(10.3f));
      EXPECT_EQ(q.answer2->Text(), q.answer1->Text());
    });
    double_click(c[0] + l.b[0], c[1] + l.b[1]);
    EXPECT_EQ(form->pick_mode, -1);
    EXPECT_EQ(form->archive.get_arg(1).overlay_flags[2], 1);
    const int centre = maxima.nearest(static_cast<int>(c[0]), static_cast<int>(c[1]));
    ASSERT_GE(maxima.at(centre).links[0], 0);
    EXPECT_TRUE(link_drawn(centre, maxima.at(centre).links[0]));

    run("index (1 sb)");
    double v0[2], v1[2];
    int used = 0;
    fit_basis(maxima, v0, v1, used);
    EXPECT_GT(used, 100);
    EXPECT_NEAR(v0[0], l.a[0], 0.1);
    EXPECT_NEAR(v0[1], l.a[1], 0.1);
    EXPECT_NEAR(v1[0], l.b[0], 0.1);
    EXPECT_NEAR(v1[1], l.b[1], 0.1);
  }
}

TEST_F(MaximaCommands, CentredLatticeInTwoSubLatticesRepairClearAndDraggedLinks) {
  const lattice l = {"centred", {24.0, 0.0}, {0.0, 24.0}, true};
  put_lattice(l);
  search();
  max_list& maxima = form->max_lists[0];
  // ToolButton29's left button: a grid whose links are repaired at once.
  respond_message(ui::mrOk, "double click center(1), 1st direction (2) 2nd direction (3) ");
  ASSERT_TRUE(form->tool_buttons[29]->user_mouse_up(ui::mbLeft, {}, 5, 5));
  EXPECT_EQ(form->pick_mode, 12);
  EXPECT_EQ(form->grid_auto_extend, 1);
  const std::vector<double> c = peak_near(128, 128);
  double_click(c[0], c[1]);
  double_click(c[0] + l.a[0], c[1] + l.a[1]);
  respond_modal<Tquest_form>("", [](Tquest_form& q) { q.answer1->user_set_text("3"); q.answer2->user_set_text("3"); });
  double_click(c[0] + l.b[0], c[1] + l.b[1]);
  EXPECT_EQ(form->grid_auto_extend, 0);

  run("index (2 sb)");
  int odd = 0, even = 0;
  for (int k = 1; k < maxima.get_count(); k++) {
    const int i = maxima.get_index(0, k), j = maxima.get_index(1, k);
    if (i < -900) continue;
    // The two sub-lattices: even indices with label 0, odd ones with label 1.
    const bool on_corner_lattice = std::abs(i % 2) == 0;
    EXPECT_EQ(std::abs(j % 2), on_corner_lattice ? 0 : 1) << k;
    EXPECT_EQ(maxima.at(k).label, on_corner_lattice ? 0 : 1) << k;
    (on_corner_lattice ? even : odd)++;
  }
  EXPECT_GT(even, 30);
  EXPECT_GT(odd, 30);

  // Repair after removing two links finds them again.
  const int centre = maxima.nearest(static_cast<int>(c[0]), static_cast<int>(c[1]));
  const int up = maxima.at(centre).links[0], left = maxima.at(centre).links[1];
  ASSERT_GE(up, 0);
  ASSERT_GE(left, 0);
  maxima.at(centre).links[1] = -1;
  EXPECT_NE(run("Repair grid").find("recovered 1 links"), std::string::npos);
  EXPECT_EQ(maxima.at(centre).links[1], left);

  // Clear grid drops every link and the links overlay; the marks stay.
  run("Clear grid");
  EXPECT_EQ(maxima.at(centre).links[0], -1);
  EXPECT_EQ(form->archive.get_arg(1).overlay_flags[2], 0);
  EXPECT_EQ(form->archive.get_arg(1).overlay_bitmaps[1], nullptr);
  const gfx::Bitmap* marks = form->archive.get_arg(1).overlay_bitmaps[0];
  ASSERT_NE(marks, nullptr);
  const vettore cp = maxima.get_maximum(centre);
  EXPECT_EQ(marks->GetPixel(static_cast<int>(cp.y) + maxima.mark_radius - 1, static_cast<int>(cp.x)), gfx::clRed);

  // "set link d1": a drag from the centre maximum to the one above links them in direction 0.
  run("set link d1");
  EXPECT_EQ(form->link_mode, 2);
  const vettore upper = maxima.get_maximum(up);
  std::string out = printed([&] {
    form->immago1->user_mouse_down(ui::mbLeft, {}, static_cast<int>(cp.y) + 1, static_cast<int>(cp.x));
    form->immago1->user_mouse_up(ui::mbLeft, {}, static_cast<int>(upper.y), static_cast<int>(upper.x) + 1);
  });
  EXPECT_NE(out.find("initial max=" + std::to_string(centre) + " "), std::string::npos) << out;
  EXPECT_NE(out.find("final max=" + std::to_string(up)), std::string::npos) << out;
  EXPECT_EQ(maxima.at(centre).links[0], up);
  EXPECT_TRUE(link_drawn(centre, up));
}

// A 6 x 5 patch of an oblique lattice (peaks at p0 + u a + v b, whole pixels): after the grid is
// made, every other maximum loses its direction-2 link, and "Repair grid" gives each maximum the
// neighbour at -b again, found here from the peak positions; those of the patch's first row (no
// neighbour at -a) included.
TEST_F(MaximaCommands, RepairRestoresEveryLinkOfAnObliquePatchEdgesIncluded) {
  const double a[2] = {22, -4}, b[2] = {6, 26}, p0[2] = {20, 30};
  immagini image(200, 200, 1);
  peaks.clear();
  for (int u = 0; u < 6; u++)
    for (int v = 0; v < 5; v++) peaks.push_back({p0[0] + u * a[0] + v * b[0], p0[1] + u * a[1] + v * b[1]});
  for (int i = 0; i < 200; i++)
    for (int j = 0; j < 200; j++) {
      double s = 0;
      for (const auto& p : peaks) s += std::exp(-((i - p[0]) * (i - p[0]) + (j - p[1]) * (j - p[1])) / 8.0);
      image.re[i][j] = static_cast<float>(s);
    }
  image.set_name("oblique patch");
  image.reset_roi();
  form->archive.add_image(image);
  search();
  max_list& maxima = form->max_lists[0];
  ASSERT_EQ(maxima.get_count(), 30);
  // The maximum at a peak position, -1 for none.
  auto at_peak = [&](double r, double c) {
    for (int k = 0; k < maxima.get_count(); k++)
      if (std::hypot(maxima.at(k).pos.x - r, maxima.at(k).pos.y - c) < 0.5) return k;
    return -1;
  };
  respond_message(ui::mrOk, "doub click center(1), growth direction (2) and 2nd direction (3)");
  run("create Grid direct");
  const std::vector<double> c = peaks[2 * 5 + 2];
  double_click(c[0], c[1]);
  double_click(c[0] + a[0], c[1] + a[1]);
  answer_tolerances("3");
  double_click(c[0] + b[0], c[1] + b[1]);
  ASSERT_EQ(form->pick_mode, -1);
  std::vector<int> expected(30);
  for (int k = 0; k < 30; k++) {
    const vettore p = maxima.at(k).pos;
    expected[k] = at_peak(p.x - b[0], p.y - b[1]);
    EXPECT_EQ(maxima.at(k).links[0], at_peak(p.x - a[0], p.y - a[1])) << k;
    EXPECT_EQ(maxima.at(k).links[1], expected[k]) << k;
  }
  for (int k = 0; k < 30; k += 2) maxima.at(k).links[1] = -1;
  EXPECT_NE(run("Repair grid").find("recovered 0 links"), std::string::npos);
  for (int k = 0; k < 30; k++) EXPECT_EQ(maxima.at(k).links[1], expected[k]) << k;
}

TEST_F(MaximaCommands, DragFarFromEveryMaximumLinksNothing) {
  immagini image(300, 300, 1);
  for (int i = 0; i < 300; i++)
    for (int j = 0; j < 300; j++) image.re[i][j] = 0;
  image.re[10][10] = 1;
  image.re[12][40] = 1;
  image.reset_roi();
  form->archive.add_image(image);
  search();
  ASSERT_EQ(form->max_lists[0].get_count(), 2);
  run("set link d2");
  const std::string out = printed([&] {
    form->immago1->user_mouse_down(ui::mbLeft, {}, 250, 250);
    form->immago1->user_mouse_up(ui::mbLeft, {}, 40, 12);
  });
  EXPECT_NE(out.find("initial max=-1 "), std::string::npos);
  EXPECT_EQ(form->max_lists[0].at(0).links[1], -1);
  EXPECT_EQ(form->max_lists[0].at(1).links[1], -1);
}

TEST_F(MaximaCommands, AutocorrelationGridSizesItsBlock) {
  immagini image(512, 512, 1);
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) image.re[i][j] = static_cast<float>(2 + std::cos(2 * M_PI * i / 16) + std::cos(2 * M_PI * j / 16));
  image.reset_roi();
  form->archive.add_image(image);
  form->max_lists[0].merge_distance = 10;
  const int before = form->archive.count();
  respond_message(ui::mrOk, "select growth direction (1) and 2nd direction");
  run("create Grid xcor");
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& x = form->archive.get_arg(1);
  EXPECT_EQ(x.nx, 128);
  EXPECT_EQ(x.ny, 128);
  EXPECT_EQ(form->pick_mode, 6);
  EXPECT_EQ(form->saved_arg1, before - 2);
  EXPECT_GT(form->max_lists[1].get_count(), 10);
  EXPECT_EQ(form->lattice_origin.x, 64.0);
}

// A second autocorrelation grid picks on its own maxima only: after a lattice of period 16, one of
// period 32 has every pick at a multiple of 32 from the centre (its autocorrelation's peaks), none
// left at the odd multiples of 16 of the first.
TEST_F(MaximaCommands, AutocorrelationGridPicksOnlyItsOwnMaxima) {
  for (const int period : {16, 32}) {
    immagini image(512, 512, 1);
    for (int i = 0; i < 512; i++)
      for (int j = 0; j < 512; j++)
        image.re[i][j] = static_cast<float>(2 + std::cos(2 * M_PI * i / period) + std::cos(2 * M_PI * j / period));
    image.reset_roi();
    form->archive.add_image(image);
    form->max_lists[0].merge_distance = 10;
    respond_message(ui::mrOk, "select growth direction (1) and 2nd direction");
    run("create Grid xcor");
  }
  // The last row and column border the wrapped peaks of row and column 0: they are left aside.
  const max_list& picks = form->max_lists[1];
  int inside = 0;
  for (int k = 0; k < picks.get_count(); k++) {
    int r, c;
    picks.at(k).pixel(r, c);
    if (r == 127 || c == 127) continue;
    inside++;
    EXPECT_EQ((r - 64) % 32, 0) << r << " " << c;
    EXPECT_EQ((c - 64) % 32, 0) << r << " " << c;
  }
  EXPECT_EQ(inside, 16);  // rows and columns 0, 32, 64, 96
}

TEST_F(MaximaCommands, IndexingButtonRunsTheChosenModeAndPeakReadOut) {
  const lattice l = {"square", {20.0, 0.0}, {0.0, 20.0}, false};
  put_lattice(l);
  search();
  max_list& maxima = form->max_lists[0];
  for (int k = 0; k < maxima.get_count(); k++) maxima.at(k).links[0] = -1;
  ASSERT_NE(form->IndBut, nullptr);
  EXPECT_EQ(form->IndBut->PopupMenu(), form->topo1);
  ui::MenuItem* one_sub = form->topo1->Items()->Items(1);
  EXPECT_EQ(one_sub->Caption(), "Ind (2) 1 sub");
  printed([&] { one_sub->Click(); });
  EXPECT_EQ(form->IndBut->ImageIndex(), 27);
  EXPECT_EQ(maxima.index_mode, 1);
  maxima.set_mode(0);
  printed([&] { form->IndBut->user_click(); });
  EXPECT_EQ(maxima.index_mode, 1);
  EXPECT_EQ(form->options().pix_unit, 2);
  // The status bar now names the indices of the maximum nearest the pointer.
  int k = 0;
  while (k < maxima.get_count() && maxima.get_index(0, k) < -900) k++;
  ASSERT_LT(k, maxima.get_count());
  const vettore at = maxima.get_maximum(k);
  form->immago1->user_mouse_move({}, static_cast<int>(at.y) + 2, static_cast<int>(at.x) - 1);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=" + std::to_string(maxima.get_index(1, k)) + "  y=" +
                                                std::to_string(maxima.get_index(0, k)) + " (" + std::to_string(k) + ")");
  EXPECT_GT(maxima.get_index(1, k), -900);
  run("free index");
  EXPECT_EQ(maxima.get_index(1, 3), 3);
  run("Clear");
  EXPECT_EQ(maxima.get_index(1, 3), maximas::unset_index);
  respond_message(ui::mrOk, "Indicate a max of the faoulted sublattice");
  run("adjust ind");
  EXPECT_EQ(form->pick_mode, 8);

  // Peak read-out: a single bright pixel at row 15, column 20 of a 64 x 64 image of 128 A.
  immagini spot(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) spot.re[i][j] = i == 15 && j == 20 ? 5.0f : 0.0f;
  spot.set_size(128, 128);
  std::snprintf(spot.unit_x, sizeof spot.unit_x, "A");
  form->archive.add_image(spot);
  ASSERT_TRUE(form->tool_buttons[3]->user_click());
  form->immago1->user_mouse_move({}, 21, 14);
  const std::string out = printed([&] { form->immago1->user_dbl_click(); });
  // lx = 40 A, ly = 30 A: r = 50 A at 36.87 degrees; alias 1,0 is (168, 30), 170.7 A long.
  EXPECT_EQ(out.rfind("r=  50 A     1/r=0.02 1/A     teta=36.9\xb0 val=0  \n\n", 0), 0u) << out;
  EXPECT_NE(out.find("alias 1,0 r= 171 A"), std::string::npos) << out;
  EXPECT_EQ(form->pick_mode, -1);

  // An oblong image, 64 rows over 128 A and 32 columns over 32 A: the spot at row 15, column 20
  // lies at lx = 20 A, ly = 30 A. Its alias one period along x is (20 + 32, 30), sqrt(52^2 + 30^2)
  // = 60.03 A; one period along y (20, 30 + 128), 159.26 A.
  immagini oblong(64, 32, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 32; j++) oblong.re[i][j] = i == 15 && j == 20 ? 5.0f : 0.0f;
  oblong.set_size(128, 32);
  std::snprintf(oblong.unit_x, sizeof oblong.unit_x, "A");
  form->archive.add_image(oblong);
  ASSERT_TRUE(form->tool_buttons[3]->user_click());
  form->immago1->user_mouse_move({}, 21, 14);
  const std::string aliases = printed([&] { form->immago1->user_dbl_click(); });
  EXPECT_NE(aliases.find("alias 1,0 r=  60 A"), std::string::npos) << aliases;
  EXPECT_NE(aliases.find("alias 0,1 r= 159 A"), std::string::npos) << aliases;
}
