// SPDX-License-Identifier: GPL-3.0-or-later
// File menu, images: opening T32, camera, bitmap and raw files, saving arg1 by extension, and the
// image named on the command line, all run headless through the menu handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/chart/series.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"
#include "../support/paths.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

// Sets the command-line image fields before constructing the form, because the constructor reads
// them and opens the named file when argc is 2. Stdout is captured only around construction, so
// any console line about the argument ends up in console when a pointer is given. The new form is
// also stored in the global Form1.
TForm1* start(int argc = 1, const std::string& argument = "", std::string* console = nullptr) {
  cmdline_image().argc = argc;
  cmdline_image().first_argument = argument;
  testing::internal::CaptureStdout();
  Form1 = new TForm1(&::Application);
  const std::string out = testing::internal::GetCapturedStdout();
  if (console) *console = out;
  return Form1;
}

// get_name writes the image's name into a 120-character buffer, which is returned as a string so
// tests can compare names directly.
std::string name_of(const immagini& image) {
  char buffer[120];
  image.get_name(buffer);
  return buffer;
}

// A rows x columns real image with values base + 10 row + column, saved as T32 under `path`.
immagini make_image(int rows, int columns, float base, const std::string& name) {
  // Row-major ramp: for example, base 5 gives re[2][3] = 5 + 20 + 3 = 28, and base 200 gives 223.
  // Later tests rely on these values.
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) image.re[i][j] = base + 10.0f * i + j;
  image.set_name(name.c_str());
  return image;
}

// The image is named after its path, so name_of on the archived image returns the file name, as
// the OpenT32 test checks with "c.dat".
void write_t32(const std::string& path, float base) { make_image(3, 4, base, path).write_t32(path.c_str()); }

// Every real-data file is found under the shared test folder, and have_realdata decides whether
// the tests that need those files run or skip.
std::string realdata(const std::string& name) { return testpaths::shared("realdata/" + name); }
bool have_realdata() { return fs::is_directory(testpaths::shared("realdata/dm3")); }

class FileMenu : public ::testing::Test {
 protected:
  void SetUp() override { form = start(); }
  void TearDown() override {
    // Any scripted answer that no dialog consumed makes the test fail. The answers are then
    // cleared so the next test starts with none.
    EXPECT_EQ(mt::unused_answers(), "");
    mt::clear_answers();
    form->Free();
  }
  TForm1* form = nullptr;
};

// Looks up the File rows by component name, not by caption.
TEST_F(FileMenu, ImageRowsAreInTheMenuBar) {
  for (const char* name : {"Opensimimage1", "OpenExpImage1", "SaveImage1", "saveImage2", "Exit1"})
    EXPECT_NE(form->MainMenu1->find_item(name), nullptr) << name;
}

TEST_F(FileMenu, OpenT32AppendsEveryFileInOrder) {
  // Bases 0, 100 and 200 tell the three files apart once they are archived.
  for (const char* n : {"a.tif", "b.TIF", "c.dat"}) write_t32(n, n[0] == 'a' ? 0.f : n[0] == 'b' ? 100.f : 200.f);
  const int before = form->archive.count();
  // Every file is read as T32 whatever its own extension: the first name decides.
  mt::respond_open_files({"a.tif", "b.TIF", "c.dat"});
  form->Opensimimage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before + 3);
  // get_arg(1) is the image appended last. Here that is c.dat, the third of the three names.
  const immagini& arg1 = form->archive.get_arg(1);
  EXPECT_EQ(name_of(arg1), "c.dat");
  EXPECT_EQ(arg1.nx, 3);
  EXPECT_EQ(arg1.ny, 4);
  // 200 + 10*2 + 3 = 223, the corner sample of c.dat.
  EXPECT_FLOAT_EQ(arg1.re[2][3], 223.f);
  EXPECT_EQ(form->aprisim->DefaultExt(), ".tif");
  // The histogram shows the last image read (values 200 .. 223).
  ASSERT_EQ(form->Series1->Count(), form->options().his_bin);
  // The smallest histogram abscissa equals the smallest value of c.dat (200). This shows the
  // histogram was redrawn for the last file, not the first.
  EXPECT_DOUBLE_EQ(form->Series1->XValues.MinValue(), 200.0);
}

