// SPDX-License-Identifier: GPL-3.0-or-later
// The display buttons of the tool bar, the colour-scale window and Extra > HELP and About, run
// headless through their handlers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image/render.h"
#include "mainwindow/aboutmask.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"

namespace mt = marvitel::testing;

extern char** environ;

namespace {

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image() = {};
    immagini().set_zoom(1);
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
    form->archive.set_first_visible(0, 0);
  }
  void TearDown() override {
    EXPECT_EQ(mt::unused_answers(), "");
    form->Free();
  }
  // A complex 48 x 40 image whose components all differ from each other.
  void put_complex() {
    immagini image(48, 40, 2);
    for (int i = 0; i < 48; i++)
      for (int j = 0; j < 40; j++) {
        image.re[i][j] = std::sin(0.2f * i) * 3 + 0.05f * j;
        image.im[i][j] = std::cos(0.13f * j) * 2 - 0.02f * i * j;
      }
    image.renderable = 1;
    image.set_name("wave");
    image.set_size(20, 16);
    form->archive.add_image(image);
  }
  ui::ToolButton* button(int n) { return form->tool_buttons[n]; }
  TForm1* form = nullptr;
};

// Two pictures of one size with the same pixels; false when either is missing.
bool same_pixels(const gfx::Bitmap* a, const gfx::Bitmap* b) {
  if (a == nullptr || b == nullptr || a->Width() != b->Width() || a->Height() != b->Height()) return false;
  for (int y = 0; y < a->Height(); y++)
    for (int x = 0; x < a->Width(); x++)
      if (const_cast<gfx::Bitmap*>(a)->Pixels(x, y) != const_cast<gfx::Bitmap*>(b)->Pixels(x, y)) return false;
  return true;
}

// The same pixels over the top-left width x height (each picture at least that large).
bool same_area(const gfx::Bitmap* a, const gfx::Bitmap* b, int width, int height) {
  if (a == nullptr || b == nullptr || a->Width() < width || b->Width() < width || a->Height() < height ||
      b->Height() < height)
    return false;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (const_cast<gfx::Bitmap*>(a)->Pixels(x, y) != const_cast<gfx::Bitmap*>(b)->Pixels(x, y)) return false;
  return true;
}

// A copy in the same display state (the copy constructor leaves some of it behind).
immagini same_state_copy(const immagini& a) {
  immagini copy(a);
  copy.phase_colour = a.phase_colour;
  copy.scale_bar_x = a.scale_bar_x;
  copy.scale_bar_y = a.scale_bar_y;
  copy.bar_boxes[0] = a.bar_boxes[0];
  copy.bar_boxes[1] = a.bar_boxes[1];
  copy.colour_scale_on = a.colour_scale_on;
  std::copy(std::begin(a.scale_geometry), std::end(a.scale_geometry), copy.scale_geometry);
  copy.window_low = a.window_low;
  copy.window_high = a.window_high;
  return copy;
}

