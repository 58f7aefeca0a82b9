// SPDX-License-Identifier: GPL-3.0-or-later
// The image catalogue through its handlers: opening from Windows > image, the list and its
// housekeeping, Edit > Delete with the strip scrolled, and numbered series opened and saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_patterns.h"
#include "image/image3D.h"
#include "platform/gfx/bitmap.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;

namespace {

// Builds a rows x columns test image whose pixel (i, j) holds base + 0.25 i - 1.5 j, so every
// pixel differs along both axes and images made with different bases differ everywhere; for
// example, base 10 gives pixel (2, 1) the value 10 + 0.5 - 1.5 = 9.
immagini numbered(int rows, int columns, float base, const std::string& name) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = base + 0.25f * i - 1.5f * j;
  image.renderable = 1;
  image.set_name(name.c_str());
  return image;
}

// Always writes a 3 x 4 image in T32 form, whatever the extension in path, and names the image
// after the path, so a series reopened from these files lists the file names.
void write_t32(const std::string& path, float base) { numbered(3, 4, base, path).write_t32(path.c_str()); }

// Each test gets a freshly built main form with its strip scrolled to the start, and TearDown
// fails any test that leaves a scripted answer unused.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the form is constructed, so the new form starts without a command-line image.
    cmdline_image() = {};
    ::testing::internal::CaptureStdout();
    // The constructor's console output is captured and discarded so it does not mix with test
    // output.
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
    // Starting the strip at 0 makes thumbnail slot k in the popup tests hold the k-th listed
    // image.
    form->archive.set_first_visible(0, 0);
  }
  void TearDown() override {
    // An empty string means every queued answer was consumed, so a message a test expected but the
    // code never showed fails here.
    EXPECT_EQ(mt::unused_answers(), "");
    form->Free();
  }
  // Goes through the real Windows > image menu item, then returns the global im_mask, which is the
  // catalogue that the handler created or brought to the front.
  Tim_mask* open() {
    form->MainMenu1->find_item("image1")->Click();
    return im_mask;
  }
  void put(const std::string& name, float base = 0) { form->archive.add_image(numbered(2, 2, base, name)); }
  // Archive entry 0 survives a delete-all and is never listed in the catalogue, so names are
  // collected from index 1.
  std::vector<std::string> archive_names() {
    std::vector<std::string> names;
    for (int i = 1; i < form->archive.count(); i++) names.push_back(form->archive.get_image(i).name);
    return names;
  }
  // Runs "open serie" with a pattern, standard name and increment; returns the names appended.
  std::vector<std::string> open_serie(Tim_mask* w, const std::string& pattern, const std::string& standard,
                                      const std::string& increment) {
    // Only images appended after this count are returned, so a refused run gives an empty vector.
    const int before = form->archive.count();
    w->gen_name->SetText(pattern);
    w->standard_name = standard;
    w->inc_set->SetText(increment);
    ::testing::internal::CaptureStdout();
    // Button2Click is the "open serie" command; its console chatter is captured and dropped.
    w->Button2Click(nullptr);
    ::testing::internal::GetCapturedStdout();
    std::vector<std::string> names;
    for (int i = before; i < form->archive.count(); i++) names.push_back(form->archive.get_image(i).name);
    return names;
  }
  TForm1* form = nullptr;
};

TEST_F(Catalogue, WindowsImageOpensOneWindowThenBringsItToTheFrontThenANewOneAfterClosing) {
  put("one");
  put("two");
  Tim_mask* first = open();
  ASSERT_NE(first, nullptr);
  // closed_catalogue is 0 while a catalogue is open and becomes 1 after Close, which makes the
  // next open build a new window.
  EXPECT_EQ(form->closed_catalogue, 0);
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(first->Caption(), "image catalogue");
  ASSERT_EQ(first->im_lista->Count(), 2);
  EXPECT_EQ(first->im_lista->Items()[1], "two");
  EXPECT_TRUE(first->im_lista->MultiSelect());
  EXPECT_EQ(open(), first);
  first->Close();
  EXPECT_EQ(form->closed_catalogue, 1);
  EXPECT_FALSE(first->Visible());
  put("three");
  Tim_mask* second = open();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->im_lista->Count(), 3);
  EXPECT_EQ(form->closed_catalogue, 0);
}