TEST_F(FileMenu, OpenT32OfALargeImageKeepsEverySampleAndDrawsOnlyTheViewsPart) {
  // 2100 x 4100 samples (34 MiB): read in the reader's large-image way, archived without a copy, and
  // drawn into the thumbnail and the first view only as far as they show it.
  constexpr int rows = 2100, columns = 4100;
  // 2100 x 4100 floats come to about 34 MB, which is large enough to take the reader's large-image
  // path.
  make_image(rows, columns, 0.5f, "big.tif").write_t32("big.tif");
  const int before = form->archive.count();
  mt::respond_open_files({"big.tif"});
  form->Opensimimage1Click(nullptr);
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, rows);
  ASSERT_EQ(arg1.ny, columns);
  // Counts mismatches instead of asserting each of the 8.6 million samples, so a failure reports
  // one number rather than millions of lines.
  int wrong = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) wrong += arg1.re[i][j] != 0.5f + 10.0f * i + j;
  EXPECT_EQ(wrong, 0);
  ASSERT_NE(arg1.bitmap, nullptr);
  EXPECT_TRUE(arg1.bitmap_window.active);
  // The drawn bitmap may be no larger in area than the view's picture. It covers only what the
  // view shows, not the whole image.
  EXPECT_LE(static_cast<long>(arg1.bitmap->Width()) * arg1.bitmap->Height(),
            static_cast<long>(form->immago1->Picture()->Width()) * form->immago1->Picture()->Height());
  // The whole picture, made on demand, holds what the view shows at its top-left.
  const gfx::Bitmap shown = *form->immago1->Picture();
  ASSERT_NE(arg1.full_bitmap(), nullptr);
  // The full picture's width is padded: 4100 / 4 = 1025, plus 1 gives 1026, times 4 gives 4104
  // pixels.
  EXPECT_EQ(arg1.bitmap->Width(), 4 * (columns / 4 + 1));
  int differ = 0;
  // Only the top-left 100 x 100 pixels are compared, or less if the view is smaller.
  for (int y = 0; y < std::min(shown.Height(), 100); ++y)
    for (int x = 0; x < std::min(shown.Width(), 100); ++x) differ += shown.GetPixel(x, y) != arg1.bitmap->GetPixel(x, y);
  EXPECT_EQ(differ, 0);
}

TEST_F(FileMenu, OpenT32StopsAtTheFirstUnreadableFileKeepingEarlierOnes) {
  write_t32("a.tif", 0);
  write_t32("c.tif", 200);
  std::ofstream("bad.tif") << "not an image";
  const int before = form->archive.count();
  // bad.tif sits between two good files, so the test can check that reading stops there. a.tif is
  // kept, c.tif is never read, and exactly one message answer is consumed.
  mt::respond_open_files({"a.tif", "bad.tif", "c.tif"});
  mt::respond_message(ui::mrOk);
  form->Opensimimage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before + 1);
  EXPECT_EQ(name_of(form->archive.get_arg(1)), "a.tif");
}

TEST_F(FileMenu, OpenT32RefusesOtherEndingsAndCancelChangesNothing) {
  const int before = form->archive.count();
  // Each refused ending consumes one error message and appends nothing. The check on unused
  // answers runs inside the loop, so a missing message is caught for the case that caused it.
  for (const char* bad : {"a.blo", "a.tiq"}) {
    SCOPED_TRACE(bad);
    write_t32(bad, 0);
    mt::respond_open_file(bad);
    mt::respond_message(ui::mrOk, "ERROR: wrong extension");
    form->Opensimimage1Click(nullptr);
    EXPECT_EQ(mt::unused_answers(), "");
  }
  // A cancelled file dialog must leave the archive and arg1 as they were.
  mt::respond_cancel_file();
  form->Opensimimage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_FALSE(form->archive.has_arg(1));
  // The ending is read in any case of letters: "a.Tif" and "a.tIF" are T32 files.
  for (const char* name : {"a.Tif", "a.tIF"}) {
    SCOPED_TRACE(name);
    write_t32(name, 0);
    mt::respond_open_file(name);
    form->Opensimimage1Click(nullptr);
  }
  // Only the two mixed-case files were added, so the refused and cancelled attempts added nothing.
  EXPECT_EQ(form->archive.count(), before + 2);
}

TEST_F(FileMenu, OpenExpImageReadsDmFilesAndGreysTheZoomSelector) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent";
  const int before = form->archive.count();
  // Both DM4 files are appended in order, so arg1 is 2D_test-10.
  mt::respond_open_files({realdata("dm4/2D_test-2.dm4"), realdata("dm4/2D_test-10.dm4")});
  form->OpenExpImage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before + 2);
  // 0x808080 is the grey the zoom selector is given after the DM images are read.
  EXPECT_EQ(form->selzoom->Color(), 0x808080);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, 2);
  EXPECT_FLOAT_EQ(arg1.re[1][1], 4.f);
  // dm_file is null again once the files are read, so no reader stays open between commands.
  EXPECT_EQ(form->dm_file, nullptr);
  EXPECT_EQ(form->Openexp1->DefaultExt(), ".dm3");

  mt::respond_open_file(realdata("dm3/2D_test-12.dm3"));
  form->OpenExpImage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before + 3);
  EXPECT_FLOAT_EQ(form->archive.get_arg(1).re[1][0], 3.f);
}

