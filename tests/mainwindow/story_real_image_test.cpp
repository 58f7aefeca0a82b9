// SPDX-License-Identifier: GPL-3.0-or-later
// A real HAADF image taken through the window as a microscopist does: opened from its DM3 file,
// read in angstroms under the pointer, a line profile of known length, a diffractogram and a
// transform read in 1/A from the zero frequency, a low pass, back to real space, saved as TIFF
// through the save dialog's filter and opened again. Expected values come from the file's known
// calibration (0.17751578 A per pixel) and from an independent numpy transform of its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/form_fixture.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"
#include "tests/support/paths.h"
#include "tests/support/format_text.h"

using marvitel::testing::respond_message;
using marvitel::testing::respond_modal;
using marvitel::testing::respond_open_file;
using marvitel::testing::respond_save_file;
using marvitel::testing::unused_answers;

namespace {

constexpr double pixel_A = 0.17751578;  // the file's calibration
constexpr int N = 512;

using testtext::format;

// The number after "val=" in a read-out.
double value_in(const std::string& readout) {
  const size_t p = readout.find("val=");
  return p == std::string::npos ? NAN : std::atof(readout.c_str() + p + 4);
}

class StoryRealImage : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    immagini().set_zoom(1);
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    form = Form1;
    form->archive.set_first_visible(0, 0);
    form->archive.set_first_visible(0, 1);
  }
  void TearDown() override {
    const std::string console = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::printf("%s\n", console.substr(console.size() > 3000 ? console.size() - 3000 : 0).c_str());
    EXPECT_EQ(unused_answers(), "");
    marvitel::testing::clear_answers();
    form->Free();
    Form1 = nullptr;
  }

  ui::MenuItem* item(const std::vector<std::string>& path) {
    ui::MenuItem* m = testforms::menu_item_at(form->MainMenu1->Items(), path);
    EXPECT_NE(m, nullptr) << path.back();
    return m;
  }
  void run(const std::vector<std::string>& path) {
    if (ui::MenuItem* m = item(path)) m->Click();
  }
  std::string name_of(immagini& image) {
    char name[120];
    image.get_name(name);
    return name;
  }
  std::string read_first_view(int x, int y) {
    form->immago1->user_mouse_move({}, x, y);
    return form->StatusBar1->PanelText(1);
  }
  std::string read_second_view(int x, int y) {
    form->immago2->user_mouse_move({}, x, y);
    return form->StatusBar1->PanelText(1);
  }
  immagini& arg(int k) { return form->archive.get_arg(k); }

  TForm1* form = nullptr;
};

// Frequencies of the image's transform in 1/A: index / (N pixel).
double frequency(int index) { return index / (N * pixel_A); }

