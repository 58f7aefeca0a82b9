// SPDX-License-Identifier: GPL-3.0-or-later
// The GPA window on the offscreen platform, opened from Windows > GPA after the two g-vectors were
// measured and the axes set: its picture shows the red and blue vector arrows and the green and
// black axes, and its check list, options and unalias group are on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/windows/gpa_window.h"
#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

// A transform holding one blurred spot at the centred position (r, c), with a region around it.
int spot(double r, double c) {
  const int n = 128;
  immagini t(n, n, 2);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int ci = (i + n / 2) % n, cj = (j + n / 2) % n;
      t.re[i][j] = static_cast<float>(std::exp(-((ci - r) * (ci - r) + (cj - c) * (cj - c)) / 3.0));
      t.im[i][j] = 0;
    }
  t.set_roi(image_rect{static_cast<int>(c) - 6, static_cast<int>(r) - 6, static_cast<int>(c) + 6,
                       static_cast<int>(r) + 6});
  return Form1->archive.add_image(t);
}

int count_near(const QImage& image, QColor target) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) {
      const QColor c(image.pixel(x, y));
      n += std::abs(c.red() - target.red()) + std::abs(c.green() - target.green()) +
               std::abs(c.blue() - target.blue()) < 40;
    }
  return n;
}

TEST(GpaWindowScreen, ShowsArrowsAxesAndControls) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  const int a = spot(64 + 20, 64 + 9), b = spot(64 - 7, 64 + 18);
  Form1->archive.arg_index[0] = a;
  Form1->archive.arg_index[1] = b;
  Form1->archive.arg_list[0] = Form1->archive.arg_list[1] = 1;
  Form1->Quarv1Click(nullptr);
  ASSERT_NE(h_form, nullptr);
  h_form->Button5->Click();
  h_form->Button8->Click();
  testing::internal::GetCapturedStdout();
  QCoreApplication::processEvents();

  QWidget* window = qtbackend::widget_of(*h_form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("quarv method"));
  for (ui::Control* c : {static_cast<ui::Control*>(h_form->Variab_set), static_cast<ui::Control*>(h_form->Button12),
                         static_cast<ui::Control*>(h_form->Button13), static_cast<ui::Control*>(h_form->rotang)}) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
  }
  EXPECT_FALSE(qtbackend::widget_of(*h_form->Button7)->isVisible());

  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QWidget* picture = qtbackend::widget_of(*h_form->Image1);
  ASSERT_NE(picture, nullptr);
  const QImage drawing = shot.copy(QRect(picture->mapTo(window, QPoint(0, 0)), picture->size()));
  EXPECT_GT(count_near(drawing, QColor(255, 0, 0)), 20);    // vector 1
  EXPECT_GT(count_near(drawing, QColor(0, 0, 255)), 20);    // vector 2
  EXPECT_GT(count_near(drawing, QColor(0, 128, 0)), 60);    // y axis
  EXPECT_GT(count_near(drawing, QColor(0, 0, 0)), 60);      // x axis
  EXPECT_GT(count_near(drawing, QColor(255, 255, 255)), 1000);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/gpa_window.png");
  Form1->Free();
  Form1 = nullptr;
  QCoreApplication::processEvents();
}

}  // namespace
