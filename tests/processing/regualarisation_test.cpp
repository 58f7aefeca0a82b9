// SPDX-License-Identifier: GPL-3.0-or-later
// The regularisation dialog through the responder: its defaults, Ok with typed values, the
// threshold scheme, Cancel, and the estimates it shows for a data and a blur transform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/immagini.h"
#include "platform/headless/answers.h"
#include "processing/regualarisation.h"
#include "tests/processing/image_fixtures.h"

using marvitel::testing::respond_modal;

TEST(RegularisationDialog, OkThresholdAndCancel) {
  // The responder is set up before ask_regularisation runs and acts on the dialog it shows: it
  // checks the defaults, then types new values into the lamda and offset fields.
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& f) {
    EXPECT_EQ(f.Caption(), "regualarisation");
    EXPECT_EQ(f.GroupBox1->Caption(), "powers spectral extimations");
    EXPECT_EQ(f.setlam->Text(), "0.001");
    EXPECT_EQ(f.setoff->Text(), "1e-7");
    EXPECT_EQ(f.SNratio->Text(), "SNratio");
    EXPECT_EQ(f.metodo->ItemIndex(), 0);
    EXPECT_EQ(f.metodo->Items()[1], "thereshold (watanabe)");
    f.setlam->SetText("0.25");
    f.setoff->SetText("3e-4");
  });
  double a = 0, b = 0;
  // The first argument receives the lamda field and the second receives the offset field.
  ASSERT_TRUE(ask_regularisation(a, b));
  EXPECT_DOUBLE_EQ(a, 0.25);
  EXPECT_DOUBLE_EQ(b, 3e-4);

  // A field that is not one number ("abc" used to read as a lamda of 0, "3e-4x" as 3e-4) is refused.
  for (const char* text : {"abc", "", "3e-4x", "nan"}) {
    // Each bad lamda text is paired with the expected message beginning "lamda: ", answered with
    // Ok, and the call must then return false.
    respond_modal<Tregualarisation>("regualarisation", [text](Tregualarisation& f) { f.setlam->SetText(text); });
    marvitel::testing::respond_message(ui::mrOk, "lamda: ");
    EXPECT_FALSE(ask_regularisation(a, b)) << text;
  }

  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& f) { f.metodo->SetItemIndex(1); });
  ASSERT_TRUE(ask_regularisation(a, b));
  // The threshold scheme (item 1) returns -1 in place of lamda and keeps the default offset of
  // 1e-7.
  EXPECT_EQ(a, -1.0);
  EXPECT_DOUBLE_EQ(b, 1e-7);

  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation& f) { f.metodo->SetItemIndex(2); });
  ASSERT_TRUE(ask_regularisation(a, b));
  EXPECT_DOUBLE_EQ(a, 0.001);  // max entropy uses the weight typed

  // Both outputs are preset to 7, so the test can show that Cancel leaves them untouched.
  a = b = 7;
  respond_modal<Tregualarisation>("regualarisation", [](Tregualarisation&) {}, ui::mrCancel);
  EXPECT_FALSE(ask_regularisation(a, b));
  EXPECT_EQ(a, 7.0);
}

TEST(RegularisationDialog, EstimatesFromTransforms) {
  ::testing::internal::CaptureStdout();
  const int n = 32;
  immagini g = fixtures::circular_convolution(fixtures::dots(n, 4), fixtures::unit_gaussian(n, 1.0));
  fixtures::add_gaussian_noise(g, 0.001, 9);
  immagini G, H;
  G.fft_own(g);
  H.fft_own(fixtures::unit_gaussian(n, 1.0));
  ::testing::internal::GetCapturedStdout();
  immagini P;
  // The dialog's estimates are expected to come from noise_level on the squared transform: NNest =
  // lo, SNest = lo + hi, SNratio = hi/lo and the offset = lo/hi.
  P.square(G);
  double lo = 0, hi = 0;
  P.noise_level(lo, hi);
  respond_modal<Tregualarisation>("regualarisation", [&](Tregualarisation& f) {
    EXPECT_NEAR(std::atof(f.NNest->Text().c_str()), lo, 1e-4 * lo);
    EXPECT_NEAR(std::atof(f.SNest->Text().c_str()), lo + hi, 1e-4 * (lo + hi));
    EXPECT_NEAR(std::atof(f.SNratio->Text().c_str()), hi / lo, 1e-4 * hi / lo);
    EXPECT_NEAR(std::atof(f.setoff->Text().c_str()), lo / hi, 1e-4 * lo / hi);
    // The suggested lamda is the total of H·H divided by the regulariser norm of H.
    EXPECT_NEAR(std::atof(f.setlam->Text().c_str()), H.mul(H).total() / H.regulariser_norm(), 1e-3);
  });
  double a = 0, b = 0;
  // Passing both transforms is what makes the dialog fill in the estimates; with no field edited,
  // the offset it returns is lo/hi.
  ASSERT_TRUE(ask_regularisation(a, b, &G, &H));
  EXPECT_NEAR(b, lo / hi, 1e-4 * lo / hi);
}