TEST_F(FileMenu, OpenExpImageReadsOneDimensionalDmDataNotItsThumbnail) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent";
  const int before = form->archive.count();
  // HyperSpy reads this file as [1, 2].
  mt::respond_open_file(realdata("dm3/1D_test-2.dm3"));
  form->OpenExpImage1Click(nullptr);
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& pair = form->archive.get_arg(1);
  ASSERT_EQ(pair.nx, 1);
  ASSERT_EQ(pair.ny, 2);
  EXPECT_FLOAT_EQ(pair.re[0][0], 1.f);
  EXPECT_FLOAT_EQ(pair.re[0][1], 2.f);
  // A spectrum of 2048 channels: its first and last values as HyperSpy reads them.
  mt::respond_open_file(realdata("dm3/EELS_spectrum.dm3"));
  form->OpenExpImage1Click(nullptr);
  ASSERT_EQ(form->archive.count(), before + 2);
  const immagini& eels = form->archive.get_arg(1);
  ASSERT_EQ(eels.nx, 1);
  ASSERT_EQ(eels.ny, 2048);
  EXPECT_NEAR(eels.re[0][0], -20.679565f, 1e-4);
  EXPECT_NEAR(eels.re[0][2047], -113.732056f, 1e-4);
  // A 300 kV image with a line plot opens as the image, with the relativistic wavelength from
  // scipy.constants, h / sqrt(2 m e U (1 + e U / (2 m c^2))).
  mt::respond_open_file(realdata("dm3/multi_signal.dm3"));
  form->OpenExpImage1Click(nullptr);
  ASSERT_EQ(form->archive.count(), before + 3);
  EXPECT_EQ(form->archive.get_arg(1).nx, 512);
  // The tolerance of 1e-8 allows for the parameter being stored in single precision.
  EXPECT_NEAR(form->archive.get_arg(1).params[19], 0.0196874890, 1e-8);  // single precision
}

TEST_F(FileMenu, OpenExpImageDividesAVeryBrightDmImageByItsMean) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent";
  // A DM3 file written from an image with mean 2.5e6: on opening it comes back divided by its mean.
  immagini bright = make_image(2, 2, 0, "bright");
  // The mean is (1 + 2 + 3 + 4)e6 / 4 = 2.5e6. Dividing by it gives 1e6 → 0.4 and 4e6 → 1.6.
  bright.re[0][0] = 1e6f; bright.re[0][1] = 2e6f; bright.re[1][0] = 3e6f; bright.re[1][1] = 4e6f;
  gatan_cl writer;
  copy_immagini(writer, bright);
  // A write_dm3 result of 0 is taken as success before the file is opened through the menu.
  ASSERT_EQ(writer.write_dm3("bright.dm3"), 0);
  mt::respond_open_file("bright.dm3");
  form->OpenExpImage1Click(nullptr);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, 2);
  EXPECT_NEAR(arg1.re[0][0], 0.4, 1e-5);
  EXPECT_NEAR(arg1.re[1][1], 1.6, 1e-5);
}

TEST_F(FileMenu, OpenExpImagePointListBecomesASurfaceAndRedrawsTheHistogram) {
  // The plane z = 2x + 3y + 1 over a 5 x 4 rectangle: the surface runs from 1 to 23.
  std::ofstream("pts.spa") << "0 0 1\n5 0 11\n5 4 23\n0 4 13\n2.5 2 12\n";
  const int before = form->archive.count();
  mt::respond_open_file("pts.spa");
  // Stdout is captured only to keep the point-list reader's console output out of the test log.
  testing::internal::CaptureStdout();
  form->OpenExpImage1Click(nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, 50);
  float lo = arg1.re[0][0], hi = lo;
  for (int i = 0; i < 50; i++)
    for (int j = 0; j < 50; j++) lo = std::min(lo, arg1.re[i][j]), hi = std::max(hi, arg1.re[i][j]);
  EXPECT_NEAR(lo, 1.0, 1e-3);
  // The expected maximum places the last of 50 grid nodes at 49/50.0001 of each span. That gives
  // about 9.80 + 11.76 + 1 = 22.56, not the corner value 23.
  EXPECT_NEAR(hi, 2 * 5 * 49 / 50.0001 + 3 * 4 * 49 / 50.0001 + 1, 0.02);
  // The histogram shows the new image.
  ASSERT_EQ(form->Series1->Count(), form->options().his_bin);
  EXPECT_NEAR(form->Series1->XValues.MinValue(), lo, 1e-3);
}

