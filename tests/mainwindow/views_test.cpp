// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's views driven through their controls: pointer read-out, region drags and keys,
// zoom and scrolling, thumbnails with their paging buttons and popup menu, the read-out units,
// resizing, and the Ctrl drags that refit or realign arg1 in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/chart/series.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"
#include "tests/support/format_text.h"

using marvitel::testing::respond_modal;
using marvitel::testing::unused_answers;

namespace {

class Views : public ::testing::Test {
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
    // The strips' first shown images are shared by every archive: start each test at the beginning.
    form->archive.set_first_visible(0, 0);
    form->archive.set_first_visible(0, 1);
  }
  void TearDown() override {
    EXPECT_EQ(unused_answers(), "");
    form->Free();
  }

  // Appends a real rows x columns image with value f(row, column); returns its operand index.
  int put(const char* name, int rows, int columns, const std::function<float(int, int)>& f) {
    immagini image(rows, columns, 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) image.re[i][j] = f(i, j);
    image.set_name(name);
    return form->archive.add_image(image);
  }
  int put_ramp(int rows = 64, int columns = 64) {
    return put("ramp", rows, columns, [columns](int i, int j) { return static_cast<float>(i * columns + j); });
  }
  immagini& arg1() { return form->archive.get_arg(1); }

  void drag(ui::MouseButton button, ui::ShiftState shift, int x0, int y0, int x1, int y1) {
    form->immago1->user_mouse_down(button, shift, x0, y0);
    form->immago1->user_mouse_move(shift, x1, y1);
    form->immago1->user_mouse_up(button, shift, x1, y1);
  }
  // Runs f and returns what it printed.
  std::string printed(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  void popup_choose(ui::Control* thumb, const char* item) {
    form->menuarc->Popup(thumb, 5, 5);
    ui::MenuItem* entry = form->menuarc->find_item(item);
    ASSERT_NE(entry, nullptr) << item;
    ASSERT_TRUE(entry->user_click()) << item;
  }

  TForm1* form = nullptr;
};

void expect_roi(const immagini& image, int left, int top, int right, int bottom) {
  EXPECT_EQ(image.roi().left, left);
  EXPECT_EQ(image.roi().top, top);
  EXPECT_EQ(image.roi().right, right);
  EXPECT_EQ(image.roi().bottom, bottom);
}

using testtext::format;

}  // namespace

// ---------------------------------------------------------------- read-out

