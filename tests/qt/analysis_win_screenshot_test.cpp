// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice analysis window on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QWidget>

#include <cstdlib>

#include "analysis/windows/analysis_win.h"
#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

TEST(AnalysisWindowScreen, ShowsItsControlsAndVariableList) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // Clicking the menu item is what creates the window and sets the global analysis_win, so the
  // pointer is read only after the click.
  Form1->MainMenu1->find_item("maxanalysis1")->Click();
  Tanalysis_win* w = analysis_win;
  ASSERT_NE(w, nullptr);
  // Runs pending events so the show and layout reach the Qt widgets before their state is read.
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*w);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("analysis_win"));
  auto* variables = qobject_cast<QComboBox*>(qtbackend::widget_of(*w->sel_var));
  ASSERT_NE(variables, nullptr);
  ASSERT_EQ(variables->count(), 26);
  EXPECT_EQ(variables->itemText(19), QString("(A1)"));
  // Button6 exists as a control, but the test expects its widget to stay hidden.
  QWidget* hidden = qtbackend::widget_of(*w->Button6);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->isVisible());
  const QImage shot = window->grab().toImage();
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/analysis_win.png");
  // Captions are drawn: dark pixels over the buttons' area.
  QWidget* fit = qtbackend::widget_of(*w->Button3);
  ASSERT_NE(fit, nullptr);
  const QImage part = shot.copy(QRect(fit->mapTo(window, QPoint(0, 0)), fit->size()));
  // A pixel with qGray below 100 counts as dark: black text (0) counts, a mid-grey button face
  // (about 128) does not; more than 20 such pixels over Button3 means its caption was painted.
  int dark = 0;
  for (int y = 0; y < part.height(); y++)
    for (int x = 0; x < part.width(); x++) dark += qGray(part.pixel(x, y)) < 100;
  EXPECT_GT(dark, 20);
  Form1->Free();
  QCoreApplication::processEvents();
}