TEST_F(Display, EachButtonSetsTheStateAndTheViewShowsWhatTheRendererDrawsOfIt) {
  put_complex();
  // Each button's change of display state, made here on a copy taken before the click.
  struct Case {
    int number;
    std::function<void(immagini&)> change;
  } cases[] = {
      {6, [](immagini& a) { a.contrast_mode = 1; }},
      {7, [](immagini& a) { a.log_display = 1; }},
      {10, [](immagini& a) { a.component = 1; }},
      {11, [](immagini& a) { a.component = 2; }},
      {12, [](immagini& a) { a.component = 3; }},
      {26, [](immagini& a) { a.component = 4; }},
      {30, [](immagini& a) { a.component = 2, a.phase_colour = 1; }},
      {9, [](immagini& a) { a.component = 0, a.phase_colour = 0; }},
      {14, [](immagini& a) { a.colour_map_on = 1; }},
      {15, [](immagini& a) { a.centred = 1; }},
      {16, [](immagini& a) { a.toggle_scale_bar(0), a.show_roi(1); }},
      {17, [](immagini& a) { a.show_roi(0); }},
      {21, [this](immagini& a) {
         const option_block& o = form->options();
         set_colour_scale_option(o.colorscal, 3), set_colour_scale_option(o.ndig, 0);
         set_colour_scale_option(o.expnot, 1), set_colour_scale_option(o.percnot, 2);
         set_colour_scale_option(o.csize, 4), a.toggle_colour_scale();
       }},
  };
  ui::Image* probe = ui::make<ui::Image>(form, form, "probe", 0, 0, form->immago1->Width(), form->immago1->Height());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(button(c.number)->Enabled());
    const gfx::Bitmap before = *form->immago1->Picture();
    immagini copy = same_state_copy(form->archive.get_arg(1));
    c.change(copy);
    ::testing::internal::CaptureStdout();
    button(c.number)->user_click();
    copy.render(probe, form->archive.view_w, form->archive.view_h);
    ::testing::internal::GetCapturedStdout();
    const immagini& a1 = form->archive.get_arg(1);
    EXPECT_EQ(a1.contrast_mode, copy.contrast_mode);
    EXPECT_EQ(a1.log_display, copy.log_display);
    EXPECT_EQ(a1.component, copy.component);
    EXPECT_EQ(a1.phase_colour, copy.phase_colour);
    EXPECT_EQ(a1.colour_map_on, copy.colour_map_on);
    EXPECT_EQ(a1.centred, copy.centred);
    EXPECT_EQ(a1.scale_bar_x, copy.scale_bar_x);
    EXPECT_EQ(a1.overlay_flags[4], copy.overlay_flags[4]);
    EXPECT_EQ(a1.colour_scale_on, copy.colour_scale_on);
    // The picture of arg1 and the part of the view it covers, against the renderer run on the copy.
    EXPECT_TRUE(same_pixels(a1.bitmap, copy.bitmap));
    const int w = std::min(copy.bitmap->Width(), probe->Width()), h = std::min(copy.bitmap->Height(), probe->Height());
    EXPECT_TRUE(same_area(form->immago1->Picture(), probe->Picture(), w, h));
    EXPECT_FALSE(same_pixels(&before, form->immago1->Picture())) << "nothing changed";
  }
  // Colour-scale options come from the option record.
  EXPECT_EQ(get_colour_scale_option(3), form->options().colorscal);
  EXPECT_EQ(get_colour_scale_option(4), form->options().csize);
  // Stretch of the first view.
  const bool stretch = form->immago1->Stretch();
  button(5)->user_click();
  EXPECT_NE(form->immago1->Stretch(), stretch);
}

// The colour-scale button places the scale for the label count it draws (Options: 6 labels): n
// steps of width W and gap G fill n / (n + 1) of the region's width, leaving the last step's room
// for the power of ten. Placed for the start-up count 5, 6 steps filled the whole width and the
// "x 1e4" fell outside the picture.
TEST_F(Display, ColourScaleLeavesRoomForItsPowerOfTen) {
  immagini ramp(60, 121, 1);
  for (int i = 0; i < 60; i++)
    for (int j = 0; j < 121; j++) ramp.re[i][j] = static_cast<float>(1000 * i + j);
  ramp.renderable = 1;
  form->archive.add_image(ramp);
  const int labels = form->options().colorscal;
  ::testing::internal::CaptureStdout();
  button(21)->user_click();
  ::testing::internal::GetCapturedStdout();
  const immagini& a = form->archive.get_arg(1);
  ASSERT_EQ(a.colour_scale_on, 1);
  const double width = (a.roi().right - a.roi().left) * a.zoom;
  const int step = a.scale_geometry[2] + a.scale_geometry[5];
  // Each step is the region's width over labels + 1, cut to whole pixels in its two parts.
  EXPECT_GT(step, width / (labels + 1) - 2);
  EXPECT_LE(step * (labels + 1), width);
}

