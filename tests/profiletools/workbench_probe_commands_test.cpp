// SPDX-License-Identifier: GPL-3.0-or-later
// Probe, MTF, CTF and diffusion commands of the workbench's Simulation menu and the Abel commands of
// its Tools and Plot menus, through their menu items: the transfer of strongly aberrated and
// focus-spread probes against a 2-D autocorrelation of the aperture, and the refusal of optics and
// operands the commands cannot use.
#include <cmath>
#include <string>
#include <vector>

#include "tests/profiletools/workbench_fixture.h"

using namespace workbench_test;
namespace mt = marvitel::testing;

namespace {

class ProbeCommands : public Workbench {
 protected:
  void SetUp() override {
    Workbench::SetUp();
    w = open();
    Param_cl& t = main->param_table;
    t.set(8, 2.0f);
    t.set(18, 300);
    t.set(6, 20);
    t.set(11, 0);
    t.set(20, 0);
    t.set(54, 64);
    t.set(55, 64);
  }
  std::string click(const char* item) {
    ui::MenuItem* m = w->MainMenu1->find_item(item);
    EXPECT_NE(m, nullptr) << item;
    if (!m) return "";
    ::testing::internal::CaptureStdout();
    m->Click();
    return ::testing::internal::GetCapturedStdout();
  }
  Tprofchooser* w = nullptr;
};

}  // namespace

// "mtf" samples k = 0, 0.005, ... (k max 1): point 20 is 0.1 1/A, point 60 is 0.3 1/A. numpy: the
// 2-D autocorrelation |sum A(k) conj(A(k + q))| / sum |A|^2 of the aperture A = exp(-i chi) on a
// 0.001 1/A grid (0.0005 agrees to 1e-5), 300 kV, 20 mrad; with a spread, the sum over 20 and 40
// Gauss-Hermite defocus nodes (both agree).
TEST_F(ProbeCommands, MtfCurveFollowsTheApertureAutocorrelation) {
  struct optics {
    double cs, defocus, spread;
    int point;
    double transfer;
  };
  for (const optics& o : {optics{2.0, 0, 0, 20, 0.046277}, optics{2.0, -500, 0, 20, 0.016079},
                          optics{0.0, 0, 50, 60, 0.61963}, optics{0.0, 0, 50, 20, 0.89758}}) {
    SCOPED_TRACE(testing::Message() << "Cs " << o.cs << " df " << o.defocus << " spread " << o.spread);
    main->param_table.set(8, static_cast<float>(o.cs));
    main->param_table.set(20, static_cast<float>(o.spread));
    answer({std::to_string(o.defocus), "1"});
    click("mtf1");
    ASSERT_EQ(std::string(last().name_text()), "probe mtf");
    ASSERT_EQ(last().get_len(), 200);
    EXPECT_NEAR(last().get_x(o.point), 0.005 * o.point, 1e-12);
    EXPECT_NEAR(last().get_y(o.point) / last().get_y(0), o.transfer, 0.005);
  }
}

// Optics without a probe: an objective aperture of 0 or below, an inner aperture at or past the
// outer one. Each command says which slot, and adds nothing.
TEST_F(ProbeCommands, OpticsWithoutAProbeAreRefusedNamingTheSlot) {
  struct optics {
    float outer, inner;
    const char* says;
  };
  const std::vector<const char*> single = {"probe1", "mtf1", "mtfold1", "mtfspecial1", "probespecial1", "mtf2",
                                           "mtfvstilt1", "mtfvstetang1"};
  for (const optics& o : {optics{0, 0, "the objective aperture (slot 6) is 0 mrad"},
                          optics{-5, 0, "the objective aperture (slot 6) is -5 mrad"}})
    for (const char* item : single) {
      SCOPED_TRACE(item);
      main->param_table.set(6, o.outer);
      main->param_table.set(11, o.inner);
      mt::respond_message(ui::mrOk, o.says);
      click(item);
      EXPECT_EQ(count(), 0);
    }
  // The inner aperture is read by the radial probe and the two-dimensional probe.
  for (const char* item : {"probe1", "mtf2", "mtfvscoma1"}) {
    SCOPED_TRACE(item);
    main->param_table.set(6, 11.9f);
    main->param_table.set(11, 20);
    mt::respond_message(ui::mrOk, "the inner aperture (slot 11) is 20 mrad");
    click(item);
    EXPECT_EQ(count(), 0);
  }
}

TEST_F(ProbeCommands, ChiWithoutApertureAndCtfAtZeroFrequencyAreRefused) {
  main->param_table.set(6, 0);
  answer({"0", "0.000"});
  mt::respond_message(ui::mrOk, "the objective aperture (slot 6) is 0 mrad");
  click("chi1");
  EXPECT_EQ(count(), 0);
  // A k max typed past any aperture would overflow chi into a curve of nothing.
  main->param_table.set(6, 20);
  answer({"0", "1e40"});
  mt::respond_message(ui::mrOk, "");
  click("chi1");
  EXPECT_EQ(count(), 0);

  put(curve("series", 4, [](int i) { return 50.0 * i; }, [](double) { return 1.0; }));
  w->arg1 = 0;
  for (const char* k : {"0", "1e40"}) {
    answer({"0", "50", k});
    mt::respond_message(ui::mrOk, "K (A-1)");
    click("vsdef1");
    EXPECT_EQ(count(), 1);
  }
}

