// SPDX-License-Identifier: GPL-3.0-or-later
// Macros > strain-d->In & N and manual In N; Simulation > segrega, diffuse and P.O. estimate, with
// their place in the Simulation menu.
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/random.h"
#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

constexpr double a0 = 0.5653, dIn = 0.60585 - 0.5653;

profili constant(const char* name, int n, double dx, double y) {
  return curve(name, n, [dx](int i) { return i * dx; }, [y](double) { return y; });
}

}  // namespace

TEST_F(Workbench, SimulationMenuPlacesTheSegregationEntries) {
  Tprofchooser* w = open();
  ui::MenuItem* sim = w->MainMenu1->find_item("Simulation1");
  ASSERT_NE(sim, nullptr);
  // Last in the menu, among the thermal-diffuse and calibration entries.
  const std::pair<const char*, const char*> rows[] = {
      {"cross_section", "TDS cross sect."}, {"segregation1", "segrega"},        {"SDcalib1", "SD_calib"},
      {"saturation1", "saturation"},        {"diffuse1", "diffuse"},             {"POestimate1", "P.O. estimate"},
      {"strainserie1", "strain serie"}};
  int place = sim->Count() - 7;
  for (const auto& [name, caption] : rows) {
    ui::MenuItem* m = w->MainMenu1->find_item(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Caption(), caption);
    EXPECT_EQ(m->Parent(), sim);
    EXPECT_EQ(sim->IndexOf(m), place++) << name;
  }
  // The family keeps the menu order wherever its rows were added, other rows keep their places.
  std::vector<ui::MenuRow> table = {
      {"probe1", "probe"}, {"strainserie1", "strain serie"}, {"saturation1", "saturation"},
      {"cross_section", "TDS cross sect."}, {"SDcalib1", "SD_calib"}};
  w->add_segregation_rows(table);
  std::string order;
  for (const ui::MenuRow& r : table) order += r.caption + "|";
  EXPECT_EQ(order, "probe|TDS cross sect.|segrega|SD_calib|saturation|diffuse|P.O. estimate|strain serie|");
}