TEST_F(Display, ImaginaryPartOfARealImageLeavesTheComponentPanelBlank) {
  immagini real(8, 8, 1);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) real.re[i][j] = static_cast<float>(i + j);
  real.renderable = 1;
  form->archive.add_image(real);
  ::testing::internal::CaptureStdout();
  button(10)->user_click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(form->archive.get_arg(1).component, 1);
  EXPECT_EQ(form->StatusBar1->PanelText(4), " ");
}

// A NaN pixel in AUTO contrast and an infinite one in FULL: the window, the header slots 1 to 4
// and the grey levels come from the finite pixels (mean +- 3 sigma and the range, summed here).
TEST_F(Display, NonFinitePixelsLeaveTheContrastWindowToTheFiniteOnes) {
  const int rows = 24, columns = 40;
  auto value = [](int i, int j) { return 0.5 * i + 0.25 * j + (i * j % 7); };
  struct Case {
    const char* what;
    float bad;
    int clicks;  // of the contrast button: 1 for AUTO, 0 for FULL
  } cases[] = {{"NaN in AUTO", std::nanf(""), 1}, {"+inf in FULL", INFINITY, 0}, {"-inf in AUTO", -INFINITY, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    immagini image(rows, columns, 1);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(value(i, j));
    image.re[0][0] = c.bad;  // the pixel the scan starts from
    image.re[9][13] = c.bad;
    image.renderable = 1;
    form->archive.add_image(image);
    ::testing::internal::CaptureStdout();
    for (int k = 0; k < c.clicks; k++) button(6)->user_click();
    form->archive.draw_arg1();
    ::testing::internal::GetCapturedStdout();
    const immagini& a = form->archive.get_arg(1);
    ASSERT_EQ(a.contrast_mode, c.clicks);
    // AUTO takes the rows top .. bottom - 1 and columns left .. right - 1 of the region; FULL
    // every pixel.
    auto counted = [&](int i, int j) {
      if ((i == 0 && j == 0) || (i == 9 && j == 13)) return false;
      return c.clicks == 0 ||
             (i >= a.roi().top && i < a.roi().bottom && j >= a.roi().left && j < a.roi().right);
    };
    double sum = 0, sum2 = 0, lo = 1e300, hi = -1e300;
    int n = 0;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        if (!counted(i, j)) continue;
        const double v = static_cast<float>(value(i, j));
        sum += v, n++, lo = std::min(lo, v), hi = std::max(hi, v);
      }
    const double m = sum / n;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++)
        if (counted(i, j)) sum2 += (value(i, j) - m) * (value(i, j) - m);
    const double sigma = std::sqrt(sum2 / n);
    const double want_low = c.clicks == 1 ? m - 3 * sigma : lo, want_high = c.clicks == 1 ? m + 3 * sigma : hi;
    EXPECT_NEAR(a.window_low, want_low, 1e-4);
    EXPECT_NEAR(a.window_high, want_high, 1e-4);
    EXPECT_EQ(a.params[1], a.window_high);
    EXPECT_EQ(a.params[2], a.window_high);
    EXPECT_EQ(a.params[3], a.window_low);
    EXPECT_EQ(a.params[4], a.window_low);
    // The picture: a finite pixel at its level, not black.
    gfx::Bitmap* picture = a.bitmap;
    ASSERT_NE(picture, nullptr);
    const int level = static_cast<int>((value(20, 30) - want_low) / (want_high - want_low) * 255);
    ASSERT_GT(level, 10);
    EXPECT_NEAR(picture->Pixels(30, 20) & 0xFF, level, 1);
  }
}

