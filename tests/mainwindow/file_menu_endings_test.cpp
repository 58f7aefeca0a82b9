// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's ways out: ".tiff" names go to the TIFF readers and writer as ".tif" does; a plain
// 32-bit float TIFF gets the same account of what each open command reads from both; the commands
// that need a column sample name the endings OpenSample offers; a deleted large image gives its
// memory back to the system.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../image/tiff_builder.h"
#include "../support/sanitizer.h"
#include "menu_fixture.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;
using menu_testing::MenuFixture;

namespace {

class FileMenuEndings : public MenuFixture {
 protected:
  ui::MenuItem* item(const char* name) {
    ui::MenuItem* m = form->MainMenu1->find_item(name);
    EXPECT_NE(m, nullptr) << name;
    return m;
  }
  void choose(const char* name) {
    ::testing::internal::CaptureStdout();
    if (ui::MenuItem* m = item(name)) m->Click();
    console = ::testing::internal::GetCapturedStdout();
  }
  int images() { return form->archive.count(); }
  std::string console;
};

immagini ramp(int rows, int columns) {
  immagini image(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) image.re[i][j] = static_cast<float>(3 * i + j);
  return image;
}

// A plain little-endian TIFF of 32-bit floats, one strip, without the T32 parameter directory.
void write_plain_float_tiff(const std::string& path, int width, int length) {
  tiff_builder t(false);
  std::vector<float> values;
  for (int k = 0; k < width * length; k++) values.push_back(static_cast<float>(k));
  const std::uint32_t data = t.add_floats(values);
  const auto w = static_cast<std::uint32_t>(width), l = static_cast<std::uint32_t>(length);
  t.add_directory({{256, 4, 1, w},
                   {257, 4, 1, l},
                   {258, 3, 1, 32},
                   {259, 3, 1, 1},
                   {262, 3, 1, 1},
                   {273, 4, 1, data},
                   {277, 3, 1, 1},
                   {278, 4, 1, l},
                   {279, 4, 1, w * l * 4},
                   {339, 3, 1, 3}});
  t.save(path);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST_F(FileMenuEndings, TiffEndingsOpenAndSaveAsTif) {
  immagini t32 = ramp(6, 4);
  for (const char* name : {"a.tiff", "b.TIFF"}) {
    SCOPED_TRACE(name);
    t32.write_t32(name);
    const int before = images();
    mt::respond_open_file(name);
    choose("Opensimimage1");
    ASSERT_EQ(images(), before + 1) << console;
    EXPECT_EQ(form->archive.get_image(before).re[5][3], 18.f);
  }
  // Save Image writes the integer TIFF for ".tiff"; OpenExpImage reads it back.
  form->edit_options().tifbyt = 16;
  mt::respond_save_file("exported.tiff");
  choose("saveImage2");
  for (const char* name : {"exported.tiff", "exported.TIFF"}) {
    SCOPED_TRACE(name);
    if (std::string(name) != "exported.tiff") std::filesystem::copy_file("exported.tiff", name);
    const int before = images();
    mt::respond_open_file(name);  // no raw-binary dialog comes
    choose("OpenExpImage1");
    ASSERT_EQ(images(), before + 1) << console;
    const immagini& back = form->archive.get_image(before);
    EXPECT_EQ(back.nx, 6);
    EXPECT_EQ(back.ny, 4);
  }
  std::ifstream saved("exported.tiff", std::ios::binary);
  char header[2] = {};
  saved.read(header, 2);
  EXPECT_EQ(std::string(header, 2), "II");
}

TEST_F(FileMenuEndings, PlainFloatTiffIsRefusedAlikeByBothOpenCommands) {
  write_plain_float_tiff("plain.tif", 3, 2);
  const std::string both =
      "OpenExpImage reads 8- and 16-bit integer TIFF files, Open Image t32 reads T32 files (32-bit float "
      "with the parameter block this program and the simulation programs write)";
  const int before = images();
  mt::respond_open_file("plain.tif");
  mt::respond_message(ui::mrOk, "32 bits per sample, sample format 3: " + both);
  choose("OpenExpImage1");
  mt::respond_open_file("plain.tif");
  mt::respond_message(
      ui::mrOk,
      "This is not a T32 special tiff file !!! (a float image without the parameter block; " + both + ")");
  choose("Opensimimage1");
  EXPECT_EQ(images(), before);
}

TEST_F(FileMenuEndings, ColumnSampleCommandsNameTheEndingsOpenSampleOffers) {
  // A fresh recipe holds no atoms: each command refuses, pointing at the files OpenSample opens.
  const struct {
    const char* item;
    const char* command;
  } cases[] = {{"potential21", "Simulate > potential2"},
               {"FSMS1", "FS->MS"},
               {"singleSTEM1", "Simulate > old > singleSTEM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    mt::respond_message(ui::mrOk, std::string(c.command) +
                                      " works on the layered column sample, and none is made "
                                      "yet: make it in Sample > simple_gen or open it with File > "
                                      "OpenSample (a .ste or .sa1 file).");
    choose(c.item);
    EXPECT_EQ(console.find("(.s1)"), std::string::npos);
  }
}

TEST_F(FileMenuEndings, DeletingALargeImageGivesItsMemoryBack) {
  if (marvitel::testing::kSanitized) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory itself";
  {
    immagini large(4096, 4096, 1);
    for (int i = 0; i < 4096; i++) large.re[i][i] = 1.f;
    large.write_t32("large.tif");
  }
  malloc_trim(0);  // what writing the file left aside, so that the start is the workbench's own size
  const long before_kib = resident_kib();
  const int before = images();
  mt::respond_open_file("large.tif");
  choose("Opensimimage1");
  ASSERT_EQ(images(), before + 1) << console;
  const long open_kib = resident_kib();
  EXPECT_GT(open_kib - before_kib, 60 * 1024);  // the 64 MiB of floats are resident
  // The image's thumbnail, popup menu > delete.
  form->menuarc->Popup(form->arc[before - 1], 5, 5);
  ui::MenuItem* entry = form->menuarc->find_item("delete1");
  ASSERT_NE(entry, nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(entry->user_click());
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(images(), before);
  EXPECT_LT(resident_kib() - before_kib, 16 * 1024) << "before " << before_kib << " KiB, open " << open_kib;
}