TEST_F(Catalogue, RefreshAndDeleteAll) {
  put("a");
  Tim_mask* w = open();
  put("b");
  // The list is a snapshot taken when the window opened; Button3Click refills it from the archive.
  EXPECT_EQ(w->im_lista->Count(), 1) << "the list follows the archive only when refilled";
  w->Button3Click(nullptr);
  EXPECT_EQ(w->im_lista->Count(), 2);
  // A nonzero strip offset checks that Button9Click (delete all) also resets off_set to "0".
  form->off_set->SetText("5");
  w->Button9Click(nullptr);
  EXPECT_EQ(form->archive.count(), 1);
  EXPECT_EQ(w->im_lista->Count(), 0);
  EXPECT_EQ(form->off_set->Text(), "0");
}

// The thumbnails' "delete" and "clearall" leave no item of a removed image in the open list: a
// command on a selected item would otherwise read the image behind it.
TEST_F(Catalogue, ThumbnailDeleteAndClearAllRefillTheOpenList) {
  put("a");
  put("b");
  put("c");
  Tim_mask* w = open();
  ASSERT_EQ(w->im_lista->Count(), 3);
  // Opens the thumbnail popup on arc[slot] and clicks an item by name; the ASSERT fails if that
  // item could not be clicked.
  auto popup = [&](int slot, const char* item) {
    form->menuarc->Popup(form->arc[slot], 5, 5);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(form->menuarc->find_item(item)->user_click());
    ::testing::internal::GetCapturedStdout();
  };
  // With the strip at the start, slot 1 holds "b", and "b" is the image removed.
  popup(1, "delete1");
  ASSERT_EQ(archive_names(), (std::vector<std::string>{"a", "c"}));
  ASSERT_EQ(w->im_lista->Count(), 2);
  EXPECT_EQ(w->im_lista->Items()[0], "a");
  EXPECT_EQ(w->im_lista->Items()[1], "c");
  // "clearline1" empties the archive down to entry 0.
  popup(0, "clearline1");
  EXPECT_EQ(form->archive.count(), 1);
  EXPECT_EQ(w->im_lista->Count(), 0);
  // A closed catalogue is left alone.
  put("d");
  w->Button3Click(nullptr);
  w->Close();
  popup(0, "delete1");
  EXPECT_EQ(form->archive.count(), 1);
  EXPECT_EQ(w->im_lista->Count(), 1);
}

// List items 0, 3, 4 and 8 are i1, i4, i5 and i9, so the same four names must go at each strip
// position.
TEST_F(Catalogue, DeleteRemovesExactlyTheSelectedImagesWhateverTheStripScrolling) {
  for (const char* n : {"i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10"}) put(n);
  for (int first_visible : {0, 4, 9}) {
    SCOPED_TRACE(first_visible);
    // Each round rebuilds the same ten images, so each round deletes from an identical archive.
    form->archive.clear_list();
    for (const char* n : {"i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10"}) put(n);
    form->archive.set_first_visible(first_visible, 0);
    Tim_mask* w = open();
    // open() returns the already-open window from the previous round, so its list is refilled by
    // hand.
    w->refresh_list();
    for (int item : {0, 3, 4, 8}) w->im_lista->SetSelected(item, true);
    w->Delete1Click(nullptr);
    EXPECT_EQ(archive_names(), (std::vector<std::string>{"i2", "i3", "i6", "i7", "i8", "i10"}));
    EXPECT_EQ(w->im_lista->Count(), 6);
  }
  // Through the window's own menu, nothing selected: nothing removed.
  im_mask->MainMenu1->find_item("Delete1")->Click();
  EXPECT_EQ(form->archive.count(), 7);
}

TEST_F(Catalogue, ClickingTheListStartsTheStripAtTheFirstSelectedImage) {
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) put(n);
  Tim_mask* w = open();
  // user_select fires the click handler, which sets the strip start to the selected list index, 5,
  // and mirrors it in off_set.
  w->im_lista->user_select(5);
  EXPECT_EQ(form->archive.get_first_visible(), 5);
  EXPECT_EQ(form->off_set->Text(), "5");
  w->im_lista->SetSelected(5, false);
  form->archive.set_first_visible(2, 0);
  w->im_listaClick(nullptr);  // nothing selected: nothing moves
  EXPECT_EQ(form->archive.get_first_visible(), 2);
}

