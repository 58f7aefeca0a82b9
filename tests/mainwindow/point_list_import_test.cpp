// SPDX-License-Identifier: GPL-3.0-or-later
// File > OpenExpImage of a ".spa" point list: a 50 x 50 surface through triangles of the points,
// run headless through the menu handler; bad lists give a message and leave the archive as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/answers.h"

namespace mt = marvitel::testing;

namespace {

class PointListImport : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    form = Form1;
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { form->Free(); }
  // Opens the file through the menu, answering the message expected (if any); returns the console.
  std::string open(const std::string& path, const char* message = nullptr) {
    mt::respond_open_file(path);
    if (message != nullptr) mt::respond_message(ui::mrOk, message);
    testing::internal::CaptureStdout();
    form->OpenExpImage1Click(nullptr);
    return testing::internal::GetCapturedStdout();
  }
  TForm1* form = nullptr;
};

}  // namespace

TEST_F(PointListImport, SpaFileBecomesA50By50Surface) {
  {
    std::ofstream f("surface.spa");
    // z = 2x + 3y + 1 at the corners of [-1, 3] x [0, 5] and two inner points.
    for (auto [x, y] : {std::pair{-1.0, 0.0}, {3.0, 0.0}, {3.0, 5.0}, {-1.0, 5.0}, {1.0, 2.0}, {0.5, 4.0}})
      f << x << " " << y << " " << 2 * x + 3 * y + 1 << "\n";
  }
  const int before = form->archive.count();
  const std::string out = open("surface.spa");
  ASSERT_EQ(form->archive.count(), before + 1);
  const immagini& img = form->archive.get_arg(1);
  ASSERT_EQ(img.nx, 50);
  ASSERT_EQ(img.ny, 50);
  EXPECT_EQ(img.type, 1);
  EXPECT_NEAR(img.size_x, 4.0, 1e-9);
  EXPECT_NEAR(img.size_y, 5.0, 1e-9);
  EXPECT_NE(out.find("was inside"), std::string::npos);
  for (int r = 0; r < 50; r++)
    for (int c = 0; c < 50; c++) {
      const double x = r * 4.0 / 50.0001 - 1 + 0.0001, y = c * 5.0 / 50.0001 + 0.0001;
      ASSERT_NEAR(img.re[r][c], 2 * x + 3 * y + 1, 1e-4) << r << "," << c;
    }
}

TEST_F(PointListImport, BadListsGiveAMessageAndAppendNothing) {
  std::ofstream("two.spa") << "0 0 1\n1 1 2\n";
  std::ofstream("word.spa") << "0 0 1\n1 0 2\n0 1 three\n";
  std::ofstream("line.spa") << "0 0 1\n0 1 2\n0 2 3\n";
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"two.spa", "the point list holds 2 points; at least 3 are needed"},
               {"word.spa", "line 3 of the point list is not three numbers x y z"},
               {"line.spa", "the points of the list cover no area in x and y"}};
  const int before = form->archive.count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    open(k.file, k.message);
    EXPECT_EQ(mt::unused_answers(), "");
    EXPECT_EQ(form->archive.count(), before);
  }
}