TEST_F(Display, RightButtonOnContrastOffersTheWindowAndOkMakesItManual) {
  put_complex();
  ::testing::internal::CaptureStdout();
  button(6)->user_click();  // automatic: the render sets the window
  const float low = form->archive.get_arg(1).window_low, high = form->archive.get_arg(1).window_high;
  mt::respond_modal<Tquest_form>("", [&](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "min");
    EXPECT_EQ(q.question2->Caption(), "max");
    // Offered with every digit the window holds.
    EXPECT_EQ(std::strtof(q.answer1->Text().c_str(), nullptr), low);
    EXPECT_EQ(std::strtof(q.answer2->Text().c_str(), nullptr), high);
    q.answer1->SetText("-1.5");
    q.answer2->SetText("2.25");
  });
  button(6)->user_mouse_down(ui::mbRight, {}, 3, 3);
  const immagini& a = form->archive.get_arg(1);
  EXPECT_EQ(a.contrast_mode, 2);
  EXPECT_FLOAT_EQ(a.window_low, -1.5f);
  EXPECT_FLOAT_EQ(a.window_high, 2.25f);
  EXPECT_EQ(form->StatusBar1->PanelText(2), "MAN");
  // Cancel, and text that is not a number, keep the window.
  mt::respond_modal("", nullptr, ui::mrCancel);
  button(6)->user_mouse_down(ui::mbRight, {}, 3, 3);
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) { q.answer1->SetText("low"); });
  mt::respond_message(ui::mrOk, "min: \"low\" is not a number");
  button(6)->user_mouse_down(ui::mbRight, {}, 3, 3);
  // A minimum above (or at) the maximum is refused.
  for (const char* max_text : {"10", "20"}) {
    mt::respond_modal<Tquest_form>("", [max_text](Tquest_form& q) {
      q.answer1->SetText("20");
      q.answer2->SetText(max_text);
    });
    mt::respond_message(ui::mrOk, "min must be below max: the display window is unchanged");
    button(6)->user_mouse_down(ui::mbRight, {}, 3, 3);
    EXPECT_FLOAT_EQ(form->archive.get_arg(1).window_high, 2.25f);
  }
  // The left button opens nothing.
  button(6)->user_mouse_down(ui::mbLeft, {}, 3, 3);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(form->archive.get_arg(1).window_low, -1.5f);
}

// The log button on an image in manual contrast puts the window into the units shown: 478 .. 510
// becomes ln(478.001) .. ln(510.001) (closed form), so the picture spans its grey levels; switched
// off, the window comes back to 478 .. 510.
TEST_F(Display, LogButtonTakesAManualWindowIntoLogUnits) {
  immagini image(16, 20, 1);
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 20; j++) image.re[i][j] = 478.0f + 32.0f * (i * 20 + j) / 319.0f;
  image.renderable = 1;
  form->archive.add_image(image);
  form->archive.get_arg(1).set_contrast_window(478.0f, 510.0f);
  ASSERT_EQ(form->archive.get_arg(1).contrast_mode, 2);
  ::testing::internal::CaptureStdout();
  button(7)->user_click();
  const immagini& a = form->archive.get_arg(1);
  ASSERT_EQ(a.log_display, 1);
  EXPECT_NEAR(a.window_low, std::log(478.001), 1e-5);
  EXPECT_NEAR(a.window_high, std::log(510.001), 1e-5);
  // The brightest pixel (15, 19) is drawn white, not black.
  EXPECT_GE(a.bitmap->Pixels(19, 15) & 0xFF, 250);
  button(7)->user_click();
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(a.window_low, 478.0, 1e-3);
  EXPECT_NEAR(a.window_high, 510.0, 1e-3);
}

// ---------------------------------------------------------------- colour scale

