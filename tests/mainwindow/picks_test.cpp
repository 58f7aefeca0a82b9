// SPDX-License-Identifier: GPL-3.0-or-later
// Double clicks on the views carry out the pending pick: line profiles from the tool bar,
// calibration along a line, reference points and the image centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "profiletools/profchooser.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::unused_answers;

namespace {

class Picks : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    // New images take the last zoom below 1 that any image was given: start from 1.
    immagini().set_zoom(1);
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override {
    EXPECT_EQ(unused_answers(), "");
    form->Free();
  }
  // A rows x columns image whose value is its column.
  void put_columns(int rows, int columns) {
    immagini image(rows, columns, 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(j);
    image.set_name("columns");
    form->archive.add_image(image);
  }
  // Moves the pointer to (x, y) of a view and double clicks there.
  void double_click(ui::Image* view, int x, int y) {
    view->user_mouse_move({}, x, y);
    ASSERT_TRUE(view->user_dbl_click());
  }
  std::string printed(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  TForm1* form = nullptr;
};

}  // namespace

TEST_F(Picks, ToolButtonStartsALineProfileOfTwoDoubleClicks) {
  put_columns(64, 64);
  ui::ToolButton* button = form->Find<ui::ToolButton>("ToolButton2");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->user_click());
  EXPECT_EQ(form->pick_mode, 0);
  double_click(form->immago1, 10, 20);
  EXPECT_EQ(form->pick_mode, 1);
  const int before = form->profiles.get_count();
  double_click(form->immago1, 40, 20);
  EXPECT_EQ(form->pick_mode, -1);
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& p = form->profiles.get_item(before);
  // Columns 10 to 40, both ends, along a row of the column ramp: y climbs by one a point.
  ASSERT_EQ(p.get_len(), 31);
  EXPECT_DOUBLE_EQ(p.get_y(0), 10);
  EXPECT_DOUBLE_EQ(p.get_y(30), 40);
  EXPECT_NE(std::string(p.name_text()), "");
  // The profile window opens with the new profile listed and chosen as its first operand.
  ASSERT_EQ(form->closed_profiles, 0);
  ASSERT_NE(profchooser, nullptr);
  EXPECT_EQ(profchooser->searg1->Text(), p.name_text());
  EXPECT_EQ(profchooser->arg1, before);
  EXPECT_EQ(profchooser->elenco->Items().Count(), before + 1);
  // A further double click with nothing pending changes nothing.
  double_click(form->immago1, 5, 5);
  EXPECT_EQ(form->profiles.get_count(), before + 1);
  EXPECT_EQ(form->pick_mode, -1);
}

TEST_F(Picks, LineProfileOnTheSecondViewTakesArg2AtItsZoom) {
  put_columns(32, 32);
  form->archive.select_arg2(0, 1);
  form->archive.get_arg(2).set_zoom(2);
  put_columns(8, 8);  // arg1 is another image
  form->Find<ui::ToolButton>("ToolButton2")->user_click();
  double_click(form->immago2, 4, 10);
  double_click(form->immago2, 44, 10);
  ASSERT_EQ(form->profiles.get_count(), 1);
  const profili& p = form->profiles.get_item(0);
  EXPECT_EQ(profchooser->searg1->Text(), p.name_text());
  ASSERT_EQ(p.get_len(), 21);
  EXPECT_DOUBLE_EQ(p.get_y(0), 2);
  EXPECT_DOUBLE_EQ(p.get_y(20), 22);
}

TEST_F(Picks, PeakReadOutButtonArmsItsPick) {
  ui::ToolButton* button = form->Find<ui::ToolButton>("ToolButton3");
  ASSERT_NE(button, nullptr);
  button->user_click();
  EXPECT_EQ(form->pick_mode, 20);
  // Another wired button runs its own command: the rotation asks for arg1 first.
  ui::ToolButton* other = form->Find<ui::ToolButton>("ToolButton23");
  ASSERT_NE(other, nullptr);
  marvitel::testing::respond_message(ui::mrOk, "no image to work on");
  EXPECT_TRUE(other->user_click());
  EXPECT_EQ(form->pick_mode, 20);
  EXPECT_EQ(other->Hint(), "rotate");
  // Every captioned button says what it does, the spot filter included.
  for (int k = 1; k < TForm1::tool_button_count; k++) {
    const ui::ToolButton* b = form->tool_buttons[k];
    if (b != nullptr && !b->Caption().empty()) {
      EXPECT_NE(b->Hint(), "") << b->Caption();
    }
  }
}

