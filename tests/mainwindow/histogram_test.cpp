// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's histogram chart of arg1, the window picked on it, the brightness bar and
// up-down, and the display-state panels of the status bar.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/chart/series.h"
#include "platform/gfx/bitmap.h"

namespace {

class HistogramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override { form->Free(); }

  // Adds a real 16 x 16 ramp 0 .. 255 with the display window 64 .. 128 and draws its histogram.
  void add_ramp() {
    immagini image(16, 16, 1);
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 16; c++) image.re[r][c] = static_cast<float>(r * 16 + c);
    image.set_name("ramp");
    form->archive.add_image(image);
    form->archive.get_arg(1).set_contrast_window(64, 128);
    form->refresh_plot();
  }

  void window(float& low, float& high) { form->archive.get_arg(1).get_contrast_window(low, high); }

  TForm1* form = nullptr;
};

}  // namespace

// Only "op x1+x2", "op x1*x2" and "low pass" of the Operations menu (and the File open commands)
// redraw the histogram; every other command leaves the chart showing the earlier arg1.
TEST_F(HistogramWindow, OnlyTheListedOperationsRedrawIt) {
  // x2 = 1 everywhere, x1 a ramp 10 .. 25: every result has its own value range.
  immagini ones(4, 4, 1), ramp(4, 4, 1);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      ones.re[r][c] = 1;
      ramp.re[r][c] = static_cast<float>(10 + 4 * r + c);
    }
  const int i2 = form->archive.add_image(ones);
  const int i1 = form->archive.add_image(ramp);
  EXPECT_EQ(form->Series1->Count(), 0) << "adding an image alone draws nothing";
  form->archive.arg_index[1] = i2;
  form->archive.arg_list[1] = 1;
  // Plain functions rather than member-function pointers: the address sanitizer build reported a
  // stack read past a temporary on calls through the member-pointer table.
  using handler_fn = void (*)(TForm1&);
  const struct {
    const char* caption;
    handler_fn handler;
    bool redraws;
  } cases[] = {{"op x1+x2", [](TForm1& f) { f.op1Click(nullptr); }, true},
               {"op x1-x2", [](TForm1& f) { f.op2Click(nullptr); }, false},
               {"op x1*x2", [](TForm1& f) { f.op3Click(nullptr); }, true},
               {"op x1/x2", [](TForm1& f) { f.op4Click(nullptr); }, false},
               {"Inverse", [](TForm1& f) { f.Inverse2Click(nullptr); }, false},
               {"sqrt", [](TForm1& f) { f.sqrt1Click(nullptr); }, false},
               {"IDFT", [](TForm1& f) { f.IDFT1Click(nullptr); }, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    form->archive.arg_index[0] = i1;
    form->archive.arg_list[0] = 1;
    form->Series1->Clear();
    testing::internal::CaptureStdout();
    c.handler(*form);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(form->archive.get_arg1_index(), form->archive.count() - 2) << "the result is arg1";
    if (c.redraws) {
      ASSERT_EQ(form->Series1->Count(), form->options().his_bin);
      // The histogram of the result: its range starts at the result's smallest value.
      EXPECT_DOUBLE_EQ(form->Series1->XValues.MinValue(), form->archive.get_arg(1).re[0][0]);
    } else {
      EXPECT_EQ(form->Series1->Count(), 0);
    }
  }
}

TEST_F(HistogramWindow, RefreshDrawsHistogramAndWindow) {
  add_ramp();
  ASSERT_EQ(form->Series1->Count(), form->options().his_bin);
  EXPECT_DOUBLE_EQ(form->Series1->XValues.MinValue(), 0);
  // 256 values in 100 bins of 2.55: every bin holds 2 or 3 pixels, the value 255 in the last one.
  double total = 0;
  for (int i = 0; i < form->Series1->Count(); i++) total += form->Series1->YValues.Value(i);
  EXPECT_EQ(total, 256);
  // The window ramp is 0 below the window and at the top count from its upper end on.
  ASSERT_EQ(form->Series2->Count(), form->Series1->Count());
  EXPECT_EQ(form->Series2->YValues.Value(10), 0);
  EXPECT_EQ(form->Series2->YValues.Value(99), form->Series1->YValues.MaxValue());
  EXPECT_GT(form->Series2->YValues.Value(40), 0);
  EXPECT_LT(form->Series2->YValues.Value(40), form->Series1->YValues.MaxValue());

  // The "log" box redraws the counts on a log scale.
  const double linear = form->Series1->YValues.Value(5);
  form->Lon->SetChecked(true);
  EXPECT_NEAR(form->Series1->YValues.Value(5), std::log(linear), 1e-9);
  form->Lon->SetChecked(false);
  EXPECT_EQ(form->Series1->YValues.Value(5), linear);
}