// Button4Click takes the first chosen file as the standard and turns each character where the two
// names differ into '*'. In "a_2" against "a_3" one character differs, giving "a_*"; in "01"
// against "19" both digits differ, giving "im_**".
TEST_F(Catalogue, GetStandardMarksWhereTheChosenNamesDiffer) {
  Tim_mask* w = open();
  mt::respond_open_files({"a_2.tif", "a_3.tif"});
  w->Button4Click(nullptr);
  EXPECT_EQ(w->standard_name, "a_2.tif");
  EXPECT_EQ(w->gen_name->Text(), "a_*.tif");
  EXPECT_EQ(w->Openimserie->DefaultExt(), ".tif");
  mt::respond_open_files({"im_01.tif", "im_19.tif"});
  w->Button4Click(nullptr);
  EXPECT_EQ(w->gen_name->Text(), "im_**.tif");
  // One file: only the standard changes.
  mt::respond_open_file("x_5.dm3");
  w->Button4Click(nullptr);
  EXPECT_EQ(w->standard_name, "x_5.dm3");
  EXPECT_EQ(w->gen_name->Text(), "im_**.tif");
  mt::respond_cancel_file();
  w->Button4Click(nullptr);
  EXPECT_EQ(w->standard_name, "x_5.dm3");
}

// Files a_1 to a_6 hold bases 10 to 60, so each file's image differs from the others.
TEST_F(Catalogue, OpenSerieStepsDownToTheFirstFileThenReadsUpwards) {
  for (int n = 1; n <= 6; n++) write_t32("a_" + std::to_string(n) + ".tif", 10.f * n);
  Tim_mask* w = open();
  // From standard a_2 with step 1 it steps down to a_1, the first existing file, then reads
  // upwards until a file is missing. From a_5 with step 2 it goes 5, 3, 1, then reads 1, 3, 5 and
  // stops because a_7 is absent.
  EXPECT_EQ(open_serie(w, "a_*.tif", "a_2.tif", "1"),
            (std::vector<std::string>{"a_1.tif", "a_2.tif", "a_3.tif", "a_4.tif", "a_5.tif", "a_6.tif"}));
  EXPECT_EQ(open_serie(w, "a_*.tif", "a_5.tif", "2"), (std::vector<std::string>{"a_1.tif", "a_3.tif", "a_5.tif"}));
  // The standard's own file and its predecessor missing: nothing, and said so.
  mt::respond_message(ui::mrOk, "open serie: no file a_9.tif");
  EXPECT_TRUE(open_serie(w, "a_*.tif", "a_9.tif", "1").empty());
  // The list is refilled after each run and leaves out entry 0, so it holds one item fewer than
  // the archive.
  EXPECT_EQ(w->im_lista->Count(), form->archive.count() - 1);
  // Zero-padded runs of markers.
  write_t32("b_007.tif", 1);
  write_t32("b_008.tif", 2);
  EXPECT_EQ(open_serie(w, "b_***.tif", "b_007.tif", "1"), (std::vector<std::string>{"b_007.tif", "b_008.tif"}));
  // An upper-case ending reads as its lower-case twin.
  write_t32("C_1.TIF", 1);
  write_t32("C_2.TIF", 2);
  EXPECT_EQ(open_serie(w, "C_*.TIF", "C_1.TIF", "1"), (std::vector<std::string>{"C_1.TIF", "C_2.TIF"}));
}

// Increments of 0, -2, non-numeric text or empty text are each refused with a message that
// mentions the increment. A pattern without '*' and an extension the program cannot read are also
// refused.
TEST_F(Catalogue, OpenSerieRefusesIncrementsBelowOneAndPatternsWithoutMarker) {
  write_t32("a_1.tif", 0);
  Tim_mask* w = open();
  for (const char* increment : {"0", "-2", "x", ""}) {
    SCOPED_TRACE(increment);
    mt::respond_message(ui::mrOk, "increment");
    EXPECT_TRUE(open_serie(w, "a_*.tif", "a_1.tif", increment).empty());
  }
  mt::respond_message(ui::mrOk, "'*'");
  EXPECT_TRUE(open_serie(w, "a_1.tif", "a_1.tif", "1").empty());
  mt::respond_message(ui::mrOk, "reads");
  EXPECT_TRUE(open_serie(w, "a_*.xyz", "a_1.xyz", "1").empty());
}

