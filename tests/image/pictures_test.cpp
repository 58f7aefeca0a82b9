// SPDX-License-Identifier: GPL-3.0-or-later
// BMP and JPEG pictures into images, the rendered view saved as pictures or copied, damaged pictures refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/immagini.h"
#include "platform/gfx/bitmap.h"
#include "platform/headless/answers.h"
#include "platform/ui/clipboard.h"

namespace {

std::vector<char> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A pixel reads as its luminance 0.299 R + 0.587 G + 0.114 B (numpy: red 255 -> 76.245, green 255 ->
// 149.685, blue 255 -> 29.07, (3, 2, 1) -> 2.185); a grey level reads as itself.
TEST(Pictures, BmpIsReadRowForRowAsLuminance) {
  gfx::Bitmap picture(3, 2);
  picture.Fill(0);
  picture.SetPixel(0, 0, 255 * 65793);  // white
  picture.SetPixel(2, 1, 0x0000FF);     // pure red
  picture.SetPixel(1, 0, 0x010203);     // red 3, green 2, blue 1
  picture.SetPixel(2, 0, 0x00FF00);     // pure green
  picture.SetPixel(1, 1, 0xFF0000);     // pure blue
  ASSERT_TRUE(picture.SaveToFile("p.bmp"));
  immagini image;
  ASSERT_EQ(image.read_bmp("p.bmp"), 0);
  ASSERT_EQ(image.nx, 2);  // the picture's rows
  ASSERT_EQ(image.ny, 3);
  EXPECT_EQ(image.type, 1);
  EXPECT_EQ(image.re[0][0], 255.0f);
  EXPECT_FLOAT_EQ(image.re[1][2], 76.245f);
  EXPECT_FLOAT_EQ(image.re[0][1], 2.185f);
  EXPECT_FLOAT_EQ(image.re[0][2], 149.685f);
  EXPECT_FLOAT_EQ(image.re[1][1], 29.07f);
  EXPECT_FLOAT_EQ(image.re[1][0], 0.0f);
  EXPECT_DOUBLE_EQ(image.size_x, 2.0);
  EXPECT_DOUBLE_EQ(image.size_y, 3.0);
  char name[120];
  image.get_name(name);
  EXPECT_STREQ(name, "p.bmp");
}

// A JPEG reads as the same luminance as a BMP: white 255, a grey level 47 as 47.
TEST(Pictures, JpegReadsAsLuminanceAndKeepsThePictureSize) {
  gfx::Bitmap picture(300, 200);
  picture.Fill(0xFFFFFF);
  for (int x = 0; x < 300; x++)
    for (int y = 100; y < 200; y++) picture.SetPixel(x, y, 47 * 65793);
  ASSERT_TRUE(picture.SaveToJpegFile("white.jpg"));
  immagini image(2, 2, 2);  // a complex image becomes real
  ASSERT_EQ(image.read_jpeg("white.jpg"), 0);
  ASSERT_EQ(image.nx, 200);  // 200 rows of 300 columns
  ASSERT_EQ(image.ny, 300);
  EXPECT_EQ(image.type, 1);
  EXPECT_EQ(image.im, nullptr);
  EXPECT_NEAR(image.re[0][0], 255.0f, 1.0f);
  EXPECT_NEAR(image.re[50][150], 255.0f, 1.0f);
  EXPECT_NEAR(image.re[150][150], 47.0f, 1.0f);
  EXPECT_NEAR(image.re[199][299], 47.0f, 1.0f);
}

TEST(Pictures, DamagedPicturesLeaveTheImageUnchanged) {
  gfx::Bitmap picture(16, 16);
  picture.Fill(0x808080);
  ASSERT_TRUE(picture.SaveToFile("good.bmp"));
  ASSERT_TRUE(picture.SaveToJpegFile("good.jpg"));
  std::vector<char> bmp = slurp("good.bmp");
  std::vector<char> jpg = slurp("good.jpg");
  std::ofstream("cut.bmp", std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size() / 2));
  std::ofstream("cut.jpg", std::ios::binary).write(jpg.data(), static_cast<std::streamsize>(jpg.size() / 2));
  std::ofstream("noise.jpg") << "not a picture at all";
  struct attempt {
    const char* file;
    bool jpeg;
  };
  for (const attempt& a : {attempt{"cut.bmp", false}, attempt{"cut.jpg", true}, attempt{"noise.jpg", true},
                           attempt{"absent.bmp", false}}) {
    SCOPED_TRACE(a.file);
    immagini image;
    marvitel::testing::respond_message(ui::mrOk, std::string("cannot read ") + a.file);
    EXPECT_EQ(a.jpeg ? image.read_jpeg(a.file) : image.read_bmp(a.file), -1);
    EXPECT_EQ(image.nx, 2);  // the default image 1 1 / 0 1
    EXPECT_FLOAT_EQ(image.re[1][0], 0.0f);
    EXPECT_FLOAT_EQ(image.re[1][1], 1.0f);
  }
}

TEST(Pictures, SavedAndCopiedPicturesAreTheLastRendering) {
  immagini image(24, 16, 1);
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 16; j++) image.re[i][j] = static_cast<float>(i + 3 * j);
  image.renderable = 1;
  image.reset_roi();

  marvitel::testing::respond_message(ui::mrOk, "not been drawn");
  EXPECT_EQ(image.save_bitmap("early.bmp"), -1);
  EXPECT_FALSE(std::filesystem::exists("early.bmp"));

  image.render_preview();
  ASSERT_NE(image.bitmap, nullptr);
  const gfx::Bitmap& shown = *image.bitmap;
  ASSERT_FALSE(shown.Empty());

  // The files and the copy hold the image's 24 rows of 16 columns as drawn, without the band that
  // pads the rendering to 28 x 20.
  ASSERT_EQ(shown.Width(), 20);
  ASSERT_EQ(image.save_bitmap("view.bmp"), 0);
  gfx::Bitmap back;
  ASSERT_TRUE(back.LoadFromBmpFile("view.bmp"));
  ASSERT_EQ(back.Width(), 16);
  ASSERT_EQ(back.Height(), 24);
  for (int y = 0; y < back.Height(); y++)
    for (int x = 0; x < back.Width(); x++) ASSERT_EQ(back.GetPixel(x, y), shown.GetPixel(x, y)) << x << "," << y;

  ASSERT_EQ(image.save_jpeg("view.jpg"), 0);
  gfx::Bitmap jpeg;
  ASSERT_TRUE(jpeg.LoadFromJpegFile("view.jpg"));
  EXPECT_EQ(jpeg.Width(), 16);
  EXPECT_EQ(jpeg.Height(), 24);

  ui::clipboard().Clear();
  ASSERT_EQ(image.copy_to_clipboard(), 0);
  gfx::Bitmap copied;
  ASSERT_TRUE(ui::clipboard().GetBitmap(copied));
  ASSERT_EQ(copied.Width(), 16);
  EXPECT_EQ(copied.GetPixel(5, 5), shown.GetPixel(5, 5));
}

}  // namespace