TEST_F(Views, ReadOutUnderThePointerByMode) {
  struct read_case {
    const char* what;
    int mode;
    double zoom;
    double size;  // 0: uncalibrated
    bool log;
    bool baseline;
    int x, y;
    std::function<std::string()> expected;
  };
  // The 64 x 64 ramp holds 64 row + column; a pixel at column c, row r of the picture at zoom z.
  auto value = [](int r, int c) { return static_cast<float>(r * 64 + c); };
  const double deg = 180 / M_PI;
  const std::vector<read_case> cases = {
      {"pixels", 0, 1, 64, false, false, 10, 20, [&] { return format("x=10 y=20 val=%g  ", value(20, 10)); }},
      {"zoom 2", 0, 2, 64, false, false, 21, 41, [&] { return format("x=10 y=20 val=%g  ", value(20, 10)); }},
      {"zoom 0.5", 0, 0.5, 64, false, false, 5, 10, [&] { return format("x=10 y=20 val=%g  ", value(20, 10)); }},
      {"log", 0, 1, 64, true, false, 3, 2,
       [&] { return format("x=3 y=2 val=%g  ", static_cast<float>(std::log(std::fabs(value(2, 3)) + 0.001))); }},
      {"background", 0, 1, 64, false, true, 3, 2, [&] { return format("x=3 y=2 val=%g b", value(2, 3) - 100); }},
      {"outside", 0, 1, 64, false, false, 300, 20, [] { return std::string("x=300 y=20 val=0  "); }},
      // 32 A over 64 pixels: half an angstrom a pixel.
      {"lengths", 1, 1, 32, false, false, 10, 20, [&] { return format("x=%4.3g A  y=%4.3g A  val=%g  ", 5.0, 10.0, value(20, 10)); }},
      {"lengths zoom 2", 1, 2, 32, false, false, 20, 40, [&] { return format("x=%4.3g A  y=%4.3g A  val=%g  ", 5.0, 10.0, value(20, 10)); }},
      {"uncalibrated", 1, 1, 0, false, false, 10, 20, [&] { return format("no calibration val=%g  ", value(20, 10)); }},
      {"polar", 3, 1, 32, false, false, 8, 6,
       [&] { return format("r=%4.3g A teta=%4.3g\xC2\xB0 val=%g  ", 5.0, std::atan2(3.0, 4.0) * deg, value(6, 8)); }},
      {"polar at the origin", 3, 1, 32, false, false, 0, 0, [&] { return format("r=%4.3g A teta=%4.3g\xC2\xB0 val=0  ", 0.0, 0.0); }},
      {"inverse", 4, 1, 32, false, false, 8, 6,
       [&] { return format("1/r=%4.3g 1/A teta=%4.3g\xC2\xB0 val=%g  ", 0.2, std::atan2(3.0, 4.0) * deg, value(6, 8)); }},
      {"inverse at the origin", 4, 1, 32, false, false, 0, 0, [] { return std::string("1/r undefined at r=0 val=0  "); }},
  };
  put_ramp();
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.what);
    immagini& image = arg1();
    image.set_zoom(c.zoom);
    image.size_x = image.size_y = c.size;
    image.set_log(c.log ? 1 : 0);
    image.set_background(100);
    form->edit_options().baslineshow = c.baseline ? 1 : 0;
    form->edit_options().pix_unit = c.mode;
    form->immago1->user_mouse_move({}, c.x, c.y);
    EXPECT_EQ(form->StatusBar1->PanelText(1), c.expected());
    EXPECT_EQ(form->StatusBar1->PanelText(0), "ramp");
  }
}

TEST_F(Views, ReadOutFollowsTheScrolledView) {
  // 256 x 256 at zoom 2 makes a 512-pixel picture; the scroll bars move it under the pointer.
  put_ramp(256, 256);
  form->selzoom->user_select(1);
  ASSERT_EQ(arg1().zoom, 2);
  ASSERT_GT(form->scrollax->Max(), 2);
  // Positions turn into offsets over the scroll range, as far as the picture lets the view go.
  const double range = (512.0 - 360) / 360 * 10 + 1;
  form->scrollax->SetPosition(3);
  EXPECT_EQ(form->view1_origin.x, 512 - 360);
  form->scrollax->SetPosition(1);
  form->scrollay->SetPosition(1);
  const int ox = static_cast<int>(1 / range * 512), oy = ox;
  EXPECT_EQ(form->view1_origin.x, ox);
  EXPECT_EQ(form->view1_origin.y, oy);
  form->edit_options().pix_unit = 0;
  form->immago1->user_mouse_move({}, 10, 20);
  const int c = (10 + ox) / 2, r = (20 + oy) / 2;
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=%d y=%d val=%g  ", c, r, static_cast<float>(r * 256 + c)));
  // The view shows the picture from that offset.
  const gfx::Bitmap* view = form->immago1->Picture();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetPixel(0, 0), arg1().bitmap->GetPixel(ox, oy));
  EXPECT_EQ(view->GetPixel(100, 50), arg1().bitmap->GetPixel(ox + 100, oy + 50));
}

TEST_F(Views, SecondViewReadsArg2) {
  put_ramp();
  put("flat", 8, 8, [](int, int) { return 3.5f; });
  form->archive.select_arg2(0, 1);  // the ramp
  form->archive.select_arg1(1, 1, 0);
  form->immago2->user_mouse_move({}, 10, 20);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=10 y=20 val=%g  ", 1290.0f));
}