TEST_F(FileMenu, OpenExpImageSerAppendsTheFirstElement) {
  if (!have_realdata()) GTEST_SKIP() << "shared real-data folder absent";
  const int before = form->archive.count();
  // The real SER file is copied under a capitalised ending, so the extension check is tested in
  // upper case.
  fs::copy_file(realdata("ser_emi/64x64_diffraction_acquire_1.ser"), "diff.SER");
  mt::respond_open_file("diff.SER");
  form->OpenExpImage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before + 1);
  EXPECT_EQ(form->archive.get_arg(1).nx, 64);
  EXPECT_EQ(form->archive.get_arg(1).ny, 64);
  // Series1 is still empty because the fixture's fresh form has drawn no histogram and opening a
  // SER file does not draw one.
  EXPECT_EQ(form->Series1->Count(), 0) << "a SER file leaves the histogram as it was";
}

TEST_F(FileMenu, OpenExpImageUnreadableFileAppendsNothing) {
  std::ofstream("junk.dm3") << "not a micrograph";
  std::ofstream("junk.bmp") << "not a bitmap";
  const int before = form->archive.count();
  // Each unreadable file consumes exactly one message answer. This holds for both the DM3 reader
  // and the bitmap reader.
  for (const char* f : {"junk.dm3", "junk.bmp"}) {
    SCOPED_TRACE(f);
    mt::respond_open_file(f);
    mt::respond_message(ui::mrOk);
    form->OpenExpImage1Click(nullptr);
    EXPECT_EQ(mt::unused_answers(), "");
  }
  EXPECT_EQ(form->archive.count(), before);
  EXPECT_EQ(form->dm_file, nullptr);
}

// A TIFF cut inside its directory exists and opens: the message names the directory, not the opening.
TEST_F(FileMenu, TiffCutInItsDirectoryIsNamedAsSuch) {
  immagini image(4, 6, 1);
  image.write_tiff_int("whole.tif", 16, 0);
  immagini t32(4, 6, 1);
  t32.write_t32("whole32.tif");
  // Cutting 20 bytes from the end of each file leaves the header but truncates the directory. That
  // is what makes the two open commands give their distinct messages.
  for (const char* f : {"whole.tif", "whole32.tif"}) fs::resize_file(f, fs::file_size(f) - 20);
  const int before = form->archive.count();
  // The integer TIFF goes through OpenExpImage and the float T32 through Opensimimage. Each
  // command is expected to name its own failure.
  mt::respond_open_file("whole.tif");
  mt::respond_message(ui::mrOk, "errore apertura file: not a TIFF file or its directory is unreadable");
  form->OpenExpImage1Click(nullptr);
  mt::respond_open_files({"whole32.tif"});
  mt::respond_message(ui::mrOk, "This is not a T32 special tiff file !!!");
  form->Opensimimage1Click(nullptr);
  EXPECT_EQ(form->archive.count(), before);
}

// Six floats, 2 rows x 3 columns, as a headerless ".dat" file.
void write_float_dat(const std::string& path) {
  // Six floats make 24 bytes with no header, in row-major order.
  const float values[6] = {1, 2, 3, 4, 5, 6};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(values), sizeof values);
}

TEST_F(FileMenu, RawDialogForDatStartsWithFloatDefaultsAndReadsReals) {
  write_float_dat("m.dat");
  mt::respond_open_file("m.dat");
  // The dialog is answered by editing its fields in place. An empty name matches the next modal
  // form that opens.
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "dim x");
    EXPECT_EQ(q.question4->Caption(), "n byte");
    EXPECT_EQ(q.answer1->Text(), "1024");
    EXPECT_EQ(q.answer3->Text(), "0");
    EXPECT_EQ(q.answer4->Text(), "4");
    EXPECT_TRUE(q.answer3->Visible());
    EXPECT_TRUE(q.answer4->Visible());
    int states[5];
    // get_checks fills one state per check box. The defaults expected for a ".dat" name are check
    // 0 on and check 1 off.
    q.get_checks(states);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(q.checks[3]->Caption(), "real");
    // answer1 (dim x) = 3 and answer2 = 2 give nx = 2 and ny = 3. So dim x sets the number of
    // columns, and re[1][2] is sample 1*3 + 2 = 5, value 6.
    q.answer1->SetText("3");
    q.answer2->SetText("2");
    states[3] = 1;
    q.set_checks(states);
  });
  form->OpenExpImage1Click(nullptr);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, 2);
  ASSERT_EQ(arg1.ny, 3);
  EXPECT_FLOAT_EQ(arg1.re[1][2], 6.f);
}

