// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform after a zoom and a region drag: the view shows the
// zoomed picture with the region's frame, and the tool bar carries its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdlib>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

TEST(ViewsScreen, ZoomAndRegionDragShowOnScreen) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // Dark 8-pixel checks on a 64 x 64 image.
  immagini image(64, 64, 1);
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) image.re[i][j] = static_cast<float>(((i / 8 + j / 8) % 2) * 100 + i);
  image.set_name("checks");
  Form1->archive.add_image(image);
  Form1->selzoom->user_select(1);
  Form1->immago1->user_mouse_down(ui::mbRight, {}, 20, 30);
  Form1->immago1->user_mouse_move({}, 90, 100);
  Form1->immago1->user_mouse_up(ui::mbRight, {}, 90, 100);
  testing::internal::GetCapturedStdout();
  QCoreApplication::processEvents();

  QWidget* window = qtbackend::widget_of(*Form1);
  QWidget* view = qtbackend::widget_of(*Form1->immago1);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(view, nullptr);
  // The zoomed picture: 128 pixels and its band.
  EXPECT_EQ(view->width(), 132);
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/views.png");
  const QPoint origin = view->mapTo(window, QPoint(0, 0));
  // The frame of the region (columns 10..45, rows 15..50 of the image at zoom 2) stands out in
  // white; the checks inside keep their two levels a zoomed check apart.
  const QRgb frame = shot.pixel(origin + QPoint(40, 30));
  EXPECT_EQ(qRed(frame), 255);
  EXPECT_EQ(qGreen(frame), 255);
  const QRgb dark = shot.pixel(origin + QPoint(2, 2));
  const QRgb light = shot.pixel(origin + QPoint(18, 2));
  EXPECT_LT(qGray(dark) + 40, qGray(light));
  // The tool bar's first button is the line profile, with its short caption.
  QWidget* button = qtbackend::widget_of(*Form1->tool_buttons[2]);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(button->isEnabled());

  Form1->Free();
  QCoreApplication::processEvents();
}

// A centred 9 x 15 image on screen: its pixel (0, 0) is drawn where numpy.fft.fftshift puts it, at
// row 4, column 7, and the picture carries no marker pixel of its own (pixel (1, 1) is the image's).
TEST(ViewsScreen, OddCentredImageShowsItsOriginAtTheMiddle) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  immagini image(9, 15, 1);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 15; j++) image.re[i][j] = i == 0 && j == 0 ? 1000.0f : 10.0f;
  image.centred = 1;
  image.set_name("centred");
  Form1->archive.add_image(image);
  testing::internal::GetCapturedStdout();
  QCoreApplication::processEvents();

  QWidget* window = qtbackend::widget_of(*Form1);
  QWidget* view = qtbackend::widget_of(*Form1->immago1);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(view, nullptr);
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/views_centred.png");
  const QPoint origin = view->mapTo(window, QPoint(0, 0));
  EXPECT_EQ(qGray(shot.pixel(origin + QPoint(7, 4))), 255);
  for (const QPoint p : {QPoint(1, 1), QPoint(0, 0), QPoint(8, 4), QPoint(7, 5)}) {
    const QRgb c = shot.pixel(origin + p);
    EXPECT_EQ(qRed(c), qBlue(c)) << p.x() << "," << p.y();
    EXPECT_EQ(qGray(c), 0) << p.x() << "," << p.y();
  }

  Form1->Free();
  QCoreApplication::processEvents();
}
