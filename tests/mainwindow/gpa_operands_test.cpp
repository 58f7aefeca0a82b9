// SPDX-License-Identifier: GPL-3.0-or-later
// "set v1 and v2 " of the GPA window with operands that cannot serve (operand 2 not set, a region
// without pixels or outside the image) and with operands shown at different zooms.
#include <gtest/gtest.h>

#include "centred_view_framing.h"

#include <cmath>
#include <string>

#include "analysis/windows/gpa_window.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;
using menu_testing::MenuFixture;

namespace {

constexpr int N = 256;
constexpr double kTwoPi = 6.283185307179586;

class GpaOperands : public MenuFixture {
 protected:
  // The transform of two crossed fringe sets with (32, 8) and (-6, 30) periods per image (row,
  // column); each masked copy keeps a disc of radius 6 about one spot with a region round it.
  void SetUp() override {
    MenuFixture::SetUp();
    put("lattice", N, N, [](int i, int j) {
      return std::cos(kTwoPi * (32 * i + 8 * j) / N) + std::cos(kTwoPi * (-6 * i + 30 * j) / N);
    });
    run({"Operations", "Fourier", "FFT"});
    transform = arg1();
  }
  int masked(int row, int col, const char* name) {
    immagini m(transform);
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) {
        const int ci = (i + N / 2) % N, cj = (j + N / 2) % N;
        if (std::hypot(ci - row, cj - col) > 6) m.re[i][j] = m.im[i][j] = 0.0f;
      }
    m.set_roi(centred_view_framing::framed(m, image_rect{col - 8, row - 8, col + 8, row + 8}));
    m.set_name(name);
    return form->archive.add_image(m);
  }
  Th_form* open_gpa() {
    run({"Windows", "GPA"});
    return h_form;
  }
  // Clicks "set v1 and v2 " with earlier vectors in place; the console.
  std::string set_vectors(Th_form* g) {
    g->gvec1[0] = 1.5f, g->gvec1[1] = -2.5f;
    g->gvec2[0] = 3.5f, g->gvec2[1] = 4.5f;
    ::testing::internal::CaptureStdout();
    g->Button5->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  static void expect_unchanged(const Th_form* g) {
    EXPECT_EQ(g->gvec1[0], 1.5f);
    EXPECT_EQ(g->gvec1[1], -2.5f);
    EXPECT_EQ(g->gvec2[0], 3.5f);
    EXPECT_EQ(g->gvec2[1], 4.5f);
  }
  immagini transform;
};

TEST_F(GpaOperands, OperandsThatCannotServeAreRefusedAndTheVectorsStay) {
  const int c = N / 2;
  struct refusal {
    const char* what;
    int arg2;           // 0: operand 2 not set
    image_rect region;  // operand 1's region
    const char* message;
  };
  const refusal cases[] = {
      {"arg2 not set", 0, image_rect{c + 8 - 8, c + 32 - 8, c + 8 + 8, c + 32 + 8},
       "arg2 is not set: set it to the transform masked around the second spot"},
      {"click without a drag", 1, image_rect{0, 0, 0, 0},
       "arg1 has no region: drag a region around its spot"},
      {"region outside", 1, image_rect{N + 10, 20, N + 30, 40}, "arg1's region lies outside the image"},
  };
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  for (const refusal& r : cases) {
    SCOPED_TRACE(r.what);
    const int o1 = masked(c + 32, c + 8, "spot 1");
    const int o2 = masked(c - 6, c + 30, "spot 2");
    form->archive.get_image(o1 + 1).set_roi(r.region);
    set_arg(1, o1);
    if (r.arg2 != 0) {
      set_arg(2, o2);
    } else {
      form->archive.arg_index[1] = -1;
      form->archive.arg_list[1] = 0;
    }
    mt::respond_message(ui::mrOk, r.message);
    const std::string out = set_vectors(g);
    EXPECT_EQ(mt::unused_answers(), "");
    expect_unchanged(g);
    EXPECT_EQ(out.find("peak pos"), std::string::npos) << out;
    EXPECT_EQ(out.find("v1="), std::string::npos) << out;
  }
}

TEST_F(GpaOperands, OperandsAtDifferentZoomsGiveTheSpotsWithoutAMessage) {
  const int c = N / 2;
  const int o1 = masked(c + 32, c + 8, "spot 1");
  const int o2 = masked(c - 6, c + 30, "spot 2");
  form->archive.get_image(o1 + 1).zoom = 0.5;
  form->archive.get_image(o2 + 1).zoom = 1.0;
  set_arg(1, o1);
  set_arg(2, o2);
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  const std::string out = set_vectors(g);
  EXPECT_EQ(out.find("[guarda]"), std::string::npos) << out;
  // The fringe frequencies, in frequency pixels from the zero frequency.
  EXPECT_NEAR(g->gvec1[0], 32, 0.05);
  EXPECT_NEAR(g->gvec1[1], 8, 0.05);
  EXPECT_NEAR(g->gvec2[0], -6, 0.05);
  EXPECT_NEAR(g->gvec2[1], 30, 0.05);
  // The other way round.
  form->archive.get_image(o1 + 1).zoom = 1.0;
  form->archive.get_image(o2 + 1).zoom = 0.5;
  const std::string again = set_vectors(g);
  EXPECT_EQ(again.find("[guarda]"), std::string::npos) << again;
  EXPECT_NEAR(g->gvec1[0], 32, 0.05);
  EXPECT_NEAR(g->gvec2[1], 30, 0.05);
}

// The masked transforms shown in natural order (no centring, zero frequency at stored (0, 0)): each
// spot is framed with the mouse where the view shows it, spot 1 at stored (32, 8) on the first
// view, spot 2 at stored (256 - 6, 30) on the second; the vectors are the fringe frequencies.
TEST_F(GpaOperands, SpotsFramedOnTransformsShownInNaturalOrder) {
  const int c = N / 2;
  const int o1 = masked(c + 32, c + 8, "spot 1");
  const int o2 = masked(c - 6, c + 30, "spot 2");
  set_arg(1, o1);
  set_arg(2, o2);
  for (int k : {1, 2}) {
    immagini& a = form->archive.get_arg(k);
    a.centred = 0;
    a.set_zoom(1);
  }
  form->view1_origin = {0, 0};
  form->view2_origin = {0, 0};
  form->immago1->user_mouse_down(ui::mbRight, {}, 0, 24);  // columns 0..15, rows 24..39
  form->immago1->user_mouse_up(ui::mbRight, {}, 16, 40);
  form->immago2->user_mouse_down(ui::mbRight, {}, 22, 242);  // columns 22..37, rows 242..255
  form->immago2->user_mouse_up(ui::mbRight, {}, 38, 256);
  Th_form* g = open_gpa();
  ASSERT_NE(g, nullptr);
  const std::string out = set_vectors(g);
  EXPECT_EQ(out.find("[guarda]"), std::string::npos) << out;
  EXPECT_NEAR(g->gvec1[0], 32, 0.05);
  EXPECT_NEAR(g->gvec1[1], 8, 0.05);
  EXPECT_NEAR(g->gvec2[0], -6, 0.05);
  EXPECT_NEAR(g->gvec2[1], 30, 0.05);
}

}  // namespace
