// SPDX-License-Identifier: GPL-3.0-or-later
// The Debye-Waller dialog on the offscreen platform: the element fields with their read-outs, the
// table buttons below them, and a typed displacement shown as B and <u> on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

#include <cstdlib>

#include "tests/qt/offscreen_main_window.h"
#include "simulation/windows/waller_form.h"

TEST(WallerFormScreen, ShowsFieldsButtonsAndReadOuts) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // The dialog is created with the application as owner and shown on its own, after the main
  // window is built.
  auto* dialog = new Twaller_form(&::Application);
  dialog->Show();
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("waller_form"));
  // Each member is cast to ui::Control* so the braced list deduces a single element type.
  for (ui::Control* c : {static_cast<ui::Control*>(dialog->setz), static_cast<ui::Control*>(dialog->setmat),
                         static_cast<ui::Control*>(dialog->walset), static_cast<ui::Control*>(dialog->BVAL),
                         static_cast<ui::Control*>(dialog->Button1), static_cast<ui::Control*>(dialog->Button6)}) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
  }
  QWidget* b = qtbackend::widget_of(*dialog->BVAL);
  QWidget* load = qtbackend::widget_of(*dialog->Button6);
  // The load button's top must lie below the last row of the B read-out, so the two never overlap
  // vertically.
  EXPECT_GT(load->mapTo(window, QPoint(0, 0)).y(), b->mapTo(window, QPoint(0, 0)).y() + b->height() - 1);

  // A displacement is typed as a user would type it, and pending events run before the read-out is
  // checked.
  dialog->walset->user_set_text("0.1");
  QCoreApplication::processEvents();
  // The B read-out's widget has to be a line edit; otherwise the test stops here.
  auto* shown = dynamic_cast<QLineEdit*>(b);
  ASSERT_NE(shown, nullptr);
  // "0.790" matches B = 8π²u² for u = 0.1: 78.96 × 0.01 = 0.7896, shown to three decimals.
  EXPECT_EQ(shown->text(), QString("0.790"));

  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> seen;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/waller_form.png");
  // The dialog is freed before the main window, and the last event pass handles what their freeing
  // queued.
  dialog->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}