TEST_F(FileMenu, RawDialogOtherNamesStartAtOffset8701AndReadIntegers) {
  // 8701 header bytes, then 2 x 2 little-endian 16-bit values.
  std::string bytes(8701, '\0');
  // Each value is stored low byte first. For example, 300 = 0x012C is written as bytes 0x2C, 0x01.
  for (int v : {7, 8, 9, 300}) bytes += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  std::ofstream("frame.raw", std::ios::binary) << bytes;
  mt::respond_open_file("frame.raw");
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    // For a name other than ".dat" the dialog starts at offset 8701 with an answer of 1 in the
    // byte field. The test leaves both unchanged.
    EXPECT_EQ(q.answer3->Text(), "8701");
    EXPECT_EQ(q.answer4->Text(), "1");
    q.answer1->SetText("2");
    q.answer2->SetText("2");
  });
  form->OpenExpImage1Click(nullptr);
  const immagini& arg1 = form->archive.get_arg(1);
  ASSERT_EQ(arg1.nx, 2);
  // re[0][1] is the second value stored (8) and re[1][1] is the fourth (300).
  EXPECT_FLOAT_EQ(arg1.re[0][1], 8.f);
  EXPECT_FLOAT_EQ(arg1.re[1][1], 300.f);
}

TEST_F(FileMenu, RawDialogCancelOrBadNumbersAppendNothing) {
  write_float_dat("m.dat");
  const int before = form->archive.count();
  mt::respond_open_file("m.dat");
  // Cancelling the raw dialog ends the command with no message and no image.
  mt::respond_modal("", [](ui::Form&) {}, ui::mrCancel);
  form->OpenExpImage1Click(nullptr);
  // A dimension with trailing letters, an empty one and a negative one are each refused with one
  // message.
  for (const char* bad : {"3x", "", "-2"}) {
    SCOPED_TRACE(bad);
    mt::respond_open_file("m.dat");
    mt::respond_modal<Tquest_form>("", [bad](Tquest_form& q) {
      q.answer1->SetText(bad);
      q.answer2->SetText("2");
    });
    mt::respond_message(ui::mrOk);
    form->OpenExpImage1Click(nullptr);
    EXPECT_EQ(mt::unused_answers(), "");
  }
  EXPECT_EQ(form->archive.count(), before);
}

// The raw dialog's "ascii" reading refuses a value that is no finite number, naming its line.
TEST_F(FileMenu, RawDialogAsciiRefusesValuesThatAreNoNumbers) {
  const int before = form->archive.count();
  // The third value is 2^20 nines, a number too large for a finite float, so it is refused like
  // nan and -inf.
  for (const std::string& bad : {std::string("nan"), std::string("-inf"), std::string(1 << 20, '9')}) {
    std::ofstream("values.txt") << "1 2\n3 " << bad << "\n";
    mt::respond_open_file("values.txt");
    mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
      q.answer1->SetText("2");
      q.answer2->SetText("2");
      q.answer3->SetText("0");
      int states[5];
      q.get_checks(states);
      // Turning on check 2 chooses the ascii reading while keeping the other default checks.
      states[2] = 1;
      q.set_checks(states);
    });
    // The message quotes the bad text only up to its first three characters, which is all the
    // expected text contains.
    mt::respond_message(ui::mrOk, "line 2 holds \"" + bad.substr(0, 3));
    form->OpenExpImage1Click(nullptr);
    EXPECT_EQ(mt::unused_answers(), "");
  }
  EXPECT_EQ(form->archive.count(), before);
}

TEST_F(FileMenu, SaveAsT32WritesArg1WhateverTheExtension) {
  form->archive.add_image(make_image(3, 4, 5, "orig"));
  mt::respond_save_file("out.xyz");
  form->SaveImage1Click(nullptr);
  immagini back;
  // read_t32 returns 0 on success. re[2][3] = 5 + 20 + 3 = 28 confirms the data came back
  // unchanged.
  ASSERT_EQ(back.read_t32("out.xyz"), 0);
  EXPECT_EQ(back.nx, 3);
  EXPECT_FLOAT_EQ(back.re[2][3], 28.f);
  EXPECT_EQ(form->Savetiffloat->DefaultExt(), ".tif");

  // After a cancelled save no default-named file appears.
  mt::respond_cancel_file();
  form->SaveImage1Click(nullptr);
  EXPECT_FALSE(fs::exists("out.tif"));
}

