// SPDX-License-Identifier: GPL-3.0-or-later
// Simulate > stem at on the column sample (the half cells made in process, slot 135 = 0): the
// detector curve against thickness and the exit-face signal follow the band-limited wave, against an
// independent multislice through the run's own half-cell potentials.
#include <gtest/gtest.h>

#include <utility>

#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "tem_commands_fixture.h"

using tem_testing::TemCommands;

// Silicon along [110] (half cells of 3.8396 x 5.43 A, 1.9198 A thick, 64 x 64 samples), 300 kV,
// 20 mrad aperture, no aberrations, probe at (0.7, 1.9) A, a 40-90 mrad ring whose outer part lies
// past the 77.4 mrad band limit, 11 A: two periods. Expected ring intensities (share of the unit
// incident probe) from a numpy multislice through the two half-cell potentials the run builds
// (potenziale::build_reciprocal of cella1.dat and cella2.dat, dumped as text): transmission
// exp(i gamma lambda V) and Fresnel propagator exp(-i pi lambda dz k^2), both cut at 2/3 of the
// Nyquist frequency, lambda = 12.2643 / sqrt(E (1 + 0.978476e-6 E)). The curve is read after the
// first half cell of each period; the uncut wave gives 4.8999e-05 at its first point.
TEST_F(TemCommands, StemAtPositionDetectsTheBandLimitedWave) {
  Param_cl& P = form->param_table;
  const std::pair<int, float> slots[] = {{135, 0}, {18, 300}, {4, 40}, {5, 90}, {2, 11},  {65, 1}, {61, 1},
                                         {60, 0},  {62, 0},   {3, 1},  {132, 0}, {1, 0},  {8, 0},  {52, 3.8395963f}};
  for (auto [slot, v] : slots) P.set(slot, v);
  marvitel::testing::respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    q.answer1->user_set_text("0.7");
    q.answer2->user_set_text("1.9");
  });
  const int before = form->profiles.get_count();
  ui::MenuItem* item = form->MainMenu1->find_item("stemat1");
  ASSERT_NE(item, nullptr);
  item->Click();
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& curve = form->profiles.get_item(before);
  ASSERT_EQ(curve.get_len(), 2);
  const double thickness[] = {1.9198, 5.7594}, expected[] = {4.5312844714181445e-05, 1.1208952189934448e-04};
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(curve.get_x(k), thickness[k], 1e-4) << k;
    EXPECT_NEAR(curve.get_y(k), expected[k], 2e-4 * expected[k]) << k;
  }
  const double exit = form->stem_driver.grids.back().at(0, 0);
  EXPECT_NEAR(exit, 1.2228987155297699e-04, 2e-4 * 1.2228987155297699e-04);
}