// abel ima2 of two one-point inversions has no profile to show: refused, and no image added with it
// (it said "nothing was added" after adding the image).
TEST_F(ProbeCommands, AbelImage2OfOnePointInversionsAddsNothing) {
  put(curve("n0", 1, [](int) { return 0.5; }, [](double) { return 1.0; }));
  put(curve("n1", 1, [](int) { return 0.5; }, [](double) { return 2.0; }));
  const int images = main->archive.count();
  w->arg1 = 0;
  w->arg2 = 1;
  mt::respond_message(ui::mrOk, "nothing was added");
  click("abelima21");
  EXPECT_EQ(main->archive.count(), images);
  EXPECT_EQ(count(), 2);
}

// abel ima reads n1 (arg2) at the radii of n0 (arg1), point for point; abel ima2 matches its two
// inversions point for point too.
TEST_F(ProbeCommands, AbelImageRefusesCurvesOnOtherRadii) {
  put(curve("n0", 11, [](int i) { return i; }, [](double) { return 1.0; }));
  put(curve("n1 finer", 21, [](int i) { return 0.5 * i; }, [](double r) { return 0.1 * r; }));
  put(curve("n1 shifted", 11, [](int i) { return 20.0 + i; }, [](double r) { return 0.1 * r; }));
  put(curve("n1", 11, [](int i) { return i; }, [](double r) { return 0.1 * r; }));
  const int images = main->archive.count();
  w->arg1 = 0;
  for (const char* item : {"abelima1", "abelima21"})
    for (int other : {1, 2}) {
      SCOPED_TRACE(item);
      w->arg2 = other;
      mt::respond_message(ui::mrOk, ": arg2 (" + std::string(at(other).name_text()) + ") is not on the x grid");
      click(item);
      EXPECT_EQ(main->archive.count(), images);
      EXPECT_EQ(count(), 4);
    }
  // On the same radii: the image is n0 + cos(phi) n1, 22 x 22 pixels.
  w->arg2 = 3;
  click("abelima1");
  ASSERT_EQ(main->archive.count(), images + 1);
  EXPECT_EQ(main->archive.get_arg(1).nx, 22);
}

TEST_F(ProbeCommands, AbelInversionsRefuseFallingRadii) {
  put(curve("falling", 11, [](int i) { return 10.0 - i; }, [](double r) { return std::sqrt(100 - r * r); }));
  w->arg1 = 0;
  for (const char* item : {"met11", "method21", "method31"}) {
    SCOPED_TRACE(item);
    mt::respond_message(ui::mrOk, "(falling) must hold at least 2 points whose x, the radius, rises");
    click(item);
    EXPECT_EQ(count(), 1);
  }
}

// diffuse reads the diffusion coefficient (arg2) where the walkers are, over arg1's range.
TEST_F(ProbeCommands, DiffuseRefusesACoefficientCurveShortOfTheStartAndNoWalkers) {
  put(curve("start", 21, [](int i) { return i; }, [](double x) { return std::exp(-(x - 10) * (x - 10)); }));
  put(curve("D part", 11, [](int i) { return 5.0 + i; }, [](double) { return 1.0; }));
  put(curve("D", 41, [](int i) { return 0.5 * i; }, [](double) { return 1.0; }));
  w->arg1 = 0;
  w->arg2 = 1;
  answer({"1", "100"});
  mt::respond_message(ui::mrOk, "diffuse: arg2 (D part) covers x 5 to 15, which does not hold arg1's range 0 to 20");
  click("diffuse1");
  EXPECT_EQ(count(), 3);
  // No walker: a histogram of nothing.
  w->arg2 = 2;
  answer({"1", "0"});
  mt::respond_message(ui::mrOk, "");
  click("diffuse1");
  EXPECT_EQ(count(), 3);
  // The same walkers on a coefficient curve of another step that covers the range: 100 counted.
  answer({"1", "100"});
  click("diffuse1");
  ASSERT_EQ(count(), 4);
  double total = 0;
  for (int i = 0; i < last().get_len(); ++i) total += last().get_y(i);
  EXPECT_DOUBLE_EQ(total, 100.0);
}

// The normalised cross-section curves run from 0 up to below tetaf: at or below 0 they have no
// point past the axis; and the cross sections need the beam energy of slot 18. strain serie with
// no site following slot 23 gives one lattice scale at every fraction: no calibration.
TEST_F(ProbeCommands, CrossSectionCurvesAndStrainSerieRefuseWhatGivesNoCurve) {
  for (const char* item : {"tdsnormalize1", "tsnorm21", "TDSnormr1"}) {
    SCOPED_TRACE(item);
    answer({"31", "2.5", "11.9", "-1"});
    mt::respond_message(ui::mrOk, "select tetaf: ");
    click(item);
    EXPECT_EQ(count(), 0);
  }
  main->param_table.set(18, 0);
  for (const char* item : {"tdsnormalize1", "TDSnormr1"}) {
    SCOPED_TRACE(item);
    mt::respond_message(ui::mrOk, "(parameter 18)");
    click(item);
    EXPECT_EQ(count(), 0);
  }
  mt::respond_message(ui::mrOk, "strain serie: the lattice scale is");
  click("strainserie1");
  EXPECT_EQ(count(), 0);
}