// An odd-sized centred image is drawn as numpy.fft.fftshift places it (stored pixel k at view
// pixel (k + n//2) mod n) and the read-out names the pixel drawn, at zoom 1 and 2 and in the
// second view; a transform reads numpy.fft.fftfreq there.
TEST_F(Views, OddCentredImageReadsThePixelDrawn) {
  put("spike", 9, 15, [](int i, int j) { return i == 0 && j == 0 ? 1000.0f : 0.0f; });
  arg1().centred = 1;
  form->archive.draw_arg1();
  // numpy.fft.fftshift of a 9 x 15 delta at (0, 0): the one at row 4, column 7.
  auto brightest = [](const gfx::Bitmap& b) {
    std::pair<int, int> at{-1, -1};
    int best = -1;
    for (int y = 0; y < b.Height(); y++)
      for (int x = 0; x < b.Width(); x++)
        if (static_cast<int>(b.GetPixel(x, y) & 0xFF) > best) {
          best = static_cast<int>(b.GetPixel(x, y) & 0xFF);
          at = {x, y};
        }
    return at;
  };
  EXPECT_EQ(brightest(*form->immago1->Picture()), std::make_pair(7, 4));
  form->edit_options().pix_unit = 0;
  form->immago1->user_mouse_move({}, 7, 4);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=7 y=4 val=1000  ");
  form->immago1->user_mouse_move({}, 8, 4);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=8 y=4 val=0  ");
  arg1().set_zoom(2);
  form->archive.draw_arg1();
  EXPECT_EQ(brightest(*form->immago1->Picture()), std::make_pair(14, 8));
  form->immago1->user_mouse_move({}, 15, 9);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=7 y=4 val=1000  ");
  arg1().set_zoom(1);
  // The second view reads the centred image as drawn too.
  form->archive.select_arg2(0, 1);
  form->immago2->user_mouse_move({}, 7, 4);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "x=7 y=4 val=1000  ");

  // A centred transform of a 4.5 x 7.5 A field, spike at stored (2, 3): drawn at row 6, column 10,
  // where numpy.fft.fftfreq(15, 0.5)[3] = 0.4 and numpy.fft.fftfreq(9, 0.5)[2] = 0.444 1/A.
  put("transform", 9, 15, [](int i, int j) { return i == 2 && j == 3 ? 5.0f : 0.0f; });
  arg1().centred = 1;
  arg1().size_x = arg1().size_y = 2.0;
  std::snprintf(arg1().unit_x, sizeof arg1().unit_x, "1/A");
  std::snprintf(arg1().unit_y, sizeof arg1().unit_y, "1/A");
  form->archive.draw_arg1();
  EXPECT_EQ(brightest(*form->immago1->Picture()), std::make_pair(10, 6));
  form->edit_options().pix_unit = 1;
  form->immago1->user_mouse_move({}, 10, 6);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=%4.3g 1/A  y=%4.3g 1/A  val=5  ", 0.4, 4.0 / 9.0));
}

// The read-out measures from the image's own centre, whatever its units and layout. A 300-row,
// 200-column image of 0.004 1/A pixels with no centre reads column 150, row 250 as 150 * 0.004 =
// 0.6 and 250 * 0.004 = 1.0 1/A; after Image > centre > geo center (column 100, row 150) that pixel
// reads 0; a centre picked on a centred display reads 0 where it was picked.
TEST_F(Views, ReadOutMeasuresFromTheImagesOwnCentre) {
  put("diffraction", 300, 200, [](int, int) { return 1.0f; });
  immagini& image = arg1();
  image.size_x = 300 * 0.004;
  image.size_y = 200 * 0.004;
  std::snprintf(image.unit_x, sizeof image.unit_x, "1/A");
  std::snprintf(image.unit_y, sizeof image.unit_y, "1/A");
  form->edit_options().pix_unit = 1;
  form->immago1->user_mouse_move({}, 150, 250);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=%4.3g 1/A  y=%4.3g 1/A  val=1  ", 0.6, 1.0));

  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.checks[0]->SetChecked(true); q.checks[2]->SetChecked(false); });
  form->centre1Click(nullptr);
  ASSERT_FLOAT_EQ(image.centre[0], 100);
  ASSERT_FLOAT_EQ(image.centre[1], 150);
  form->immago1->user_mouse_move({}, 100, 150);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("x=%4.3g 1/A  y=%4.3g 1/A  val=1  ", 0.0, 0.0));

  // Centred display, centre picked graphically at column 40, row 30 of the picture.
  image.centred = 1;
  form->archive.draw_arg1();
  form->pick_mode = 30;
  form->immago1->user_mouse_move({}, 40, 30);
  marvitel::testing::respond_message(ui::mrOk, "Center set at  40.000000 30.000000");
  ASSERT_TRUE(form->immago1->user_dbl_click());
  form->edit_options().pix_unit = 3;
  form->immago1->user_mouse_move({}, 40, 30);
  EXPECT_EQ(form->StatusBar1->PanelText(1), format("r=%4.3g 1/A teta=%4.3g\xC2\xB0 val=1  ", 0.0, 0.0));
  // Three columns right and four rows down of it: r = 5 pixels of 0.004 1/A = 0.02 1/A.
  form->immago1->user_mouse_move({}, 43, 34);
  EXPECT_EQ(form->StatusBar1->PanelText(1),
            format("r=%4.3g 1/A teta=%4.3g\xC2\xB0 val=1  ", 0.02, std::atan2(4.0, 3.0) * 180 / M_PI));
}