TEST_F(FileMenu, SaveImageChoosesTheWriterByTheEndingInAnyCase) {
  form->archive.add_image(make_image(3, 4, 5, "orig"));
  // raw_format 2 makes raw files hold 4-byte floats: 3 x 4 x 4 = 48 bytes, with no header.
  form->edit_options().raw_format = 2;  // floats
  struct Case { std::string name; std::uintmax_t size; std::string head; } cases[] = {
      {"o.raw", 3 * 4 * 4, ""},
      {"o.TIF", 0, "II"},  // the ending in capitals picks the same writer
      {"o.tif", 0, "II"},
      {"o.BMP", 0, "BM"},
      {"o.bmp", 0, "BM"},
      {"o.jpg", 0, "\xFF\xD8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mt::respond_save_file(c.name);
    form->saveImage2Click(nullptr);
    ASSERT_TRUE(fs::exists(c.name));
    if (c.size) {
      EXPECT_EQ(fs::file_size(c.name), c.size);
    }
    if (!c.head.empty()) {
      std::string head(c.head.size(), '\0');
      std::ifstream(c.name, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
      // A TIFF may start with either byte-order mark, so "II" in the table accepts "MM" as well.
      if (c.head == "II") {
        EXPECT_TRUE(head == "II" || head == "MM");
      } else {
        EXPECT_EQ(head, c.head);
      }
    }
  }
  mt::respond_save_file("o.txt");
  form->saveImage2Click(nullptr);
  immagini text;
  // The text file is read back with read_ascii, checking the same corner value 28.
  ASSERT_EQ(text.read_ascii("o.txt", 4, 3, 0), 0);
  EXPECT_FLOAT_EQ(text.re[2][3], 28.f);
}

// "rescale max" divides by the display window's maximum: an image whose window lies below 0
// would be written at one clipped level, so nothing is written and the message says why.
TEST_F(FileMenu, SaveImageTiffRescaleMaxRefusesAWindowMaximumNotAbove0) {
  // Values run from -100 + 0 to -100 + 20 + 3 = -77, so no sample is above 0.
  form->archive.add_image(make_image(3, 4, -100, "negative"));  // values -100 .. -77
  form->edit_options().tifbyt = 8;
  form->edit_options().eqmode = 1;
  mt::respond_save_file("neg.tif");
  mt::respond_message(ui::mrOk, "\"rescale max\" needs a display window whose maximum is above 0");
  form->saveImage2Click(nullptr);
  // The file must not exist, so the refusal happens before anything is opened for writing.
  EXPECT_FALSE(fs::exists("neg.tif"));
}

// A picture saved from the menu holds the image as drawn, row for row and without padding, and
// reopens as the same image: PIL (numpy.asarray of Image.open) is the outside reader.
TEST_F(FileMenu, PictureSaveAndReopenGiveTheSameImage) {
  // 10 row + column rises by exactly 1 from each pixel to the next in row-major order (59 at the
  // end). So every pixel of a correct picture is brighter than the one before it.
  form->archive.add_image(make_image(6, 10, 0, "ramp"));  // 10 row + column: rising row after row
  for (const char* name : {"r.bmp", "r.jpeg"}) {
    mt::respond_save_file(name);
    form->saveImage2Click(nullptr);
  }
  const char* script =
      "import numpy as np\n"
      "from PIL import Image\n"
      "for name in ('r.bmp', 'r.jpeg'):\n"
      "    a = np.asarray(Image.open(name).convert('RGB')).astype(int)\n"
      "    with open(name + '.txt', 'w') as f:\n"
      "        f.write('%d %d\\n' % a.shape[:2])\n"
      "        for v in a.reshape(-1, 3): f.write('%d %d %d\\n' % tuple(v))\n";
  // If python3 or PIL cannot run the script, the test is skipped rather than failed.
  if (os::run_program("/usr/bin/python3", {"-c", script}) != 0) GTEST_SKIP() << "python3 with PIL not available";
  struct rgb { int r, g, b; };
  auto pil = [](const std::string& name, int& rows, int& columns) {
    std::ifstream in(name + ".txt");
    in >> rows >> columns;
    // A missing or unreadable output file leaves rows and columns non-positive. The pixel vector
    // is then empty instead of having a negative size.
    std::vector<rgb> pixels(static_cast<size_t>(std::max(rows * columns, 0)));
    for (rgb& p : pixels) in >> p.r >> p.g >> p.b;
    return pixels;
  };
  int rows = 0, columns = 0;
  const std::vector<rgb> bmp = pil("r.bmp", rows, columns);
  ASSERT_EQ(rows, 6);
  ASSERT_EQ(columns, 10);
  for (size_t k = 0; k < bmp.size(); k++) {
    // Every pixel must be grey. The comparison with the previous pixel catches a picture written
    // transposed or with row padding.
    EXPECT_TRUE(bmp[k].r == bmp[k].g && bmp[k].g == bmp[k].b) << k;  // grey everywhere, (1, 1) included
    if (k > 0) {
      EXPECT_GT(bmp[k].g, bmp[k - 1].g) << k;  // the ramp, not its transpose
    }
  }
  mt::respond_open_file("r.bmp");
  form->OpenExpImage1Click(nullptr);
  const immagini& back = form->archive.get_arg(1);
  ASSERT_EQ(back.nx, 6);
  ASSERT_EQ(back.ny, 10);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 10; j++) EXPECT_EQ(back.re[i][j], static_cast<float>(bmp[static_cast<size_t>(i * 10 + j)].g));

  const std::vector<rgb> jpeg = pil("r.jpeg", rows, columns);
  ASSERT_EQ(rows, 6);
  ASSERT_EQ(columns, 10);
  mt::respond_open_file("r.jpeg");
  form->OpenExpImage1Click(nullptr);
  const immagini& reopened = form->archive.get_arg(1);
  ASSERT_EQ(reopened.nx, 6);
  ASSERT_EQ(reopened.ny, 10);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 10; j++) {
      const rgb& p = jpeg[static_cast<size_t>(i * 10 + j)];
      // JPEG is lossy, so the reopened luminance is compared with PIL's decoded colour within one
      // level.
      EXPECT_NEAR(reopened.re[i][j], 0.299 * p.r + 0.587 * p.g + 0.114 * p.b, 1.0) << i << "," << j;
    }
}