TEST_F(Picks, CalibrationAlongALine) {
  struct calib_case {
    const char* what;
    const char* distance;
    int checks[5];
    double expected;  // size_x = size_y
    const char* unit;
  };
  // 100-point line on a 512 x 512 image.
  const double lambda = 12.398419843320026 / std::sqrt(200 * (2 * 510.99895 + 200));
  const calib_case cases[] = {
      {"micrometres", "2", {1, 0, 0, 0, 0}, 512.0 / 100 * 20000, "A"},
      {"angstrom", "50", {0, 0, 0, 0, 0}, 512.0 / 100 * 50, "A"},
      {"angle", "3", {0, 0, 1, 0, 0}, 512.0 / 100 * 3 / (lambda * 1000), "1/A"},
  };
  put_columns(512, 512);
  form->param_table.set(18, 200);
  for (const calib_case& c : cases) {
    SCOPED_TRACE(c.what);
    form->pick_mode = 4;
    double_click(form->immago1, 100, 200);
    EXPECT_EQ(form->pick_mode, 5);
    respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      EXPECT_EQ(q.question1->Caption(), "Calibrated distance in A");
      EXPECT_EQ(q.answer2->Text(), "200");
      EXPECT_TRUE(q.CheckBox1->Visible());
      EXPECT_TRUE(q.CheckBox3->Visible());
      q.answer1->user_set_text(c.distance);
      q.set_checks(c.checks);
    });
    double_click(form->immago1, 200, 200);
    EXPECT_EQ(form->pick_mode, -1);
    EXPECT_EQ(form->calib_profile.get_len(), 101);  // both ends of the 100-pixel line
    const immagini& image = form->archive.get_arg(1);
    EXPECT_NEAR(image.size_x, c.expected, 1e-6 * c.expected);
    EXPECT_NEAR(image.size_y, c.expected, 1e-6 * c.expected);
    EXPECT_STREQ(image.unit_x, c.unit);
  }
  // Cancel leaves the calibration.
  const double kept = form->archive.get_arg(1).size_x;
  form->pick_mode = 4;
  double_click(form->immago1, 100, 200);
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("7"); }, ui::mrCancel);
  double_click(form->immago1, 200, 200);
  EXPECT_EQ(form->archive.get_arg(1).size_x, kept);
  // A line of no length cannot calibrate: a message instead of a division by zero.
  form->pick_mode = 4;
  double_click(form->immago1, 100, 200);
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("7"); });
  respond_message(ui::mrOk, "shorter than one pixel");
  double_click(form->immago1, 100, 200);
  EXPECT_EQ(form->archive.get_arg(1).size_x, kept);
}

// Extra > calibrate > "directly " measures the line between the two double clicks by its length in
// image pixels, whatever the zoom: 10 A over a line on a 512 x 512 image gives the extent
// 512 x 10 / L (the profile's point count, L cut to an integer, gave 51.7172 for the diagonal).
TEST_F(Picks, CalibrationAlongALineUsesItsLength) {
  put_columns(512, 512);
  struct Case {
    int zoom_item;  // selzoom: 0 is zoom 1, 1 zoom 2, 3 zoom 0.5
    int x0, y0, x1, y1;  // view positions
    double extent;       // closed form 5120 / hypot(dx, dy) in image pixels
  };
  const Case cases[] = {{0, 10, 20, 80, 91, 51.351711655118876},   // L = hypot(70, 71)
                        {1, 20, 40, 121, 40, 101.38613861386139},  // L = 50.5
                        {3, 10, 10, 60, 60, 36.20386719675123}};   // L = hypot(100, 100)
  ui::MenuItem* directly = nullptr;
  for (ui::MenuItem* m = form->MainMenu1->Items(); const char* caption : {"Extra", "calibrate", "directly "}) {
    directly = nullptr;
    for (int i = 0; m && i < m->Count() && !directly; i++)
      if (m->Items(i)->Caption() == caption) directly = m->Items(i);
    m = directly;
  }
  ASSERT_NE(directly, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    ASSERT_TRUE(form->selzoom->user_select(c.zoom_item));
    respond_message(ui::mrOk, "select point (double click)");
    ASSERT_TRUE(directly->user_click());
    double_click(form->immago1, c.x0, c.y0);
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("10"); });
    double_click(form->immago1, c.x1, c.y1);
    const immagini& image = form->archive.get_arg(1);
    EXPECT_NEAR(image.size_x, c.extent, 1e-9 * c.extent);
    EXPECT_NEAR(image.size_y, c.extent, 1e-9 * c.extent);
  }
}