TEST_F(Views, MaximaReadOutWithoutMaximaSaysSo) {
  put_ramp();
  form->edit_options().pix_unit = 2;
  form->immago1->user_mouse_move({}, 10, 20);
  EXPECT_EQ(form->StatusBar1->PanelText(1), "no maxima: search them first");
}

TEST_F(Views, ReadOutUnitsFromPopupAndStatusBarClicks) {
  const char* items[] = {"pixels1", "xyrealdim1", "maxima2", "zangA1", "N1rteta1"};
  for (int k = 0; k < 5; k++) {
    form->Popup_units->find_item(items[k])->user_click();
    EXPECT_EQ(form->options().pix_unit, k);
  }
  form->edit_options().pix_unit = 2;
  int seen[3];
  for (int& s : seen) {
    form->StatusBar1->user_click();
    s = form->options().pix_unit;
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 1);
  EXPECT_EQ(seen[2], 2);
}

// ---------------------------------------------------------------- regions and keys

TEST_F(Views, RegionDragsSetArg1sRegionAndFrame) {
  put_ramp();
  drag(ui::mbRight, {}, 10, 12, 30, 40);
  expect_roi(arg1(), 10, 12, 30, 40);
  EXPECT_EQ(arg1().overlay_flags[4], 1);
  // The frame is drawn in white on the picture shown.
  EXPECT_EQ(form->immago1->Picture()->GetPixel(20, 12), static_cast<TColor>(clWhite));
  EXPECT_NE(form->immago1->Picture()->GetPixel(20, 13), static_cast<TColor>(clWhite));

  drag(ui::mbRight, {}, 31, 41, 11, 13);  // the other way round
  expect_roi(arg1(), 11, 13, 31, 41);
  drag(ui::mbLeft, ui::ssShift, 5, 6, 25, 26);
  expect_roi(arg1(), 5, 6, 25, 26);
  drag(ui::mbMiddle, {}, 1, 1, 50, 50);
  expect_roi(arg1(), 5, 6, 25, 26);
  drag(ui::mbLeft, {}, 1, 1, 50, 50);
  expect_roi(arg1(), 5, 6, 25, 26);
  // A drag leaving the view is clipped to the picture (and the region to the image, whose last
  // column it takes in: the region's right bound lies one past it).
  drag(ui::mbRight, {}, 50, 40, 400, -30);
  expect_roi(arg1(), 50, 0, 64, 40);

  // At zoom 2 view pixels are halved.
  form->selzoom->user_select(1);
  drag(ui::mbRight, {}, 20, 40, 60, 100);
  expect_roi(arg1(), 10, 20, 30, 50);
}

// At zoom 0.5 a drag past the right and bottom edges of an image of odd size (81 x 41) takes in
// its last column and row: the region ends at 81 and 41, the image's own size.
TEST_F(Views, RegionDraggedPastTheEdgeAtHalfZoomKeepsTheLastColumnOfAnOddImage) {
  put_ramp(41, 81);
  form->selzoom->user_select(3);  // 0.5
  drag(ui::mbRight, {}, 5, 5, 300, 300);
  expect_roi(arg1(), 10, 10, 81, 41);
  immagini().set_zoom(1);  // later images would take the zoom below 1
}