TEST_F(Display, RightButtonOnFalseColourOpensOneColourScaleWindow) {
  button(14)->user_mouse_down(ui::mbRight, {}, 2, 2);
  Tcolosc* w = colosc;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(form->closed_colour_scale, 0);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->Caption(), "colosc");
  ASSERT_NE(w->strip.bitmap, nullptr);
  EXPECT_EQ(w->strip.bitmap->Width(), 255);
  EXPECT_EQ(w->strip.bitmap->Height(), 20);
  button(14)->user_mouse_down(ui::mbRight, {}, 2, 2);
  EXPECT_EQ(colosc, w);
  w->Close();
  EXPECT_EQ(form->closed_colour_scale, 1);
  form->edit_options().colour_palette = 8;
  button(14)->user_mouse_down(ui::mbRight, {}, 2, 2);
  EXPECT_NE(colosc, w);
  EXPECT_EQ(form->options().colour_palette, 8) << "the choice outlives the window";
}

TEST_F(Display, PaletteButtonsPaintColumnIWithTheEntryOfItsLevel) {
  form->show_colour_scale(256, 64);
  Tcolosc* w = colosc;
  struct Case {
    ui::Button* b;
    int palette;
  } cases[] = {{w->Button1, 0}, {w->Button2, 1}, {w->BitBtn1, 2}, {w->Button6, 3}, {w->Button9, 4},
               {w->Button10, 5}, {w->Button11, 6}, {w->Button12, 7}, {w->Button13, 8}, {w->Button14, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette);
    ::testing::internal::CaptureStdout();
    c.b->user_click();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(form->options().colour_palette, c.palette);
    gfx::Bitmap* shown = w->strip.bitmap;
    ASSERT_NE(shown, nullptr);
    for (int i : {0, 1, 100, 127, 200, 253, 254}) {
      const int level = i * 255 / 254;
      EXPECT_EQ(shown->Pixels(i, 10), colour_of_level(level)) << "column " << i;
    }
  }
  // "<" stores the order only; "RGB" then renders palette 0 in the order of every variant but 1.
  w->Button5->user_click();
  EXPECT_EQ(form->options().palette_variant, 1);
  ::testing::internal::CaptureStdout();
  w->Button1->user_click();
  const gfx::Bitmap order1 = *w->strip.bitmap;
  w->Button4->user_click();
  EXPECT_EQ(form->options().palette_variant, -1);
  EXPECT_TRUE(same_pixels(&order1, w->strip.bitmap)) << "< redraws nothing";
  w->Button1->user_click();
  ::testing::internal::GetCapturedStdout();
  build_colour_map(7, 0);
  for (int i : {3, 90, 250}) EXPECT_EQ(w->strip.bitmap->Pixels(i, 5), colour_of_level(i * 255 / 254));
  EXPECT_FALSE(same_pixels(&order1, w->strip.bitmap));
}

TEST_F(Display, WhiteOnPaintsLevelZeroWhiteAtTheNextPlotAndPhaseButtonsSetTheScheme) {
  form->show_colour_scale(256, 256);
  Tcolosc* w = colosc;
  ::testing::internal::CaptureStdout();
  w->Button1->user_click();
  const gfx::Bitmap before = *w->strip.bitmap;
  w->setmaskcol->user_click();
  EXPECT_EQ(form->options().setmaskcol, 1);
  EXPECT_EQ(get_mask_white(), 1);
  EXPECT_TRUE(same_pixels(&before, w->strip.bitmap)) << "no picture changes until the next plot";
  w->Button3->user_click();
  EXPECT_EQ(w->strip.bitmap->Pixels(0, 3), static_cast<TColor>(0xFFFFFF));
  EXPECT_EQ(w->strip.bitmap->Pixels(5, 3), colour_of_level(5 * 255 / 254));
  w->setmaskcol->user_click();
  EXPECT_EQ(get_mask_white(), 0);
  ::testing::internal::GetCapturedStdout();
  struct Case {
    ui::Button* b;
    int scheme;
  } schemes[] = {{w->Button15, 1}, {w->Button17, 2}, {w->Button18, 3}, {w->Button19, 4}, {w->Button16, 0}};
  for (const Case& c : schemes) {
    c.b->user_click();
    EXPECT_EQ(get_phase_colour_scheme(), c.scheme);
  }
}

