// SPDX-License-Identifier: GPL-3.0-or-later
// The tilt and zone-axis dialog on the offscreen platform, with its Laue-centre and tilt groups
// shown: every edit and button is laid out inside the dialog and none overlaps another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "tests/qt/offscreen_main_window.h"
#include "sample/windows/tiltform.h"

TEST(TiltDialogScreen, ShowsAxesLaueCentreAndTiltGroups) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // Both optional groups are switched on before Show so they are part of the first layout.
  auto* t = new Ttiltform(&::Application);
  t->show_laue_centre(true);
  t->show_tilt_angles(true);
  t->Show();
  QCoreApplication::processEvents();
  // Output written while building and showing the dialog is discarded.
  testing::internal::GetCapturedStdout();

  QWidget* window = qtbackend::widget_of(*t);
  ASSERT_NE(window, nullptr);
  // The dialog's title is expected to be "ok".
  EXPECT_EQ(window->windowTitle(), QString("ok"));
  const std::vector<ui::Control*> shown = {t->zax1, t->zax3, t->xax2, t->yax3, t->ok,     t->useUC, t->clc_i,
                                           t->clc_k, t->Button3, t->tiltx, t->tilty, t->Button4, t->Button1,
                                           t->Button2};
  // Each control's rectangle is checked against all rectangles collected before it, so every pair
  // in the list is tested once for overlap; k in the message is the earlier control's index.
  std::vector<QRect> rects;
  for (ui::Control* c : shown) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    // contains succeeds only if the whole rectangle lies inside the dialog, so a control cut by
    // any edge fails.
    EXPECT_TRUE(window->rect().contains(r)) << c->Name();
    for (size_t k = 0; k < rects.size(); k++) EXPECT_FALSE(r.intersects(rects[k])) << c->Name() << " " << k;
    rects.push_back(r);
  }
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> seen;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/tilt_dialog.png");
  // The dialog is freed before the main window; Form1 is not reset to null here.
  t->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}