TEST_F(HistogramWindow, RightDragPicksManualWindow) {
  add_ramp();
  chart::Chart& chart = *form->eq_chart;
  chart.Paint();
  const int x10 = form->Series1->CalcXPosValue(10), x50 = form->Series1->CalcXPosValue(50);
  const double v10 = form->Series1->XScreenToValue(x10), v50 = form->Series1->XScreenToValue(x50);
  ASSERT_NEAR(v10, 10, 3);
  testing::internal::CaptureStdout();
  chart.MouseDown(chart::mbRight, 0, x10, 100);
  chart.MouseUp(chart::mbRight, 0, x50, 100);
  const std::string out = testing::internal::GetCapturedStdout();
  char expected[80];
  std::snprintf(expected, sizeof expected, "vale min is %5.4f\nvale max is %5.4f\n", static_cast<float>(v10),
                static_cast<float>(v50));
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  float low = 0, high = 0;
  EXPECT_EQ(form->archive.get_arg(1).get_contrast_window(low, high), 2);
  EXPECT_FLOAT_EQ(low, static_cast<float>(v10));
  EXPECT_FLOAT_EQ(high, static_cast<float>(v50));
  EXPECT_EQ(form->StatusBar1->PanelText(2), "MAN");

  // A plain left press is the chart's own zoom, not a pick.
  testing::internal::CaptureStdout();
  chart.MouseDown(chart::mbLeft, 0, x50, 100);
  chart.MouseUp(chart::mbLeft, 0, x50, 100);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("vale"), std::string::npos);
}

TEST_F(HistogramWindow, ControlsDoNothingWithoutImage) {
  testing::internal::CaptureStdout();
  form->eq_chart->MouseDown(chart::mbRight, 0, 50, 50);
  form->UpDown1->user_click_button(ui::btNext);
  form->brig->user_scroll(ui::scTrack, 80);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("vale"), std::string::npos);
  float low = 0, high = 0;
  EXPECT_NE(form->archive.get_arg(1).get_contrast_window(low, high), 2);
}

// A window centred off the histogram's range puts the bar at that end: a constant 7 x 5 image of
// 3 has a histogram range of nearly no width and the window 3 .. 4 centred past it (its position
// was a count of about 5e14 made an int, which left the bar at 0); windows far below and far
// above a ramp's range give 0 and 100.
TEST_F(HistogramWindow, BrightnessBarStopsAtTheEndsOfTheRange) {
  immagini flat(7, 5, 1);
  for (int r = 0; r < 7; r++)
    for (int c = 0; c < 5; c++) flat.re[r][c] = 3;
  flat.set_name("flat");
  form->archive.add_image(flat);
  form->refresh_plot();
  float low = 0, high = 0;
  window(low, high);
  ASSERT_GT((low + high) / 2, form->Series1->XValues.MaxValue());
  form->brig->SetPosition(50);
  form->eq_chart->Paint();
  EXPECT_EQ(form->brig->Position(), 100);

  add_ramp();
  struct Case {
    float low, high;
    int position;
  };
  for (const Case& c : {Case{-1e9f, -9e8f, 0}, Case{1e9f, 2e9f, 100}}) {
    form->archive.get_arg(1).set_contrast_window(c.low, c.high);
    form->brig->SetPosition(50);
    form->eq_chart->Paint();
    EXPECT_EQ(form->brig->Position(), c.position) << c.low << " " << c.high;
  }
}

TEST_F(HistogramWindow, BrightnessBarCentresAndUpDownNarrows) {
  add_ramp();
  const double xmin = form->Series1->XValues.MinValue(), xmax = form->Series1->XValues.MaxValue();
  // Drawing the chart places the bar at the window's centre (96 of 0 .. 252.45).
  form->eq_chart->Paint();
  EXPECT_EQ(form->brig->Position(), static_cast<int>(std::trunc((96 - xmin) * 100 / (xmax - xmin))));

  // The user moves the bar to 50: the window centres on the middle of the range, same width.
  ASSERT_TRUE(form->brig->user_scroll(ui::scTrack, 50));
  float low = 0, high = 0;
  window(low, high);
  EXPECT_NEAR((low + high) / 2, xmin + 0.5 * (xmax - xmin), 1e-3);
  EXPECT_NEAR(high - low, 64, 1e-3);
  EXPECT_EQ(form->brig_active, 0);  // the scroll's focus ends with its change

  // Two up clicks narrow to 0.64 of the width around the bar's centre; a down click widens by 1.2.
  testing::internal::CaptureStdout();
  form->UpDown1->user_click_button(ui::btNext);
  form->UpDown1->user_click_button(ui::btNext);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("vale max is"), std::string::npos);
  window(low, high);
  EXPECT_NEAR(high - low, 64 * 0.64, 1e-3);
  EXPECT_NEAR((low + high) / 2, xmin + 0.5 * (xmax - xmin), 1e-3);
  form->UpDown1->user_click_button(ui::btPrev);
  window(low, high);
  EXPECT_NEAR(high - low, 64 * 0.64 * 1.2, 1e-3);

  // A change made from code (the bar not focused) leaves the window alone.
  form->brig->SetPosition(10);
  float low2 = 0, high2 = 0;
  window(low2, high2);
  EXPECT_EQ(low2, low);
}