// A colour picture made by PIL opens from the menu as its luminance 0.299 R + 0.587 G + 0.114 B,
// BMP and JPEG alike: numpy on PIL's decoding gives the expected values (pure red 76.245, green
// 149.685, blue 29.07, grey 128 itself).
TEST_F(FileMenu, ColourPicturesOpenAsTheirLuminance) {
  // The script builds a 16 x 24 picture. The top eight rows hold red, green and blue bands eight
  // columns wide, and the bottom eight rows are grey 128. It saves the picture as BMP and JPEG,
  // then writes PIL's luminance of each.
  const char* script =
      "import numpy as np\n"
      "from PIL import Image\n"
      "a = np.zeros((16, 24, 3), np.uint8)\n"
      "a[:, 0:8] = (255, 0, 0)\n"
      "a[:, 8:16] = (0, 255, 0)\n"
      "a[:, 16:24] = (0, 0, 255)\n"
      "a[8:, :] = (128, 128, 128)\n"
      "Image.fromarray(a).save('colour.bmp')\n"
      "Image.fromarray(a).save('colour.jpg', quality=95)\n"
      "for name in ('colour.bmp', 'colour.jpg'):\n"
      "    b = np.asarray(Image.open(name).convert('RGB')).astype(float)\n"
      "    np.savetxt(name + '.txt', b @ [0.299, 0.587, 0.114], fmt='%.4f')\n";
  if (os::run_program("/usr/bin/python3", {"-c", script}) != 0) GTEST_SKIP() << "python3 with PIL not available";
  for (const char* name : {"colour.bmp", "colour.jpg"}) {
    SCOPED_TRACE(name);
    std::ifstream expected(std::string(name) + ".txt");
    ui::MenuItem* open = nullptr;
    // The item is found by its captions "File" and "OpenExpImage", so the test follows the path a
    // user sees, not a component name.
    for (int k = 0; k < form->MainMenu1->Items()->Count(); k++) {
      ui::MenuItem* top = form->MainMenu1->Items()->Items(k);
      if (top->Caption() != "File") continue;
      for (int m = 0; m < top->Count(); m++)
        if (top->Items(m)->Caption() == "OpenExpImage") open = top->Items(m);
    }
    ASSERT_NE(open, nullptr);
    mt::respond_open_file(name);
    open->Click();
    const immagini& image = form->archive.get_arg(1);
    ASSERT_EQ(image.nx, 16);
    ASSERT_EQ(image.ny, 24);
    for (int i = 0; i < 16; i++)
      for (int j = 0; j < 24; j++) {
        double value = 0;
        expected >> value;
        // BMP is lossless and is checked to 1e-3. JPEG is checked within one level.
        EXPECT_NEAR(image.re[i][j], value, std::strstr(name, ".bmp") ? 1e-3 : 1.0) << i << "," << j;
      }
    if (std::strstr(name, ".bmp")) {
      // 0.299 * 255 = 76.245, the top-left pixel of the red band.
      EXPECT_FLOAT_EQ(image.re[0][0], 76.245f);
      EXPECT_FLOAT_EQ(image.re[0][8], 149.685f);
      EXPECT_FLOAT_EQ(image.re[0][16], 29.07f);
      EXPECT_EQ(image.re[15][23], 128.0f);
    }
  }
}

// Writing into a folder that does not exist says so.
TEST_F(FileMenu, SaveImageIntoAMissingFolderSaysSo) {
  form->archive.add_image(make_image(3, 4, 5, "orig"));
  // Both writer paths, ".dat" and ".raw", must report the missing folder by name and create no
  // file.
  for (const char* name : {"missing/o.dat", "missing/o.raw"}) {
    SCOPED_TRACE(name);
    mt::respond_save_file(name);
    mt::respond_message(ui::mrOk, std::string("cannot write ") + name);
    form->saveImage2Click(nullptr);
    EXPECT_FALSE(fs::exists(name));
  }
}