TEST_F(Views, SecondViewRightDragSetsArg2sRegion) {
  put_ramp();
  form->archive.select_arg2(0, 1);
  form->immago2->user_mouse_down(ui::mbRight, {}, 30, 40);
  form->immago2->user_mouse_up(ui::mbRight, {}, 4, 8);
  expect_roi(form->archive.get_arg(2), 4, 8, 30, 40);
}

TEST_F(Views, KeysMoveTheRegionTwoPixelsUpToTheEdge) {
  put_ramp();
  drag(ui::mbRight, {}, 10, 10, 20, 30);
  std::string out = printed([&] { form->Button7->user_key_press('6'); });
  EXPECT_EQ(out, "");  // keys are not echoed on the console
  expect_roi(arg1(), 12, 10, 22, 30);
  ::testing::internal::CaptureStdout();
  form->Button7->user_key_press('2');
  expect_roi(arg1(), 12, 12, 22, 32);
  form->Button7->user_key_press('8');
  form->Button7->user_key_press('4');
  expect_roi(arg1(), 10, 10, 20, 30);
  // Five presses up from row 10 stop at row 0; many to the right stop at the last column.
  for (int k = 0; k < 6; k++) form->Button7->user_key_press('8');
  expect_roi(arg1(), 10, 0, 20, 20);
  for (int k = 0; k < 40; k++) form->Button7->user_key_press('6');
  expect_roi(arg1(), 54, 0, 64, 20);
  form->Button7->user_key_press('x');
  expect_roi(arg1(), 54, 0, 64, 20);
  ::testing::internal::GetCapturedStdout();
  // Keys that reach the form itself print nothing either.
  out = printed([&] {
    form->user_key_press('q');
    form->user_key_down('Q', {});
  });
  EXPECT_EQ(out, "");
}

// ---------------------------------------------------------------- zoom

TEST_F(Views, ZoomSelectorScalesThePicture) {
  put("checks", 64, 64, [](int i, int j) { return static_cast<float>((i / 4 + j / 4) % 2); });
  const gfx::Bitmap before = *form->immago1->Picture();
  form->selzoom->user_select(1);
  EXPECT_EQ(arg1().zoom, 2);
  EXPECT_EQ(get_default_zoom(), 2);
  const gfx::Bitmap* after = form->immago1->Picture();
  EXPECT_GE(after->Width(), 128);
  EXPECT_EQ(form->immago1->Width(), 128 + 4);  // the picture with its band to a multiple of 4
  for (int y = 0; y < 128; y += 3)
    for (int x = 0; x < 128; x += 5) ASSERT_EQ(after->GetPixel(x, y), before.GetPixel(x / 2, y / 2)) << x << " " << y;
  form->selzoom->user_select(3);
  EXPECT_EQ(arg1().zoom, 0.5);
}

TEST_F(Views, ZoomLimitCoversRowsAndColumns) {
  struct limit_case {
    int rows, columns, item;
    double zoom;
    bool warned;
  };
  const limit_case cases[] = {{1024, 4, 6, 1, true}, {4, 700, 6, 1, true}, {600, 4, 6, 8, false}, {4, 1300, 2, 1, true}};
  for (const limit_case& c : cases) {
    put("wide", c.rows, c.columns, [](int i, int j) { return static_cast<float>(i + j); });
    const std::string out = printed([&] { form->selzoom->user_select(c.item); });
    EXPECT_EQ(out.find("attention autolimit of zoom") != std::string::npos, c.warned) << c.rows << "x" << c.columns;
    EXPECT_EQ(arg1().zoom, c.zoom);
    form->selzoom->user_select(0);
  }
}

// ---------------------------------------------------------------- thumbnails