TEST_F(HistogramWindow, StatusPanelsShowDisplayState) {
  immagini complex(8, 8, 2);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) complex.re[r][c] = complex.im[r][c] = 1.0f;
  complex.set_component(3);
  form->archive.add_image(complex);
  form->update_status();
  EXPECT_EQ(form->StatusBar1->PanelText(4), "p");
  EXPECT_EQ(form->StatusBar1->PanelText(5), "    ");

  immagini real(8, 8, 1);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) real.re[r][c] = 1.0f;
  real.set_log(1);
  real.toggle_centred();
  form->archive.add_image(real);
  form->update_status();
  EXPECT_EQ(form->StatusBar1->PanelText(3), "l");
  EXPECT_EQ(form->StatusBar1->PanelText(4), " ");
  EXPECT_EQ(form->StatusBar1->PanelText(5), "swap");
}

TEST_F(HistogramWindow, ZoomKeepsValueRangeAndRefitsCounts) {
  add_ramp();
  chart::Chart& chart = *form->eq_chart;
  chart.Paint();
  const gfx::TRect plot = chart.ChartRect();
  testing::internal::CaptureStdout();
  chart.ZoomRect({plot.Left + 10, plot.Top + 40, plot.Left + 60, plot.Top + 80});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "adjusting\n");
  EXPECT_FALSE(chart.BottomAxis.Automatic());  // the zoomed value range stays
  EXPECT_TRUE(chart.LeftAxis.AutomaticMaximum);
  EXPECT_FALSE(chart.LeftAxis.AutomaticMinimum);
  EXPECT_EQ(chart.LeftAxis.Minimum, 0);
}

// With the logarithmic display on, the chart counts the values shown, log(|v| + 0.001), so that a
// window dragged on it is in the display's units: on values 1 .. 256, a drag from log(64.5) to
// log(190.7) shows the pixel of 100 at (log(100.001) - log(64.5)) / (log(190.7) - log(64.5)) of the
// grey range (numpy: 0.4045 * 255 = 103.2), not black.
TEST_F(HistogramWindow, LogDisplayCountsAndPicksInTheDisplayedUnits) {
  immagini().set_zoom(1);  // new images take the last zoom below 1 that any image was given
  immagini image(16, 16, 1);
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) image.re[r][c] = static_cast<float>(r * 16 + c + 1);
  image.set_name("ramp");
  form->archive.add_image(image);
  form->archive.get_arg(1).set_log(1);
  form->refresh_plot();
  EXPECT_NEAR(form->Series1->XValues.MinValue(), std::log(1.001), 1e-6);
  EXPECT_LT(form->Series1->XValues.MaxValue(), std::log(256.001));
  EXPECT_GT(form->Series1->XValues.MaxValue(), std::log(256.001) * 0.97);

  chart::Chart& chart = *form->eq_chart;
  chart.Paint();
  const int x0 = form->Series1->CalcXPosValue(std::log(64.5)), x1 = form->Series1->CalcXPosValue(std::log(190.7));
  testing::internal::CaptureStdout();
  chart.MouseDown(chart::mbRight, 0, x0, 100);
  chart.MouseUp(chart::mbRight, 0, x1, 100);
  testing::internal::GetCapturedStdout();
  float low = 0, high = 0;
  window(low, high);
  // One screen pixel of the chart is about 0.02 of the log range.
  EXPECT_NEAR(low, std::log(64.5), 0.05);
  EXPECT_NEAR(high, std::log(190.7), 0.05);
  immagini& shown = form->archive.get_arg(1);
  ASSERT_NE(shown.bitmap, nullptr);
  const int level = static_cast<int>(shown.bitmap->GetPixel(3, 6) & 0xFF);  // value 100
  EXPECT_NEAR(level, 103.2, 12);
}