TEST_F(Catalogue, AFileThatFailsToReadAddsNothingAndTheSerieGoesOn) {
  write_t32("s_1.tif", 1);
  // s_2 holds plain text, so its read fails between two good files.
  std::ofstream("s_2.tif") << "not an image";
  write_t32("s_3.tif", 3);
  Tim_mask* w = open();
  // Answers the message the file reader shows for s_2; the series still appends s_1 and s_3.
  mt::respond_message(ui::mrOk);  // the reader's own message for s_2
  EXPECT_EQ(open_serie(w, "s_*.tif", "s_1.tif", "1"), (std::vector<std::string>{"s_1.tif", "s_3.tif"}));
}

TEST_F(Catalogue, OpenSerieOfRawFilesAsksForTheLayout) {
  for (int n = 1; n <= 2; n++) {
    std::ofstream f("r_" + std::to_string(n) + ".dat", std::ios::binary);
    const unsigned char bytes[8] = {0, 0, 1, 0, 2, 0, static_cast<unsigned char>(n), 0};  // 2 x 2 levels
    f.write(reinterpret_cast<const char*>(bytes), 8);
  }
  Tim_mask* w = open();
  // Checks the layout form's defaults (1024 for dim x, 1 byte per pixel, first check on), then
  // sets the layout to 2 x 2 pixels of 2 bytes and clears the second check.
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    EXPECT_EQ(q.question1->Caption(), "dim x");
    EXPECT_EQ(q.answer1->Text(), "1024");
    EXPECT_EQ(q.answer4->Text(), "1");
    int states[5];
    q.get_checks(states);
    EXPECT_EQ(states[0], 1);
    q.answer1->SetText("2");
    q.answer2->SetText("2");
    q.answer4->SetText("2");
    states[1] = 0;
    q.set_checks(states);
  });
  EXPECT_EQ(open_serie(w, "r_*.dat", "r_1.dat", "1").size(), 2u);
  // The last image appended comes from r_2.dat.
  const immagini& last = form->archive.get_image(form->archive.count() - 1);
  ASSERT_EQ(last.nx * last.ny, 4);
  EXPECT_FLOAT_EQ(last.re[1][1], 2.f);
  // Cancel ends the command.
  mt::respond_modal("", nullptr, ui::mrCancel);
  EXPECT_TRUE(open_serie(w, "r_*.dat", "r_1.dat", "1").empty());
  // Only 1- and 2-byte pixels are read: 4 would append images of zeros.
  mt::respond_modal<Tquest_form>("", [](Tquest_form& q) {
    q.answer1->SetText("1");
    q.answer2->SetText("2");
    q.answer4->SetText("4");
  });
  // A pixel width of 4 bytes is refused by a range check on n byte, so nothing is appended.
  mt::respond_message(ui::mrOk, "n byte: \"4\" is out of range; give a whole number from 1 to 2");
  EXPECT_TRUE(open_serie(w, "r_*.dat", "r_1.dat", "1").empty());
}

// A JPEG series holds each image as its rows and columns, without a padding band: a 20 x 30
// image is a picture 30 wide and 20 high.
TEST_F(Catalogue, JpegSerieKeepsTheImageSize) {
  immagini oblong(20, 30, 1);
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 30; j++) oblong.re[i][j] = static_cast<float>(i + j);
  oblong.renderable = 1;
  oblong.set_name("oblong");
  form->archive.add_image(oblong);
  Tim_mask* w = open();
  // The oblong image was added last, so it is the last list item; checking jp selects JPEG output.
  w->im_lista->SetSelected(w->im_lista->Count() - 1, true);
  w->jp->SetChecked(true);
  w->gen_name->SetText("o_*.jpg");
  ::testing::internal::CaptureStdout();
  // Button5Click is "save serie"; the first file is numbered 1, which gives o_1.jpg.
  w->Button5Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  gfx::Bitmap picture;
  ASSERT_TRUE(picture.LoadFromJpegFile("o_1.jpg"));
  EXPECT_EQ(picture.Width(), 30);
  EXPECT_EQ(picture.Height(), 20);
}