TEST_F(Workbench, SegregaNamesBothCurves) {
  put(constant("layer", 301, 0.1, 1.0));
  Tprofchooser* w = open();
  answer({"0.3"});
  const std::string out = run(w, &Tprofchooser::segregation1Click);
  EXPECT_NE(out.find("size=301"), std::string::npos);
  ASSERT_EQ(count(), 3);
  EXPECT_STREQ(at(1).name_text(), "segregated 0.30");
  EXPECT_STREQ(at(2).name_text(), "floating of  0.30");
  // A constant layer over 30 A: monolayers 0 .. floor(30 / 2.826) = 10; monolayer i holds
  // 1 - 0.3^(i+1) and carries 0.3 (1 - 0.3^(i+1)) / 0.7 on.
  ASSERT_EQ(at(1).get_len(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(at(1).get_y(i), 1 - std::pow(0.3, i + 1), 1e-12);
    EXPECT_NEAR(at(2).get_y(i), 0.3 * (1 - std::pow(0.3, i + 1)) / 0.7, 1e-12);
  }
}

TEST_F(Workbench, DiffuseWalksTheStartCurveWithTheDiffusionCurve) {
  random_seed(3);
  profili spike = constant("spike", 201, 0.1, 0.0);
  spike.set_y(100, 1.0);
  put(spike);
  put(constant("D", 201, 0.1, 1.0));
  Tprofchooser* w = open();
  w->arg2 = 1;
  answer({"1", "3000"});
  run(w, &Tprofchooser::diffuse1Click);
  ASSERT_EQ(count(), 3);
  double n = 0, m2 = 0;
  for (int i = 0; i < 201; ++i) {
    n += last().get_y(i);
    const double x = last().get_x(i) - 10;
    m2 += last().get_y(i) * x * x;
  }
  EXPECT_EQ(n, 3000);
  // One-dimensional diffusion from a point: variance 2 D t = 2 (closed form); 3000 walkers scatter
  // it by 2 sqrt(2 / 3000) = 0.05.
  EXPECT_NEAR(m2 / n, 2.0, 0.2);
  answer({"-1", "10"});
  mt::respond_message(ui::mrOk, "diff time(s): \"-1\" is out of range; give a number of at least 0");
  run(w, &Tprofchooser::diffuse1Click);
  EXPECT_EQ(count(), 3);
}

TEST_F(Workbench, POEstimateSweepsTheFraction) {
  random_seed(9);
  put(constant("ones", 50, 1.0, -1.0));
  Tprofchooser* w = open();
  answer({"", "20"});
  const std::string out = run(w, &Tprofchooser::POestimate1Click);
  ASSERT_EQ(count(), 2);
  const profili& r = last();
  ASSERT_EQ(r.get_len(), 20);
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    EXPECT_DOUBLE_EQ(r.get_x(i), 5.0 * i);
    // A constant |y| of 1: exactly the number of cells taken, a fraction 5 i % of 20.
    EXPECT_DOUBLE_EQ(r.get_y(i), i);
    char line[32];
    std::snprintf(line, sizeof line, "int=%f\n", static_cast<double>(i));
    expected += line;
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(std::string(r.name_text()).rfind("profile_", 0), 0u);
}

TEST_F(Workbench, InAndNFromStrainAndAmplitudeProfiles) {
  put(curve("strain", 5, [](int i) { return i; }, [](double x) { return 0.01 * x - 0.02; }));
  put(curve("amp", 5, [](int i) { return i; }, [](double x) { return 0.5 + 0.1 * x; }));
  Tprofchooser* w = open();
  w->arg2 = 1;
  answer({"0.2"});
  run(w, &Tprofchooser::CALCInN1Click);
  ASSERT_EQ(count(), 4);
  EXPECT_STREQ(at(2).name_text(), "indio1");
  EXPECT_STREQ(at(3).name_text(), "azoto1");
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(dIn * at(2).get_y(i) + (0.4503 - a0) * at(3).get_y(i), -a0 * at(0).get_y(i), 1e-6);
  answer({"1"});
  mt::respond_message(ui::mrOk, "offset DF");
  run(w, &Tprofchooser::CALCInN1Click);
  EXPECT_EQ(count(), 4);
}

TEST_F(Workbench, ManualInNPrintsBothSolutions) {
  Tprofchooser* w = open();
  answer({"0.02", "0.09"});
  const std::string out = run(w, &Tprofchooser::manualInN1Click);
  double x1, x2, y1, y2;
  ASSERT_EQ(std::sscanf(out.c_str(), "x1=%lf  x2=%lf y1=%lf y2=%lf\n", &x1, &x2, &y1, &y2), 4) << out;
  const double dN = 0.45 - a0;
  EXPECT_NEAR(dIn * x1 + dN * y1, a0 * 0.01, 1e-5);  // the printed six decimals
  EXPECT_NEAR(dIn * x2 + dN * y2, a0 * 0.01, 1e-5);
  EXPECT_GT(std::fabs(x1 - x2), 1e-3);
  main->edit_options().DFx = 0;
  answer({"0.02", "0.09"});
  mt::respond_message(ui::mrOk, "DFx");
  EXPECT_EQ(run(w, &Tprofchooser::manualInN1Click).find("x1="), std::string::npos);
  // The strain is read in percent (0.3094 with df 0.4503 is 5 % In and 1 % N; typed as the
  // fraction 0.003094 it is another composition), so the question names the unit.
  std::string caption;
  mt::respond_modal<Tquest_form>("", [&](Tquest_form& q) { caption = q.question1->Caption(); }, ui::mrCancel);
  run(w, &Tprofchooser::manualInN1Click);
  EXPECT_EQ(caption, "strain (%)");
}

// Ok without an edit takes the proposed efficiency 0.5: on a constant layer monolayer i holds
// 1 - 0.5^(i+1) and 0.5 (1 - 0.5^(i+1)) / 0.5 floats on (the geometric sum, closed form).
TEST_F(Workbench, SegregaOkWithoutAnEditTakesHalf) {
  put(constant("layer", 301, 0.1, 1.0));
  Tprofchooser* w = open();
  answer({});
  ui::MenuItem* item = item_by_captions(*w->MainMenu1, {"Simulation", "segrega"});
  ASSERT_NE(item, nullptr);
  item->Click();
  ASSERT_EQ(count(), 3);
  ASSERT_EQ(at(1).get_len(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(at(1).get_y(i), 1 - std::pow(0.5, i + 1), 1e-12);
    EXPECT_NEAR(at(2).get_y(i), 1 - std::pow(0.5, i + 1), 1e-12);
  }
}
