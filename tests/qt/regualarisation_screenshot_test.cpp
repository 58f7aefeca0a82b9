// SPDX-License-Identifier: GPL-3.0-or-later
// The regularisation dialog on the offscreen platform: it shows its group, fields, scheme choice
// and buttons, and the picture is not blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>

#include "platform/qt/qt_backend.h"
#include "processing/regualarisation.h"

TEST(RegularisationScreen, ShowsFieldsSchemeAndButtons) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 0;
  ASSERT_TRUE(qtbackend::install(argc, nullptr));
  auto* dialog = new Tregualarisation(&::Application);
  dialog->Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("regualarisation"));
  for (ui::Control* c : {static_cast<ui::Control*>(dialog->setlam), static_cast<ui::Control*>(dialog->metodo),
                         static_cast<ui::Control*>(dialog->Ok), static_cast<ui::Control*>(dialog->SNest)}) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
  }
  // The scheme group lies right of the weight field and the buttons below both.
  QWidget* lam = qtbackend::widget_of(*dialog->setlam);
  QWidget* scheme = qtbackend::widget_of(*dialog->metodo);
  QWidget* ok = qtbackend::widget_of(*dialog->Ok);
  EXPECT_GT(scheme->mapTo(window, QPoint(0, 0)).x(), lam->mapTo(window, QPoint(0, 0)).x() + lam->width() - 1);
  EXPECT_GT(ok->mapTo(window, QPoint(0, 0)).y(), scheme->mapTo(window, QPoint(0, 0)).y() + scheme->height() - 1);

  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> seen;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/regualarisation.png");
  dialog->Free();
  QCoreApplication::processEvents();
}
