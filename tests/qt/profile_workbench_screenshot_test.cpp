// SPDX-License-Identifier: GPL-3.0-or-later
// The profile workbench on the offscreen platform: opened from the Windows menu, it shows its list,
// two curves (arg1 red, arg2 blue) with chart markers on them, and the memo's lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QWidget>

#include <cmath>
#include <cstdlib>

#include "mainwindow/form1.h"
#include "platform/chart/chart.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"
#include "profiletools/profchooser.h"

namespace {

QImage grab_of(QWidget* window, QWidget* part) {
  const QImage shot = window->grab().toImage();
  return shot.copy(QRect(part->mapTo(window, QPoint(0, 0)), part->size()));
}

// Pixels of a strong red, strong blue, or near black.
int count_pixels(const QImage& image, int which) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) {
      const QColor c(image.pixel(x, y));
      if (which == 0 && c.red() > 150 && c.green() < 100 && c.blue() < 100) n++;
      if (which == 1 && c.blue() > 150 && c.green() < 100 && c.red() < 100) n++;
      if (which == 2 && c.red() < 40 && c.green() < 40 && c.blue() < 40) n++;
    }
  return n;
}

profili wave(const char* name, double phase) {
  profili p;
  for (int i = 0; i < 200; i++) p.add_point(0.05 * i, std::sin(0.05 * i + phase) + 1.5);
  p.set_name(name);
  return p;
}

}  // namespace

TEST(ProfileWorkbenchScreen, ShowsTwoCurvesWithMarkers) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  Form1->profiles.add(wave("sine", 0));
  Form1->profiles.add(wave("shifted", 1.2));
  Form1->MainMenu1->find_item("profiles1")->Click();
  Tprofchooser* w = profchooser;
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*w);
  QWidget* chart = qtbackend::widget_of(*w->graf1);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(chart, nullptr);
  const QImage empty = grab_of(window, chart);

  w->elenco->SetItemIndex(0);
  w->setarg1Click(nullptr);
  w->elenco->SetItemIndex(1);
  w->setarg2Click(nullptr);
  for (double x : {2.0, 4.5, 7.0}) {
    w->mouse_x = x;
    w->Add1Click(nullptr);
  }
  w->notem->Lines().Add("const=0.5\nA =3\n");
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();

  const QImage shot = grab_of(window, chart);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) window->grab().toImage().save(QString(dir) + "/profile_workbench.png");
  EXPECT_GT(count_pixels(shot, 0), count_pixels(empty, 0) + 150);  // arg1's line
  EXPECT_GT(count_pixels(shot, 1), count_pixels(empty, 1) + 150);  // arg2's line
  EXPECT_GT(count_pixels(shot, 2), count_pixels(empty, 2) + 40);   // three dark marker squares
  auto* memo = qobject_cast<QPlainTextEdit*>(qtbackend::widget_of(*w->notem));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), QString("...\n...\n...\nconst=0.5\nA =3"));

  // A line typed into the memo on screen comes back as the memo's lines.
  memo->setPlainText("typed\nlines");
  EXPECT_EQ(w->notem->Lines().Count(), 2);
  EXPECT_EQ(w->notem->Lines()[1], "lines");

  Form1->Free();
  QCoreApplication::processEvents();
}