TEST_F(StoryRealImage, OpenReadProfileTransformFilterSaveReopen) {
  // Open: File > OpenExpImage.
  respond_open_file(testpaths::shared("realdata/dm3/multi_signal.dm3"));
  run({"File", "OpenExpImage"});
  ASSERT_EQ(arg(1).nx, N);
  ASSERT_EQ(arg(1).ny, N);
  ASSERT_STREQ(arg(1).unit_x, "A");
  const std::string image_name = name_of(arg(1));
  // The file's 16-bit data carry a bit shift of 7, which the reader corrects ("correct bitshift"
  // is on): every value is 128 times the stored one (row 0 starts 195, 25).
  const double shift = 128;
  ASSERT_EQ(arg(1).re[0][0], 195 * shift);
  ASSERT_EQ(arg(1).re[0][1], 25 * shift);

  // Read-out in angstroms from the image's origin: column 100, row 200.
  form->edit_options().pix_unit = 1;
  EXPECT_EQ(read_first_view(100, 200),
            format("x=%4.3g A  y=%4.3g A  val=%g  ", 100 * pixel_A, 200 * pixel_A, arg(1).re[200][100]));

  // Line profile: Tools > Profiles > lineprofile, then a double click at each end of a 300-pixel
  // row segment; its points, both ends included, stand one pixel (0.1775 A) apart and average the
  // band across the line: 2w lines half a pixel off the rows, each midway between two rows.
  run({"Tools", "Profiles", "lineprofile"});
  form->immago1->user_mouse_move({}, 10, 100);
  form->immago1->user_dbl_click();
  form->immago1->user_mouse_move({}, 310, 100);
  form->immago1->user_dbl_click();
  const profili& line = form->line_profile;
  ASSERT_EQ(line.get_len(), 301);
  EXPECT_NEAR(line.get_x(300), 300 * pixel_A, 1e-5);  // the file holds the pixel size in single precision
  const int w = form->options().setwlp;
  ASSERT_GT(w, 0);
  double band = 0;
  for (int k = -w; k < w; k++) band += 0.5 * (arg(1).re[99 - k][10 + 150] + arg(1).re[100 - k][10 + 150]);
  EXPECT_NEAR(line.y_data()[150], band / (2 * w), 1e-6);

  // Diffractogram (Operations > Fourier > diffractogram) into the second list, shown in the second
  // view through its thumbnail's "set as arg2", stored in natural
  // order: the frequency of stored row 27, column 1 (the strongest beyond 20 pixels in numpy) and
  // of its mirror at row N - 27, column N - 1.
  run({"Operations", "Fourier", "diffractogram"});
  form->menuarc->Popup(form->farc[0], 5, 5);
  ASSERT_TRUE(form->menuarc->find_item("setasarg21")->user_click());
  ASSERT_EQ(arg(2).type, 2);
  ASSERT_STREQ(arg(2).unit_x, "1/A");
  struct spot {
    int x, y;
    double fx, fy;
  };
  for (const spot& s : {spot{1, 27, frequency(1), frequency(27)}, spot{N - 1, N - 27, frequency(-1), frequency(-27)},
                        spot{0, 0, 0.0, 0.0}}) {
    SCOPED_TRACE(s.y);
    const std::string text = read_second_view(s.x, s.y);
    EXPECT_EQ(text.substr(0, text.find("val=")), format("x=%4.3g 1/A  y=%4.3g 1/A  ", s.fx, s.fy));
  }

  // The transform of the image itself (Operations > Fourier > DFT), set as arg1 from its thumbnail:
  // shown centred, the zero frequency in the middle reads 0 and the spot 27 rows below it reads
  // +0.297 1/A; the log modulus there is numpy's |F| = 3913424.36 (and N^2 times the mean at 0).
  form->arc[0]->user_dbl_click();
  ASSERT_EQ(name_of(arg(1)), image_name);
  run({"Operations", "Fourier", "DFT"});
  form->farc[1]->user_dbl_click();
  ASSERT_EQ(arg(1).centred, 1);
  struct centred_case {
    int x, y;
    double fx, fy, modulus;
  };
  const double mean = 3622.0179 * shift;  // the file's mean value
  for (const centred_case& c : {centred_case{N / 2, N / 2, 0, 0, mean * N * N},
                                centred_case{N / 2 + 1, N / 2 + 27, frequency(1), frequency(27), 3913424.36 * shift},
                                centred_case{N / 2 - 1, N / 2 - 27, frequency(-1), frequency(-27), 3913424.36 * shift}}) {
    SCOPED_TRACE(c.y);
    const std::string text = read_first_view(c.x, c.y);
    EXPECT_EQ(text.substr(0, text.find("val=")), format("x=%4.3g 1/A  y=%4.3g 1/A  ", c.fx, c.fy));
    EXPECT_NEAR(value_in(text), std::log(c.modulus), 1e-4);
  }
  // In r-teta and 1/r the spot reads its radius and its spacing: 1/0.2972 = 3.36 A.
  const double r = std::hypot(frequency(1), frequency(27));
  form->edit_options().pix_unit = 4;
  const std::string spacing = read_first_view(N / 2 + 1, N / 2 + 27);
  EXPECT_EQ(spacing.substr(0, spacing.find(" teta")), format("1/r=%4.3g A", 1 / r));
  form->edit_options().pix_unit = 1;

  // Low pass (Operations > Fourier > Freq. filter (FT) > low pass) at 0.35 1/A keeps the spot at
  // 0.297 and clears the stored pixel 37 rows out (0.407 1/A).
  respond_modal<Tquest_form>("quest_form", [](Tquest_form& q) { q.answer1->user_set_text("0.35"); });
  run({"Operations", "Fourier", "Freq. filter (FT)", "low pass"});
  immagini& filtered = arg(1);
  ASSERT_EQ(filtered.type, 2);
  EXPECT_NE(filtered.re[27][1], 0.0f);
  EXPECT_EQ(filtered.re[37][0], 0.0f);
  EXPECT_EQ(filtered.im[37][0], 0.0f);
  EXPECT_EQ(filtered.re[N - 37][0], 0.0f);

  // Back to real space (IDFT) and its real part: the zero frequency was kept, so the mean is the
  // file's; the calibration is in angstroms again.
  run({"Operations", "Fourier", "IDFT"});
  run({"Operations", "Complex", "op Re(x1)"});
  immagini& back = arg(1);
  ASSERT_EQ(back.type, 1);
  EXPECT_STREQ(back.unit_x, "A");
  EXPECT_NEAR(back.size_x / N, pixel_A, 1e-6);
  double sum = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) sum += back.re[i][j];
  EXPECT_NEAR(sum / (N * N), mean, 5);
  const float kept[3] = {back.re[0][0], back.re[200][100], back.re[511][300]};
  const double top = back.window_high;  // the display window the TIFF writer rescales to
  ASSERT_GT(top, 0);

  // Save Image with the TIFF filter shown and a bare name: "filtered.tif", and nothing else in
  // the folder it went to.
  std::filesystem::create_directory("out");
  respond_save_file("out/filtered", 1);
  // The filter's ringing dips below 0: "rescale max" writes those values as 0 and says so.
  respond_message(ui::mrOk, "values below 0 were written as 0");
  run({"File", "Save Image"});
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator("out")) written.push_back(e.path().filename().string());
  ASSERT_EQ(written, std::vector<std::string>{"filtered.tif"});
  // The bitmap filter renders the picture again; renderings leave no grey picture file behind.
  respond_save_file("out/filtered", 2);
  run({"File", "Save Image"});
  EXPECT_TRUE(std::filesystem::exists("out/filtered.bmp"));
  EXPECT_FALSE(std::filesystem::exists("streamo.bmp"));

  // Reopen (File > OpenExpImage): 16-bit integers of the values rescaled to the top of the display
  // window ("rescale max": v 65536 / window_high, clipped at 65535).
  auto stored = [top](float v) { return std::min(65535.0, std::trunc(v * 65536.0 / top)); };
  respond_open_file("out/filtered.tif");
  run({"File", "OpenExpImage"});
  immagini& again = arg(1);
  ASSERT_EQ(again.nx, N);
  ASSERT_EQ(again.ny, N);
  EXPECT_NEAR(again.re[0][0], stored(kept[0]), 1);
  EXPECT_NEAR(again.re[200][100], stored(kept[1]), 1);
  EXPECT_NEAR(again.re[511][300], stored(kept[2]), 1);
}

}  // namespace