TEST_F(Views, ThumbnailDoubleClickMakesArg1) {
  put("a", 8, 8, [](int, int j) { return static_cast<float>(j); });
  put("b", 8, 8, [](int, int j) { return 100.0f + j; });
  put("c", 8, 8, [](int, int) { return 5.0f; });
  ASSERT_TRUE(form->arc[1]->user_dbl_click());
  EXPECT_EQ(form->archive.arg_index[0], 1);
  char name[120];
  arg1().get_name(name);
  EXPECT_STREQ(name, "b");
  // The histogram follows: b's values run from 100.
  EXPECT_DOUBLE_EQ(form->Series1->XValues.MinValue(), 100);
  // An empty thumbnail ignores the double click.
  form->arc[5]->user_dbl_click();
  EXPECT_EQ(form->archive.arg_index[0], 1);
  form->farc[0]->user_dbl_click();
  EXPECT_EQ(form->archive.arg_index[0], 1);
}

TEST_F(Views, PopupSetAsArg2AndArg3FeedTheOperations) {
  put("a", 4, 4, [](int, int) { return 2.0f; });
  put("b", 4, 4, [](int, int) { return 5.0f; });
  form->arc[0]->user_dbl_click();
  popup_choose(form->arc[1], "setasarg21");
  EXPECT_EQ(form->archive.arg_index[1], 1);
  form->op1Click(nullptr);
  // a + b, not the hidden 2 x 2 image.
  EXPECT_EQ(arg1().nx, 4);
  EXPECT_FLOAT_EQ(arg1().re[3][3], 7.0f);
  popup_choose(form->arc[0], "setasarg31");
  EXPECT_EQ(form->archive.arg_index[2], 0);
  EXPECT_TRUE(form->fuocogia->Visible());
  // A thumbnail without an image changes nothing.
  popup_choose(form->arc[4], "setasarg31");
  EXPECT_EQ(form->archive.arg_index[2], 0);
}

TEST_F(Views, PopupRenameDeleteAndClear) {
  put("a", 4, 4, [](int, int) { return 1.0f; });
  put("b", 4, 4, [](int, int) { return 2.0f; });
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) {
    EXPECT_EQ(q.answer1->Text(), "b");
    q.answer1->user_set_text("renamed b");
  });
  popup_choose(form->arc[1], "rename1");
  char name[120];
  arg1().get_name(name);
  EXPECT_STREQ(name, "renamed b");
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("x"); }, ui::mrCancel);
  popup_choose(form->arc[1], "rename1");
  arg1().get_name(name);
  EXPECT_STREQ(name, "renamed b");

  std::string out = printed([&] { popup_choose(form->arc[0], "delete1"); });
  EXPECT_EQ(out, "i,j=1 1\n");
  EXPECT_EQ(form->archive.count(), 2);
  form->archive.add_image2(arg1());
  out = printed([&] { popup_choose(form->farc[0], "clearline1"); });
  EXPECT_EQ(out, "i,j=1 2\n");
  EXPECT_EQ(form->archive.count2, 1);
  EXPECT_EQ(form->archive.count(), 2);
  popup_choose(form->arc[0], "clearline1");
  EXPECT_EQ(form->archive.count(), 1);
  EXPECT_EQ(form->off_set->Text(), "0");
}

TEST_F(Views, PagingMovesTheStripAndOffset) {
  for (int k = 0; k < 9; k++) put("img", 4, 4, [k](int, int) { return static_cast<float>(k); });
  // arg1 is the ninth image (index 8).
  form->Button3->user_click();
  EXPECT_EQ(form->archive.get_first_visible(), 1);
  EXPECT_EQ(form->off_set->Text(), "1");
  form->Button2->user_click();  // ">>": the last image in the first slot
  EXPECT_EQ(form->archive.get_first_visible(), 8);
  EXPECT_EQ(form->off_set->Text(), "8");
  EXPECT_TRUE(form->fuocored->Visible());
  EXPECT_EQ(form->fuocored->Left(), 11);
  form->arc[0]->user_dbl_click();
  EXPECT_EQ(form->archive.arg_index[0], 8);
  form->Button1->user_click();
  EXPECT_EQ(form->off_set->Text(), "7");
  EXPECT_EQ(form->fuocored->Left(), 64 + 11);
  form->Button6->user_click();  // "<<"
  EXPECT_EQ(form->off_set->Text(), "0");
  EXPECT_FALSE(form->fuocored->Visible());
  form->arc[2]->user_dbl_click();
  EXPECT_EQ(form->archive.arg_index[0], 2);
  // The second strip pages on its own and leaves the markers alone.
  for (int k = 0; k < 3; k++) form->archive.add_image2(form->archive.get_image(1));
  form->arc[2]->user_dbl_click();
  form->Button5->user_click();
  EXPECT_EQ(form->off_set2->Text(), "1");
  EXPECT_EQ(form->off_set->Text(), "0");
  form->Button4->user_click();
  form->Button4->user_click();
  EXPECT_EQ(form->off_set2->Text(), "0");
}