TEST_F(FileMenu, SavingWithoutAnImageRefusesAndWritesNothing) {
  mt::respond_message(ui::mrOk, "no image to save");
  form->SaveImage1Click(nullptr);
  mt::respond_message(ui::mrOk, "no image to save");
  form->saveImage2Click(nullptr);
  // The working directory must still hold no file at all, so neither command wrote anything.
  EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(FileMenu, SaveImageRawOfAComplexImageWritesFloatPairs) {
  immagini z(2, 3, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) { z.re[i][j] = static_cast<float>(j); z.im[i][j] = -1.f; }
  form->archive.add_image(z);
  mt::respond_save_file("z.raw");
  form->saveImage2Click(nullptr);
  // Each complex sample is written as a real and imaginary float pair: 2 x 3 samples x 8 bytes =
  // 48.
  ASSERT_EQ(fs::file_size("z.raw"), 2u * 3 * 8);
  float values[12];
  std::ifstream("z.raw", std::ios::binary).read(reinterpret_cast<char*>(values), sizeof values);
  // values[2] and values[3] are sample (0, 1) as re = 1 and im = -1, which shows the pairs are
  // interleaved.
  EXPECT_FLOAT_EQ(values[2], 1.f);
  EXPECT_FLOAT_EQ(values[3], -1.f);
}

TEST_F(FileMenu, SaveImageDm3WithoutTemplateShowsTheFailureAndWritesNothing) {
  form->archive.add_image(make_image(2, 2, 1, "orig"));
  // DOZERU is pointed at an empty folder so the DM3 template cannot be found. It is restored
  // afterwards, so the second save finds the template again.
  const char* old = std::getenv("DOZERU");
  const std::string saved = old ? old : "";
  fs::create_directory("empty_suite");
  setenv("DOZERU", "empty_suite", 1);
  mt::respond_save_file("o.dm3");
  mt::respond_message(ui::mrOk, "failure: TEMPLATE file temp.dm3 not found!!");
  form->saveImage2Click(nullptr);
  setenv("DOZERU", saved.c_str(), 1);
  EXPECT_FALSE(fs::exists("o.dm3"));
  EXPECT_EQ(form->dm_file, nullptr);

  // With the template in reach the file is written and reads back.
  mt::respond_save_file("p.dm3");
  form->saveImage2Click(nullptr);
  gatan_cl back;
  ASSERT_EQ(back.read_image("p.dm3", 0), 0);
  // 1 + 10 + 1 = 12, sample (1, 1) of the image saved.
  EXPECT_FLOAT_EQ(back.re[1][1], 12.f);
}

TEST(FileMenuCommandLine, OpensT32AndDm3Arguments) {
  write_t32("cmd.tif", 50);
  fs::copy_file("cmd.tif", "CMD.TIF");
  // Only T32 ".tif" names, in either case, open at start. The other endings only produce a console
  // line.
  struct Case { std::string argument; int added; } cases[] = {
      {"cmd.tif", 1}, {"CMD.TIF", 1}, {"image.jpg", 0}, {"x.t", 0}, {"a.dm4", 0}, {"b.ser", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string console;
    // Each case starts a new form with argc 2, so the argument is read during construction.
    TForm1* form = start(2, c.argument, &console);
    EXPECT_EQ(form->archive.has_arg(1), c.added == 1);
    // An opened image shows its histogram; a name the start does not open gets a console line.
    EXPECT_EQ(form->Series1->Count(), c.added ? form->options().his_bin : 0);
    EXPECT_EQ(console.find(c.argument +
                           " not opened: only .tif, .tiff (T32) and .dm3 files, in capitals or not, open at start") !=
                  std::string::npos,
              c.added == 0)
        << console;
    if (c.added) {
      // Base 50 gives re[2][3] = 50 + 20 + 3 = 73.
      EXPECT_FLOAT_EQ(form->archive.get_arg(1).re[2][3], 73.f);
    }
    form->Free();
  }
  // A missing file shows the reader's message and opens nothing.
  mt::respond_message(ui::mrOk);
  TForm1* form = start(2, "gone.TIF");
  EXPECT_FALSE(form->archive.has_arg(1));
  EXPECT_EQ(mt::unused_answers(), "");
  form->Free();

  if (have_realdata()) {
    // The same DM3 file is copied under lower- and upper-case names, and both must open at start.
    for (const char* name : {"cmd.dm3", "CMD.DM3"}) {
      fs::copy_file(realdata("dm3/2D_test-1.dm3"), name);
      form = start(2, name);
      ASSERT_TRUE(form->archive.has_arg(1)) << name;
      EXPECT_FLOAT_EQ(form->archive.get_arg(1).re[1][1], 4.f);
      EXPECT_EQ(form->dm_file, nullptr);
      form->Free();
    }
  }
}

}  // namespace