// Button6Click takes the name from the save dialog and turns its last digit into the '*' marker.
// The last three cases leave the pattern at the ".dm3" set just before.
TEST_F(Catalogue, SetStandardTurnsTheLastOneIntoTheMarker) {
  Tim_mask* w = open();
  struct Case {
    const char* chosen;
    const char* pattern;
  } cases[] = {{"im_1.tif", "im_*.tif"}, {"/data/r1/x_10_1a.tif", "/data/r1/x_10_*a.tif"},
               {"abc.tif", ".dm3"}, {"a1.tif", ".dm3"}, {"1bc.tif", ".dm3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    w->gen_name->SetText(".dm3");
    mt::respond_save_file(c.chosen);
    w->Button6Click(nullptr);
    EXPECT_EQ(w->gen_name->Text(), c.pattern);
  }
  EXPECT_EQ(w->save_std->DefaultExt(), ".tif");
  EXPECT_EQ(w->save_std->Title(), "Save");
}

TEST_F(Catalogue, SavedT32SerieOpensBackWithValuesAndCalibration) {
  for (int k = 1; k <= 3; k++) {
    immagini image = numbered(5, 7, 100.f * k + 0.123456f, "src" + std::to_string(k));
    image.set_size(12.5 * k, 1.75);  // pixel sizes a T32 file holds exactly as floats
    image.set_param(200.f, 18);
    form->archive.add_image(image);
  }
  Tim_mask* w = open();
  // List items 0 and 2 are src1 and src3; with step 2 they are saved as out_1 and out_3.
  w->im_lista->SetSelected(0, true);
  w->im_lista->SetSelected(2, true);
  w->gen_name->SetText("out_*.tif");
  w->inc_set->SetText("2");
  ::testing::internal::CaptureStdout();
  w->Button5Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists("out_1.tif"));
  EXPECT_TRUE(fs::exists("out_3.tif"));
  EXPECT_FALSE(fs::exists("out_2.tif"));
  // One entry 0 plus three source images gives 4, so saving appended nothing.
  EXPECT_EQ(form->archive.count(), 4) << "saving adds nothing";

  // Reading from out_3 with step 2 steps down to out_1, so the two images land at indices 4 and 5.
  const std::vector<std::string> read = open_serie(w, "out_*.tif", "out_3.tif", "2");
  ASSERT_EQ(read.size(), 2u);
  for (int k = 0; k < 2; k++) {
    // Reread image k pairs with src1 (index 1) for k = 0 and src3 (index 3) for k = 1, and pixel
    // values are compared exactly.
    const immagini& original = form->archive.get_image(k == 0 ? 1 : 3);
    const immagini& back = form->archive.get_image(4 + k);
    ASSERT_EQ(back.nx, 5);
    ASSERT_EQ(back.ny, 7);
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 7; j++) ASSERT_EQ(back.re[i][j], original.re[i][j]);
    double x, y, ox, oy;
    back.get_size(x, y);
    original.get_size(ox, oy);
    EXPECT_DOUBLE_EQ(x, ox);
    EXPECT_DOUBLE_EQ(y, oy);
    EXPECT_EQ(back.get_param(18), 200.f);
  }
}