// ---------------------------------------------------------------- resizing

TEST_F(Views, ResizeEnlargesTheViewWithoutTheClipboard) {
  put_ramp(512, 512);
  const int button_left = form->Button1->Left(), button_top = form->Button1->Top();
  ui::clipboard().set_text("the user's text");
  const std::string out = printed([&] {
    form->SetClientWidth(form->ClientWidth() + 150);
    form->SetClientHeight(form->ClientHeight() + 150);
  });
  EXPECT_EQ(form->view_width(), 360 + 150);
  EXPECT_EQ(form->view_height(), 360 + 150);
  EXPECT_NE(out.find("sizenow=510"), std::string::npos) << out;
  EXPECT_EQ(form->view_max.x, 510);
  EXPECT_EQ(form->archive.view_w, 510);
  EXPECT_EQ(form->immago1->Width(), 510);
  EXPECT_GE(form->immago1->Picture()->Width(), 510);
  EXPECT_GE(form->immago1->Picture()->Height(), 510);
  // The enlarged view shows arg1 out to its new edge.
  EXPECT_EQ(form->immago1->Picture()->GetPixel(500, 500), arg1().bitmap->GetPixel(500, 500));
  EXPECT_EQ(ui::clipboard().AsText(), "the user's text");
  EXPECT_FALSE(ui::clipboard().HasBitmap());
  // Controls right of the view moved along; the second view still stands clear of the first.
  EXPECT_GT(form->immago2->Left(), form->Bevel1->Left() + form->Bevel1->Width());
  // The strips' buttons move down with the strips.
  EXPECT_EQ(form->Button1->Left(), button_left);
  EXPECT_EQ(form->Button1->Top(), button_top + 150);
}

// ---------------------------------------------------------------- Ctrl drags

namespace {

// Electron wavelength in A for an energy in keV (relativistic).
double electron_wavelength(double kev) { return 12.398419843320026 / std::sqrt(kev * (2 * 510.99895 + kev)); }

// Aberration phase of the transfer function at squared frequency k2.
double chi(double k2, double df, double cs_mm, double lambda) {
  const double cs = cs_mm * 1e7;
  return M_PI * lambda * k2 * (cs * lambda * lambda * k2 / 2 - df);
}

}  // namespace

TEST_F(Views, CtrlDragOnDiffractogramKeepsTheRingPhase) {
  // 0.01 1/A a pixel: pixel 20 is k = 0.2, pixel 30 is 0.3.
  put("diffractogram", 64, 64, [](int i, int j) { return static_cast<float>(i + j); });
  arg1().image_kind = 1;
  arg1().size_x = arg1().size_y = 0.64;
  form->rebuild_interactive_image = [](int) {};  // the display rebuild is tested with its commands
  for (double cs : {0.0, 1.3}) {
    SCOPED_TRACE(cs);
    form->param_table.set(1, 500);
    form->param_table.set(8, static_cast<float>(cs));
    form->param_table.set(18, 200);
    const std::string out = printed([&] {
      form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 20, 0);
      form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 18, 24);
    });
    const double lambda = electron_wavelength(200);
    const double c = 0.2 * 0.2, q = 0.18 * 0.18 + 0.24 * 0.24;
    const double df = form->param_table.get(1);
    EXPECT_NEAR(chi(q, df, cs, lambda), chi(c, 500, cs, lambda), 1e-4 * std::fabs(chi(c, 500, cs, lambda)));
    EXPECT_NE(out.find("init at 0.200000 1/A"), std::string::npos) << out;
    EXPECT_NE(out.find(format("new foc at %f A", df)), std::string::npos) << out;
    char name[120];
    arg1().get_name(name);
    EXPECT_STREQ(name, "FITTING");
  }
  // A release at the centre has no ring: nothing changes.
  form->param_table.set(1, 500);
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 20, 0);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 0, 0);
  EXPECT_EQ(form->param_table.get(1), 500);
  arg1().image_kind = 2;
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 20, 0);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 0, 0);
  EXPECT_EQ(form->param_table.get(1), 500);
  // A press at the centre picks no ring either: refused with a message, for both kinds.
  for (int kind : {1, 2}) {
    arg1().image_kind = kind;
    marvitel::testing::respond_message(ui::mrOk, "the Ctrl press was at the centre");
    printed([&] {
      form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 0, 0);
      form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 20, 0);
    });
    EXPECT_EQ(form->param_table.get(1), 500) << kind;
  }
  // Kind 2 scales the defocus with the ratio of the squared frequencies.
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 20, 0);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 40, 0);
  EXPECT_NEAR(form->param_table.get(1), 500 * 0.04 / 0.16, 1e-3);
}

