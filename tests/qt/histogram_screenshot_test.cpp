// SPDX-License-Identifier: GPL-3.0-or-later
// On the offscreen platform an image added to the archive shows in the first view and its
// histogram, with the display window, in the chart beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

QImage grab_of(QWidget* window, QWidget* part) {
  const QImage shot = window->grab().toImage();
  return shot.copy(QRect(part->mapTo(window, QPoint(0, 0)), part->size()));
}

int colours_in(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// Pixels whose red clearly exceeds green and blue (the histogram line) and the reverse for blue.
int tinted(const QImage& image, bool red) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) {
      const QColor c(image.pixel(x, y));
      const int a = red ? c.red() : c.blue(), b = red ? c.blue() : c.red();
      if (a > 150 && b < 100 && c.green() < 100) n++;
    }
  return n;
}

}  // namespace

TEST(HistogramScreen, AddedImageShowsInViewAndChart) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*Form1);
  QWidget* chart = qtbackend::widget_of(*Form1->eq_graf);
  QWidget* view = qtbackend::widget_of(*Form1->immago1);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(chart, nullptr);
  ASSERT_NE(view, nullptr);
  const QImage empty_chart = grab_of(window, chart);

  // A smooth two-peak image so the histogram has shape.
  immagini image(128, 128, 1);
  for (int r = 0; r < 128; r++)
    for (int c = 0; c < 128; c++) image.re[r][c] = static_cast<float>(c < 64 ? r : 2 * r + c);
  image.set_name("two peaks");
  Form1->archive.add_image(image);
  Form1->archive.get_arg(1).set_contrast_window(40, 200);
  Form1->archive.draw_arg1();
  Form1->refresh_plot();
  Form1->update_status();
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();

  const QImage chart_shot = grab_of(window, chart);
  const QImage view_shot = grab_of(window, view);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) {
    window->grab().toImage().save(QString(dir) + "/histogram.png");
  }
  EXPECT_GT(tinted(chart_shot, true), tinted(empty_chart, true) + 20);  // the histogram line
  EXPECT_GT(tinted(chart_shot, false), tinted(empty_chart, false) + 20);  // the window ramp
  EXPECT_GT(colours_in(view_shot), 16);  // the grey ramp of the image
  EXPECT_EQ(Form1->StatusBar1->PanelText(2), "MAN");

  Form1->Free();
  QCoreApplication::processEvents();
}