// A colour-scale window opened while white is on shows "White on" ticked, so that one click turns
// it off (the box once opened unticked, and its first click stored white again).
TEST_F(Display, ReopenedColourScaleShowsWhiteOn) {
  button(14)->user_mouse_down(ui::mbRight, {}, 2, 2);
  ASSERT_NE(colosc, nullptr);
  EXPECT_FALSE(colosc->setmaskcol->Checked());
  colosc->setmaskcol->user_click();
  ASSERT_EQ(get_mask_white(), 1);
  colosc->Close();
  button(14)->user_mouse_down(ui::mbRight, {}, 2, 2);
  EXPECT_TRUE(colosc->setmaskcol->Checked());
  EXPECT_EQ(get_mask_white(), 1) << "opening stores nothing";
  colosc->setmaskcol->user_click();
  EXPECT_EQ(get_mask_white(), 0);
  EXPECT_EQ(form->options().setmaskcol, 0);
  colosc->Close();
}

TEST_F(Display, CopyButtonsPutTheStripOnTheClipboard) {
  form->show_colour_scale(256, 256);
  for (ui::Button* b : {colosc->Button7, colosc->Button8}) {
    ui::clipboard().Clear();
    b->user_click();
    gfx::Bitmap copied;
    ASSERT_TRUE(ui::clipboard().GetBitmap(copied));
    EXPECT_EQ(copied.Width(), 255);
    EXPECT_EQ(copied.Height(), 20);
    EXPECT_TRUE(same_pixels(&copied, colosc->strip.bitmap));
  }
}

// ---------------------------------------------------------------- HELP and About

std::vector<std::string> launched;
bool record_launch(const std::string& url) {
  launched.push_back(url);
  return true;
}

// Opens the about box through the Extra menu; returns the latest-version text it showed, and the
// time the box took to build.
std::string open_about(TForm1* form, std::string* console, double* seconds = nullptr) {
  std::string latest;
  mt::respond_modal("aboutmask", [&](ui::Form& f) {
    auto& box = static_cast<Taboutmask&>(f);
    latest = box.L->Caption();
    EXPECT_EQ(box.types->Caption(), "type: compatibility");
    EXPECT_EQ(box.Last->Caption(), "Latest available:");
    EXPECT_EQ(box.Label2->Caption(), marvitel_version_text);
  });
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStdout();
  form->MainMenu1->find_item("About1")->Click();
  *console = ::testing::internal::GetCapturedStdout();
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return latest;
}

// A TCP port on 127.0.0.1: listening (and never answering) when listen is true, else closed again.
int loopback_port(bool listen_on, int* fd_out) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (listen_on) {
    ::listen(fd, 4);
    *fd_out = fd;
  } else {
    ::close(fd);
  }
  return ntohs(address.sin_port);
}

// python3 -m http.server serving the current folder on 127.0.0.1; stopped by the destructor.
struct http_server {
  pid_t pid = -1;
  int port = -1;
  http_server() {
    int fd = -1;
    port = loopback_port(true, &fd);
    ::close(fd);
    const std::string p = std::to_string(port);
    const char* argv[] = {"/usr/bin/python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Wait until it accepts connections.
    for (int k = 0; k < 100 && pid > 0; k++) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
  }
  ~http_server() { stop(); }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + file; }
};

TEST_F(Display, HelpAndInfoOpenTheProjectPageAsOneArgument) {
  launched.clear();
  set_page_launcher(record_launch);
  setenv("MARVITEL_PROJECT_URL", "https://example.org/marvitel?a=1&b=2 $(x)", 1);
  form->MainMenu1->find_item("HELP1")->Click();
  unsetenv("MARVITEL_VERSION_URL");
  mt::respond_modal("aboutmask", [](ui::Form& f) {
    auto& box = static_cast<Taboutmask&>(f);
    EXPECT_EQ(box.Button2->Caption(), "info: https://example.org/marvitel?a=1&b=2 $(x)");
    box.Button2->user_click();
  });
  ::testing::internal::CaptureStdout();
  form->About1Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/marvitel?a=1&b=2 $(x)",
                                                "https://example.org/marvitel?a=1&b=2 $(x)"}));
  // No address: a console line, nothing launched.
  unsetenv("MARVITEL_PROJECT_URL");
  ::testing::internal::CaptureStdout();
  form->HELP1Click(nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("no web address"), std::string::npos);
  EXPECT_EQ(launched.size(), 2u);
  set_page_launcher(nullptr);
}