// A pattern of two markers names the files with two digits both ways: seve serie writes jm_01.tif ..
// jm_03.tif, and open serie with the same pattern reads the three back. A series whose first file
// is missing opens nothing and says so.
TEST_F(Catalogue, TwoMarkerSerieRoundTrips) {
  for (int k = 1; k <= 3; k++) put("src" + std::to_string(k), 10.f * k);
  Tim_mask* w = open();
  for (int k = 0; k < 3; k++) w->im_lista->SetSelected(k, true);
  w->gen_name->SetText("jm_**.tif");
  w->inc_set->SetText("1");
  ::testing::internal::CaptureStdout();
  // With the "jm_**" pattern, numbers are padded to two digits, so the files are named jm_01 to
  // jm_03 and no file jm_1 is written.
  w->Button5Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  for (const char* f : {"jm_01.tif", "jm_02.tif", "jm_03.tif"}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_FALSE(fs::exists("jm_1.tif"));
  const std::vector<std::string> read = open_serie(w, "jm_**.tif", "jm_01.tif", "1");
  EXPECT_EQ(read, (std::vector<std::string>{"jm_01.tif", "jm_02.tif", "jm_03.tif"}));
  mt::respond_message(ui::mrOk, "open serie: no file none_01.tif");
  EXPECT_TRUE(open_serie(w, "none_**.tif", "none_01.tif", "1").empty());
}

TEST_F(Catalogue, SaveSerieRefusesOverwritingAndChoosesTheFormat) {
  put("a", 1);
  put("b", 2);
  Tim_mask* w = open();
  w->im_lista->SetSelected(0, true);
  w->im_lista->SetSelected(1, true);
  // A name without a marker cannot number two images, so the save is refused with a message about
  // overwriting.
  w->gen_name->SetText("same.tif");
  mt::respond_message(ui::mrOk, "overwrite");
  w->Button5Click(nullptr);
  EXPECT_FALSE(fs::exists("same.tif"));
  w->inc_set->SetText("0");
  w->gen_name->SetText("p_*.tif");
  mt::respond_message(ui::mrOk, "increment");
  w->Button5Click(nullptr);
  EXPECT_FALSE(fs::exists("p_1.tif"));
  // One image may go to a fixed name.
  w->inc_set->SetText("1");
  w->im_lista->SetSelected(1, false);
  // With only one image selected, a name without a marker is accepted.
  w->gen_name->SetText("one.tif");
  ::testing::internal::CaptureStdout();
  w->Button5Click(nullptr);
  // JPEG wins over DM3 when both are checked.
  w->im_lista->SetSelected(1, true);
  w->jp->SetChecked(true);
  w->DM->SetChecked(true);
  w->gen_name->SetText("j_*.jpg");
  w->Button5Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists("one.tif"));
  for (const char* f : {"j_1.jpg", "j_2.jpg"}) {
    // A JPEG stream begins with the bytes FF D8, which shows that the JPEG writer was used even
    // though DM3 was also checked.
    std::ifstream in(f, std::ios::binary);
    unsigned char magic[2] = {0, 0};
    in.read(reinterpret_cast<char*>(magic), 2);
    EXPECT_EQ(magic[0], 0xFF) << f;
    EXPECT_EQ(magic[1], 0xD8) << f;
  }
}

TEST_F(Catalogue, SaveSerieAsDm3ReportsAMissingTemplateAndGoesOn) {
  put("a", 1);
  put("b", 2);
  Tim_mask* w = open();
  w->im_lista->SetSelected(0, true);
  w->im_lista->SetSelected(1, true);
  w->DM->SetChecked(true);
  w->gen_name->SetText("d_*.dm3");
  // Without DOZERU the DM3 template is not found; the message comes once per image and the save
  // goes on to the next image, so two answers are queued.
  unsetenv("DOZERU");
  mt::respond_message(ui::mrOk, "failure: TEMPLATE file temp.dm3 not found!!");
  mt::respond_message(ui::mrOk, "failure: TEMPLATE file temp.dm3 not found!!");
  ::testing::internal::CaptureStdout();
  w->Button5Click(nullptr);
  ::testing::internal::GetCapturedStdout();
  // Pointing DOZERU at the built suite supplies the template, so the same command then writes both
  // files.
  setenv("DOZERU", MARVITEL_SUITE_DIR, 1);
  // With the template (from the built suite) both are written.
  w->Button5Click(nullptr);
  EXPECT_TRUE(fs::exists("d_1.dm3"));
  EXPECT_TRUE(fs::exists("d_2.dm3"));
}

TEST_F(Catalogue, AppendingAStackDrawsItsImagesOnTheStrip) {
  put("kept", 5);
  image3D stack;
  // Two slices named "slice", with bases 50 and 90, make up the stack that is appended after
  // "kept".
  for (float base : {50.f, 90.f}) stack.add_image(numbered(6, 6, base, "slice"));
  ASSERT_NE(form->arc[2], nullptr);
  const gfx::Bitmap* before = form->arc[2]->Picture();
  // Samples a pixel of the third thumbnail before the append; if no picture exists yet, 0 stands
  // for the blank value.
  const TColor blank = before != nullptr ? const_cast<gfx::Bitmap*>(before)->Pixels(2, 1) : 0;
  form->archive.append_stack(stack);
  EXPECT_EQ(archive_names(), (std::vector<std::string>{"kept", "slice", "slice"}));
  // Appending the stack must not move arg1 away from the index 0 it had before.
  EXPECT_EQ(form->archive.get_arg1_index(), 0) << "arg1 stays on the image it named";
  gfx::Bitmap* shown = form->arc[2]->Picture();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->Pixels(2, 1), blank) << "the third thumbnail shows the stack's second image";
}

}  // namespace
