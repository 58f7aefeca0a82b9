// SPDX-License-Identifier: GPL-3.0-or-later
// The spot filters keep the spot framed, whether the transform is in natural order on a centred
// display or its data are already swapped (adj_FFT: the zero frequency in the middle, recorded by
// the centre) on a plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace {

constexpr int n = 32;

class FramedSpot : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    immagini().set_zoom(1);
    MenuFixture::SetUp();
    form->archive.set_first_visible(0, 0);
  }
  // A complex transform in 1/A with a spot of 100 at frequency (5, 3) and its mate of 100 at
  // (-5, -3), on a floor of 1; `swapped` stores it as numpy.fft.fftshift does (frequency f at
  // f + 16) with the centre recorded at the middle, else in natural order (f at f mod 32).
  void put_transform(bool swapped) {
    const int shift = swapped ? n / 2 : 0;
    auto at = [shift](int f) { return ((f + shift) % n + n) % n; };
    put("spots", n, n, [&](int i, int j) {
      return (i == at(5) && j == at(3)) || (i == at(-5) && j == at(-3)) ? 100.0 : 1.0;
    }, [](int, int) { return 0.0; }, 3.2, 3.2);
    std::strcpy(arg1().unit_x, "1/A");
    std::strcpy(arg1().unit_y, "1/A");
    if (swapped) {
      arg1().centre[0] = arg1().centre[1] = n / 2;
      arg1().centred = 0;
    } else {
      arg1().centre_at_middle();
      arg1().centred = 1;
    }
  }
};

struct spot_command {
  const char* name;
  std::function<void(TForm1&)> start;
};

TEST_F(FramedSpot, SpotFiltersKeepTheFramedSpotOnACentredDisplayAndOnSwappedData) {
  const spot_command commands[] = {
      {"single spot",
       [](TForm1& f) {
         answer({});
         f.MainMenu1->find_item("singlespot1")->Click();
       }},
      {"spot filter", [](TForm1& f) { f.tool_buttons[20]->user_click(); }},
  };
  for (const spot_command& c : commands)
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? " on swapped data" : " on a centred display"));
      put_transform(swapped);
      // Frequency (5, 3) is drawn at picture (21, 19) either way: frame rows 19..23, columns 17..21.
      form->view1_origin = {0, 0};
      form->immago1->user_mouse_down(ui::mbRight, {}, 17, 19);
      form->immago1->user_mouse_up(ui::mbRight, {}, 22, 24);
      const int before = form->archive.count_all() - form->archive.count();
      ::testing::internal::CaptureStdout();
      c.start(*form);
      ::testing::internal::GetCapturedStdout();
      ASSERT_EQ(form->archive.count_all() - form->archive.count(), before + 1);
      const immagini& r = form->archive.get_image_in(before, 1);
      const int shift = swapped ? n / 2 : 0;
      const int spot_r = (5 + shift) % n, spot_c = (3 + shift) % n;
      const int mate_r = (n - 5 + shift) % n, mate_c = (n - 3 + shift) % n;
      EXPECT_NEAR(r.re[spot_r][spot_c], 100.0f, 1e-3f);
      EXPECT_NEAR(r.re[mate_r][mate_c], 0.0f, 1e-3f);
    }
}

// Profiles of a region framed about the zero frequency of a transform on its centred display read
// the pixels shown there, round the stored edge, and name each column by its frequency: a 16 x 16
// transform of 0.1 1/A pixels holding 10 - f^2 in column frequency f (numpy.fft.fftfreq order),
// framed over picture columns 6..10 (frequencies -2..2), gives x = 0.1 f and y = 10 - f^2.
TEST_F(FramedSpot, ProfilesOfARegionAboutTheZeroFrequencyOfACentredTransform) {
  const int m = 16;
  auto frequency = [m](int j) { return j < m - m / 2 ? j : j - m; };
  put("transform", m, m, [&](int, int j) { return 10.0 - frequency(j) * frequency(j); },
      [](int, int) { return 0.0; }, 1.6, 1.6);
  std::strcpy(arg1().unit_x, "1/A");
  std::strcpy(arg1().unit_y, "1/A");
  arg1().centre_at_middle();
  arg1().centred = 1;
  form->view1_origin = {0, 0};
  form->immago1->user_mouse_down(ui::mbRight, {}, 6, 5);
  form->immago1->user_mouse_up(ui::mbRight, {}, 11, 12);
  for (const char* name : {"sumcompalongy1", "maxalongy1"}) {
    SCOPED_TRACE(name);
    const int before = form->profiles.get_count();
    ::testing::internal::CaptureStdout();
    form->MainMenu1->find_item(name)->Click();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->profiles.get_count(), before + 1);
    const profili& p = form->profiles.get_item(before);
    ASSERT_EQ(p.get_len(), 5);
    for (int k = 0; k < 5; k++) {
      const int f = k - 2;
      EXPECT_NEAR(p.get_x(k), 0.1 * f, 1e-6) << k;
      EXPECT_NEAR(p.get_y(k), 10.0 - f * f, 1e-5) << k;
    }
  }
}

// cross corr swaps its result so that no shift sits in the middle of the data: it is shown as it
// lies, and the picture's brightest pixel is the peak the shift gives. Two Gaussians of sigma 2 px
// on a 32 x 32 grid, 3 rows and 5 columns apart: the peak lies at stored (16 +- 3, 16 +- 5).
TEST_F(FramedSpot, CrossCorrelationIsShownAsItLies) {
  auto bump = [](double r0, double c0) {
    return [r0, c0](int i, int j) { return std::exp(-((i - r0) * (i - r0) + (j - c0) * (j - c0)) / 8.0); };
  };
  const int a = put("a", n, n, bump(12, 10));
  const int b = put("b", n, n, bump(15, 15));
  form->archive.arg_index[0] = a;
  set_arg(2, b);
  ::testing::internal::CaptureStdout();
  form->MainMenu1->find_item("crosscorr1")->Click();
  ::testing::internal::GetCapturedStdout();
  const immagini& r = arg1();
  EXPECT_EQ(r.centred, 0);
  int best_r = 0, best_c = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (r.re[i][j] > r.re[best_r][best_c]) best_r = i, best_c = j;
  EXPECT_EQ(std::abs(best_r - n / 2), 3);
  EXPECT_EQ(std::abs(best_c - n / 2), 5);
}

}  // namespace
