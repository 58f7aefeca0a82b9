// SPDX-License-Identifier: GPL-3.0-or-later
// The scanning and loop dialogs on the offscreen platform: their groups, fields and buttons shown
// inside the window, and the values filled from the parameter table and loop variables on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "mainwindow/loopcntr.h"
#include "mainwindow/scannings.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

// Every control is shown and lies inside the window; the picture has more than a few colours.
void expect_drawn(ui::Form& dialog, std::initializer_list<ui::Control*> controls, const char* file) {
  dialog.Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(dialog);
  ASSERT_NE(window, nullptr);
  const QRect inside(QPoint(0, 0), window->size());
  for (ui::Control* c : controls) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(inside.contains(r)) << c->Name();
  }
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> seen;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/" + file);
}

QString shown_text(ui::Control* c) {
  auto* e = dynamic_cast<QLineEdit*>(qtbackend::widget_of(*c));
  return e ? e->text() : QString();
}

}  // namespace

TEST(ScanLoopDialogsScreen, ScanningAndLoopDialogsShowTheirFields) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  testing::internal::GetCapturedStdout();

  auto* scan = new Tscannings(&::Application);
  expect_drawn(*scan,
               {scan->x0set, scan->xfset, scan->yfset, scan->psy, scan->nsc_y, scan->Button5, scan->Button10,
                scan->naplot, scan->waveplotstep, scan->seq_opt1, scan->seq_mem, scan->Button1, scan->Button6},
               "scannings.png");
  EXPECT_EQ(qtbackend::widget_of(*scan)->windowTitle(), QString("scannings"));
  EXPECT_EQ(shown_text(scan->yfset), QString("5.653"));  // every digit of the stored value
  EXPECT_EQ(shown_text(scan->psy), QString("0.177"));  // 5.653 over the 32 steps of an image scan of 32 points
  scan->Free();

  auto* loop = new Tloopcntr(&::Application);
  expect_drawn(*loop,
               {loop->scanv_set, loop->v0, loop->v2, loop->det0, loop->det2, loop->ndetset2, loop->th2,
                loop->detrmode, loop->Button1, loop->Button3},
               "loopcntr.png");
  EXPECT_EQ(qtbackend::widget_of(*loop)->windowTitle(), QString("loop control"));
  EXPECT_EQ(shown_text(loop->det2), QString("5.82"));  // the stored step, not rewritten from its count
  loop->Free();

  Form1->Free();
  QCoreApplication::processEvents();
}