// Answers that give no positive, finite pixel size are refused with a message and the earlier
// calibration and units stay.
TEST_F(Picks, CalibrationAlongALineRefusesUnusableAnswers) {
  put_columns(512, 512);
  immagini& image = form->archive.get_arg(1);
  image.set_size(256, 128);
  struct bad_case {
    const char* distance;
    const char* energy;
    int checks[5];
    const char* message;
  };
  const char* distance = "Calibrated distance in A: ";
  const char* energy = "Energy (for angle calib): \"";
  const bad_case cases[] = {
      {"abc", "200", {0, 0, 0, 0, 0}, distance},
      {"", "200", {0, 0, 0, 0, 0}, distance},
      {"0", "200", {0, 0, 0, 0, 0}, distance},
      {"-5", "200", {0, 0, 0, 0, 0}, distance},
      {"nan", "200", {0, 0, 0, 0, 0}, distance},
      {"1e400", "200", {0, 0, 0, 0, 0}, distance},
      {"1e300",
       "200",
       {1, 0, 0, 0, 0},
       "Calibrated distance in A: \"1e300\" is beyond single precision (3.4e38)"},
      {"3", "0", {0, 0, 1, 0, 0}, energy},
      {"3", "abc", {0, 0, 1, 0, 0}, energy},
      {"3", "-200", {0, 0, 1, 0, 0}, energy},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(std::string(c.distance) + " / " + c.energy);
    form->pick_mode = 4;
    double_click(form->immago1, 100, 200);
    respond_modal<Tquest_form>("quest_form", [&](Tquest_form& q) {
      q.answer1->user_set_text(c.distance);
      q.answer2->user_set_text(c.energy);
      q.set_checks(c.checks);
    });
    respond_message(ui::mrOk, c.message);
    double_click(form->immago1, 200, 200);
    EXPECT_EQ(image.size_x, 256);
    EXPECT_EQ(image.size_y, 128);
    EXPECT_STREQ(image.unit_x, "A");
  }
}

TEST_F(Picks, ReferencePointsThenNothing) {
  put_columns(64, 64);
  form->archive.get_arg(1).set_zoom(2);
  form->pick_mode = 15;
  const std::string out = printed([&] {
    double_click(form->immago1, 10, 11);
    double_click(form->immago1, 20, 21);
    double_click(form->immago1, 30, 31);
    double_click(form->immago1, 40, 41);
  });
  // Image pixels at zoom 2, as every other pick takes them.
  EXPECT_EQ(out, "point 0 cohhordinates 5 5 \npoint 1 cohhordinates 10 10 \npoint 2 cohhordinates 15 15 \n");
  const immagini& image = form->archive.get_arg(1);
  EXPECT_EQ(image.ref_points[2][0], 15);
  EXPECT_EQ(image.ref_points[2][1], 15);
  EXPECT_EQ(form->pick_mode, -1);
}

TEST_F(Picks, CentreAtTheDoubleClickDividedByTheZoom) {
  put_columns(128, 128);
  form->archive.get_arg(1).set_zoom(2);
  form->pick_mode = 30;
  respond_message(ui::mrOk, "Center set at  50.000000 25.000000");
  double_click(form->immago1, 100, 50);
  const immagini& image = form->archive.get_arg(1);
  EXPECT_EQ(image.centre[0], 50);  // x (the column) first
  EXPECT_EQ(image.centre[1], 25);
  EXPECT_EQ(form->dbl_pixel.x, 50);
  EXPECT_EQ(form->dbl_pixel.y, 25);
  EXPECT_EQ(form->pick_mode, -1);
}