TEST_F(Views, CtrlDragsRealignTheQuotient) {
  // arg3 noise, arg2 the same shifted circularly by 5 rows and 10 columns; arg1 their quotient.
  const int n = 32;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(0.5f, 1.5f);
  immagini reference(n, n, 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) reference.re[i][j] = noise(random);
  immagini shifted;
  shifted.translate(reference, 5, 10);
  const int i3 = form->archive.add_image(reference);
  const int i2 = form->archive.add_image(shifted);
  immagini quotient(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) quotient.re[i][j] = quotient.im[i][j] = 0;
  quotient.image_kind = 3;
  form->archive.add_image(quotient);
  arg1().image_kind = 3;
  form->archive.select_arg2(i2, 1);
  form->archive.select_arg3(i3, 1);
  // Two drags: 50 pixels left (10 columns back), then 25 up (5 rows back).
  const std::string out = printed([&] {
    form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 100, 40);
    form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 50, 40);
    form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 60, 60);
    form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 60, 35);
  });
  EXPECT_NE(out.find("translation 0 -10\n"), std::string::npos) << out;
  EXPECT_NE(out.find("translation -5 -10\n"), std::string::npos) << out;
  immagini& result = arg1();
  ASSERT_EQ(result.type, 2);
  EXPECT_EQ(result.image_kind, 3);
  double worst = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      worst = std::max(worst, std::abs(std::complex<double>(result.re[i][j] - 1.0, result.im[i][j])));
  EXPECT_LT(worst, 1e-4);
  // With Shift the shift stays and the translated copy is appended.
  const int count = form->archive.count();
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 60, 60);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl | ui::ssShift, 0, 0);
  EXPECT_EQ(form->archive.count(), count + 1);
  EXPECT_FLOAT_EQ(arg1().re[3][4], reference.re[3][4]);
}

TEST_F(Views, CtrlDragOnLinearImageMovesDefocus) {
  put("linear", 16, 16, [](int i, int j) { return static_cast<float>(i * j); });
  arg1().image_kind = 4;
  form->param_table.set(1, 100);
  int rebuilt = 0;
  form->rebuild_interactive_image = [&](int kind) { rebuilt = kind; };
  const std::string out = printed([&] {
    form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 4, 4);
    form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl, 9, 2);
  });
  EXPECT_FLOAT_EQ(form->param_table.get(1), 115);
  EXPECT_NE(out.find("-->115.000000"), std::string::npos);
  EXPECT_EQ(rebuilt, 4);
  // With Shift the two-fold astigmatism moves instead: from 0 along the column by 5 pixels.
  form->param_table.set(14, 0);
  form->param_table.set(15, 0);
  form->immago1->user_mouse_down(ui::mbLeft, ui::ssCtrl, 4, 4);
  form->immago1->user_mouse_up(ui::mbLeft, ui::ssCtrl | ui::ssShift, 9, 4);
  EXPECT_FLOAT_EQ(form->param_table.get(14), 5);
  EXPECT_NEAR(form->param_table.get(15), (0 - 1.57) / 3.14 * 180, 1e-4);
  EXPECT_FLOAT_EQ(form->param_table.get(1), 115);
}
