// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: it shows, its views and histogram stand where they
// should, and the picture is not blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>

#include "mainwindow/form1.h"
#include "mainwindow/optionmask.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

// Counts the different pixel values in area, reading only every second row and column from its
// top-left corner, so a 1000 by 600 area costs at most 500 by 300 reads. Both ends are inclusive
// (QRect's right() and bottom()), so area must lie inside image or pixel() is asked for points
// outside it.
int colours_in(const QImage& image, const QRect& area) {
  QSet<QRgb> seen;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

}  // namespace

// Builds the main window as the program does, then checks the title, the first view's 360 by 360
// size, that the histogram lies right of the second view, and that the window and the chart area
// are not painted in one flat colour.
TEST(MainWindowScreen, ShowsNonBlankWorkbench) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // Reading the captured output ends the capture that build_main_window started; without it
  // standard output would stay redirected for the rest of the process.
  testing::internal::GetCapturedStdout();
  QCoreApplication::processEvents();

  QWidget* window = qtbackend::widget_of(*Form1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("Marvitel"));
  QWidget* view = qtbackend::widget_of(*Form1->immago1);
  QWidget* chart = qtbackend::widget_of(*Form1->eq_graf);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(chart, nullptr);
  // The first view is expected at exactly 360 by 360, so any layout change that resizes it fails
  // here.
  EXPECT_EQ(view->size(), QSize(360, 360));
  EXPECT_TRUE(view->isVisible());
  // The histogram stands right of both views.
  EXPECT_GT(chart->geometry().left(), qtbackend::widget_of(*Form1->immago2)->geometry().right());

  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 1000);
  // More than 4 sampled colours stands for a window that is not blank; a grab that only holds the
  // background fill gives far fewer.
  EXPECT_GT(colours_in(shot, shot.rect()), 4);
  const QRect chart_area(chart->mapTo(window, QPoint(0, 0)), chart->size());
  // intersected keeps the sampled rectangle inside the shot, so a chart reaching past the window's
  // edge cannot make colours_in read outside the image.
  EXPECT_GT(colours_in(shot, chart_area.intersected(shot.rect())), 2);

  Form1->Free();
  QCoreApplication::processEvents();
}

// The options dialog is made on a local copy of default_options and shown modelessly; its "nk_set"
// control is looked up by name and must have a visible widget.
TEST(MainWindowScreen, OptionsDialogShowsItsPages) {
  int argc = 0;
  // install is called with no arguments here, so the Qt application it needs must already have
  // been started by an earlier install in the process.
  ASSERT_TRUE(qtbackend::install(argc, nullptr));
  option_block record = default_options;
  auto* dialog = new Toptionmask(&::Application, record);
  dialog->Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("Options"));
  QWidget* nk = qtbackend::widget_of(*dialog->Find<ui::Control>("nk_set"));
  ASSERT_NE(nk, nullptr);
  EXPECT_TRUE(nk->isVisible());
  const QImage shot = window->grab().toImage();
  EXPECT_GT(colours_in(shot, shot.rect()), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/options.png");
  // The dialog is freed and the loop turned once, so events the free leaves queued run before the
  // next test.
  dialog->Free();
  QCoreApplication::processEvents();
}
