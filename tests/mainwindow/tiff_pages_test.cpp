// SPDX-License-Identifier: GPL-3.0-or-later
// File > OpenExpImage on TIFF files that tifffile writes: a file of several pages opens its first
// page and says how many the file holds; a tiled file and a file cut short are refused with the
// reader's line and the reason (the tile size, and where the file ends of the bytes its pixels
// need, as tifffile reports the strip's offset and byte count).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "menu_fixture.h"
#include "platform/headless/answers.h"
#include "platform/os/process.h"

namespace {

namespace mt = marvitel::testing;

class TiffPages : public menu_testing::MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    const char* script = R"(
import numpy as np, tifffile
with tifffile.TiffWriter('four.tif') as t:
    for k in range(4):
        t.write((k * 1000 + np.arange(16 * 24).reshape(16, 24)).astype(np.uint16), contiguous=False)
with tifffile.TiffWriter('two.tif') as t:
    t.write(np.full((8, 10), 7, np.uint8), contiguous=False)
    t.write(np.full((20, 30), 9, np.uint8), contiguous=False)
tifffile.imwrite('tiled.tif', np.arange(64 * 64).reshape(64, 64).astype(np.uint8), tile=(16, 16))
tifffile.imwrite('whole.tif', np.arange(64 * 64).reshape(64, 64).astype(np.uint16))
with tifffile.TiffFile('whole.tif') as f:
    p = f.pages[0]
    end = p.dataoffsets[0] + p.databytecounts[0]
data = open('whole.tif', 'rb').read()
cut = p.dataoffsets[0] + p.databytecounts[0] // 2
open('cut.tif', 'wb').write(data[:cut])
open('cut.txt', 'w').write('%d %d' % (cut, end))
)";
    have_tifffile = os::run_program("/usr/bin/python3", {"-c", script}) == 0;
  }
  // Opens the file; `refusal` is text the refusing message must contain ("" when none comes).
  std::string open(const std::string& path, const std::string& refusal = "") {
    mt::respond_open_file(path);
    if (!refusal.empty()) mt::respond_message(ui::mrOk, refusal);
    ::testing::internal::CaptureStdout();
    form->OpenExpImage1Click(nullptr);
    return ::testing::internal::GetCapturedStdout();
  }
  bool have_tifffile = false;
};

TEST_F(TiffPages, FirstPageOfSeveralIsReadAndSaid) {
  if (!have_tifffile) GTEST_SKIP() << "python3 with tifffile not available";
  const int before = form->archive.count();
  std::string out = open("four.tif");
  ASSERT_EQ(form->archive.count(), before + 1);
  EXPECT_NE(out.find("four.tif holds 4 pages: page 1 of 4 (24 x 16) read"), std::string::npos) << out;
  EXPECT_EQ(arg1().nx, 16);
  EXPECT_EQ(arg1().ny, 24);
  EXPECT_EQ(arg1().re[15][23], 16 * 24 - 1);  // page 1: k = 0

  out = open("two.tif");
  ASSERT_EQ(form->archive.count(), before + 2);
  EXPECT_NE(out.find("two.tif holds 2 pages: page 1 of 2 (10 x 8) read"), std::string::npos) << out;
  EXPECT_EQ(arg1().nx, 8);
  EXPECT_EQ(arg1().ny, 10);
  EXPECT_EQ(arg1().re[0][0], 7);

  // A file of one page says nothing of pages.
  out = open("whole.tif");
  ASSERT_EQ(form->archive.count(), before + 3);
  EXPECT_EQ(out.find("pages"), std::string::npos) << out;
}

TEST_F(TiffPages, TiledAndCutFilesSayWhy) {
  if (!have_tifffile) GTEST_SKIP() << "python3 with tifffile not available";
  const int before = form->archive.count();
  open("tiled.tif", "error -6 in reading damned file: tiled layout (tiles of 16 x 16)");
  EXPECT_EQ(form->archive.count(), before);

  long long cut = 0, end = 0;
  std::ifstream("cut.txt") >> cut >> end;
  ASSERT_GT(end, cut);
  ASSERT_EQ(static_cast<long long>(std::filesystem::file_size("cut.tif")), cut);
  open("cut.tif", "error -5 in reading damned file: the file ends at byte " + std::to_string(cut) + " of the " +
                     std::to_string(end) + " its pixels need");
  EXPECT_EQ(form->archive.count(), before);
}

}  // namespace
