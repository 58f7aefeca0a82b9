// SPDX-License-Identifier: GPL-3.0-or-later
// The sample editor's grids keep what was typed while the crystal structure is browsed: a structure
// of fewer sites hides the extra columns, and choosing the first one again shows them as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/answers.h"
#include "sample/windows/sampleedit.h"
#include "tests/mainwindow/menu_fixture.h"

namespace mt = marvitel::testing;

namespace {

class SampleEditorBrowse : public menu_testing::MenuFixture {};

// Zinc blende [100] has 8 sites, zinc blende [110] 4. A row of 8 cells and a distortion row of
// 8 factors typed under the first survive a visit to the second, and Ok stores all 8 of each.
TEST_F(SampleEditorBrowse, FewerSitesAndBackKeepsTheTypedColumns) {
  form->param_table.set(7, 5.6533f);  // lattice constant
  form->param_table.set(2, 40.0f);    // thickness
  form->param_table.set(0, 293.0f);   // temperature
  const std::string cells = "Ga As Ga As In As In As";
  const std::string strains = "1.01 1.02 1.03 1.04 1.05 1.06 1.07 1.08";
  mt::respond_modal<Tsampleedit1>(
      "sampleedit1",
      [&](Tsampleedit1& e) {
        e.cristaltype->SetItemIndex(0);
        e.cristaltype->SetItemIndex(1);
        ASSERT_EQ(e.sameditor->ColCount(), 8);
        e.sameditor->SetRowDelimited(1, cells);
        e.strainedit->SetRowDelimited(1, strains);
        e.cristaltype->SetItemIndex(0);
        EXPECT_EQ(e.strainedit->ColCount(), 4);
        EXPECT_EQ(e.strainedit->RowDelimited(1), "1.01 1.02 1.03 1.04");
        e.cristaltype->SetItemIndex(1);
        EXPECT_EQ(e.sameditor->RowDelimited(1), cells);
        EXPECT_EQ(e.strainedit->RowDelimited(1), strains);
      },
      ui::mrOk);
  ASSERT_TRUE(form->MainMenu1->find_item("simplegen1")->user_click());
  const Sample_cl1& recipe = form->sample_recipe;
  ASSERT_EQ(recipe.lattice.n_sites(), 8);
  // The typed factors themselves, read back at single precision.
  for (int site = 0; site < 8; ++site) EXPECT_NEAR(recipe.lattice.ezz_at(0, site), 1.01 + 0.01 * site, 1e-6) << site;
  char text[16];
  const char* symbols[8] = {"Ga", "As", "Ga", "As", "In", "As", "In", "As"};
  for (int site = 0; site < 8; ++site) {
    recipe.site_element(text, 0, site);
    EXPECT_STREQ(text, symbols[site]) << site;
  }
}

}  // namespace