// A centred display: 64 x 64 of 1 with 1000 at stored row 0, column 5, drawn (numpy.fft.fftshift)
// at row 32, column 37, where the read-out names it. A profile down column 37 passes over it: the
// band of width 1 averages columns 36 and 37 there, (1 + 1000) / 2 = 500.5. The centre picked there
// reads r = 0.
TEST_F(Picks, PicksOnACentredDisplayTakeThePixelDrawn) {
  immagini image(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) image.re[i][j] = 1;
  image.re[0][5] = 1000;
  image.set_name("spike");
  image.set_size(32, 32);
  form->archive.add_image(image);
  immagini& shown = form->archive.get_arg(1);
  shown.centred = 1;
  form->archive.draw_arg1();
  form->edit_options().pix_unit = 0;
  form->immago1->user_mouse_move({}, 37, 32);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=37 y=32 val=1000  ");

  form->edit_options().setwlp = 1;
  form->pick_mode = 0;
  double_click(form->immago1, 37, 20);
  const int before = form->profiles.get_count();
  printed([&] { double_click(form->immago1, 37, 45); });
  ASSERT_EQ(form->profiles.get_count(), before + 1);
  const profili& p = form->profiles.get_item(before);
  double top = 0;
  for (int i = 0; i < p.get_len(); i++) top = std::max(top, p.get_y(i));
  EXPECT_DOUBLE_EQ(top, 500.5);

  form->pick_mode = 30;
  respond_message(ui::mrOk, "Center set at  37.000000 32.000000");
  double_click(form->immago1, 37, 32);
  form->edit_options().pix_unit = 3;
  form->immago1->user_mouse_move({}, 37, 32);
  EXPECT_EQ(form->StatusBar1->PanelText(1).rfind("r=   0 A", 0), 0u) << form->StatusBar1->PanelText(1);
  // One pixel right is one pixel (0.5 A) from it.
  form->immago1->user_mouse_move({}, 38, 32);
  EXPECT_EQ(form->StatusBar1->PanelText(1).rfind("r= 0.5 A", 0), 0u) << form->StatusBar1->PanelText(1);
}

// The line calibration gives extents in A: an image in nm (or 1/A) takes the unit A with them.
TEST_F(Picks, CalibrationAlongALineSetsTheUnitOfItsSize) {
  put_columns(512, 512);
  for (const char* old_unit : {"nm", "1/A"}) {
    immagini& image = form->archive.get_arg(1);
    std::snprintf(image.unit_x, sizeof image.unit_x, "%s", old_unit);
    std::snprintf(image.unit_y, sizeof image.unit_y, "%s", old_unit);
    form->pick_mode = 4;
    double_click(form->immago1, 100, 200);
    respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("50"); });
    double_click(form->immago1, 200, 200);
    EXPECT_NEAR(image.size_x, 512.0 / 100 * 50, 1e-6) << old_unit;
    EXPECT_STREQ(image.unit_x, "A") << old_unit;
    EXPECT_STREQ(image.unit_y, "A") << old_unit;
  }
}

TEST_F(Picks, LineProfileAlongAnEdgeIsTheMeanOfThePixelsItCovers) {
  // 100 + column everywhere: every band across it reads 100 + column, whichever rows it covers.
  immagini image(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) image.re[i][j] = static_cast<float>(100 + j);
  form->archive.add_image(image);
  ASSERT_EQ(form->options().setwlp, 5);
  for (int row : {0, 63}) {
    form->Find<ui::ToolButton>("ToolButton2")->user_click();
    double_click(form->immago1, 10, row);
    double_click(form->immago1, 20, row);
    const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
    ASSERT_EQ(p.get_len(), 11);
    for (int i = 0; i < 11; i++) EXPECT_NEAR(p.get_y(i), 110 + i, 1e-4) << "row " << row << " point " << i;
  }
  // Down column 0 the band's lines lie at columns -4.5 .. 4.5, of which 0.5 .. 4.5 are on the
  // image: mean 100 + 2.5.
  form->Find<ui::ToolButton>("ToolButton2")->user_click();
  double_click(form->immago1, 0, 10);
  double_click(form->immago1, 0, 20);
  const profili& p = form->profiles.get_item(form->profiles.get_count() - 1);
  ASSERT_EQ(p.get_len(), 11);
  for (int i = 0; i < 11; i++) EXPECT_NEAR(p.get_y(i), 102.5, 1e-4) << i;
}

// A line drawn wholly off the image (the view is larger than the 64 x 64 picture) takes no profile:
// it is refused with a message as a line of no length is, and the list keeps what it had.
TEST_F(Picks, LineProfileWhollyOutsideTheImageIsRefused) {
  put_columns(64, 64);
  for (int end : {300, 200}) {  // a line off the image, then one of no length
    form->Find<ui::ToolButton>("ToolButton2")->user_click();
    double_click(form->immago1, 200, 200);
    respond_message(ui::mrOk, "the profile has no point");
    double_click(form->immago1, end, 200);
    EXPECT_EQ(form->profiles.get_count(), 0) << end;
    EXPECT_EQ(form->pick_mode, -1);
  }
}