TEST_F(Display, AboutWithoutAVersionAddressAsksNothingAndShowsDashes) {
  unsetenv("MARVITEL_VERSION_URL");
  std::string console;
  EXPECT_EQ(open_about(form, &console), "---");
  EXPECT_NE(console.find("beccato\n"), std::string::npos);
  EXPECT_NE(console.find("tryDebug version"), std::string::npos);
  EXPECT_EQ(console.find("Disconnected"), std::string::npos) << "no request was made";
  EXPECT_EQ(aboutmask, nullptr) << "the box is released when closed";
}

TEST_F(Display, AboutShowsTheFirstLineOfTheVersionAnswer) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  std::ofstream("version.txt") << "2.7.1 (stable)\nnotes on a second line\n";
  {
    std::ofstream binary("long.bin", std::ios::binary);
    for (int k = 0; k < 200000; k++) binary.put(static_cast<char>((k * 7919) & 0xFF));
  }
  std::ofstream("longline.txt") << std::string(100000, 'v') << "\n";
  http_server server;
  ASSERT_GT(server.pid, 0) << "the test server did not start";
  std::string console;
  setenv("MARVITEL_VERSION_URL", server.url("version.txt").c_str(), 1);
  EXPECT_EQ(open_about(form, &console), "2.7.1 (stable)");
  EXPECT_NE(console.find("Disconnected\n"), std::string::npos);
  EXPECT_EQ(console.find("beccato"), std::string::npos);
  for (const char* file : {"long.bin", "longline.txt"}) {
    SCOPED_TRACE(file);
    setenv("MARVITEL_VERSION_URL", server.url(file).c_str(), 1);
    const std::string shown = open_about(form, &console);
    EXPECT_LE(shown.size(), 40u);
    for (char c : shown) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(static_cast<unsigned char>(c));
  }
  // A missing page (404) is a failed request.
  setenv("MARVITEL_VERSION_URL", server.url("none.txt").c_str(), 1);
  EXPECT_EQ(open_about(form, &console), "---");
  EXPECT_NE(console.find("beccato\n"), std::string::npos);
  unsetenv("MARVITEL_VERSION_URL");
}

TEST_F(Display, AboutOpensWithDashesWhenTheServerRefusesOrNeverAnswers) {
  const int refused = loopback_port(false, nullptr);
  int silent_fd = -1;
  const int silent = loopback_port(true, &silent_fd);
  for (int port : {refused, silent}) {
    SCOPED_TRACE(port);
    setenv("MARVITEL_VERSION_URL", ("http://127.0.0.1:" + std::to_string(port) + "/v").c_str(), 1);
    std::string console;
    double seconds = 0;
    EXPECT_EQ(open_about(form, &console, &seconds), "---");
    EXPECT_LT(seconds, 4.0);
    EXPECT_NE(console.find("beccato\n"), std::string::npos);
  }
  ::close(silent_fd);
  unsetenv("MARVITEL_VERSION_URL");
}

TEST(VersionLine, KeepsOnePrintableBoundedLine) {
  struct Case {
    std::string body, line;
  } cases[] = {{"1.2.3\n4.5.6", "1.2.3"}, {"\r\n\n  9.9 \r\nx", "  9.9"}, {"a\x01\x7f\xff" "b", "ab"},
               {std::string(100, 'z'), std::string(40, 'z')}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(version_line(c.body, 40), c.line);
}

}  // namespace
