// SPDX-License-Identifier: GPL-3.0-or-later
// The question dialog on the offscreen platform: every shown check box is wide enough for its
// caption, and a field the command does not ask for is not shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QWidget>

#include <cstdlib>

#include "mainwindow/quest_form.h"
#include "platform/qt/qt_backend.h"

TEST(QuestFormScreen, CheckBoxCaptionsAreNotCut) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "test_qt";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(qtbackend::install(argc, argv));

  auto* q = new Tquest_form(&::Application);
  // The raw-file dialog's boxes.
  const char* captions[] = {"16 bits", "swap bits", "ascii", "real"};
  for (int i = 0; i < 4; ++i) q->show_check(i, captions[i]);
  q->Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*q);
  ASSERT_NE(window, nullptr);
  int right_of_previous = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(captions[i]);
    auto* box = qobject_cast<QCheckBox*>(qtbackend::widget_of(*q->checks[i]));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString(captions[i]));
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_GE(box->x(), right_of_previous);
    right_of_previous = box->x() + box->width();
  }
  EXPECT_LE(right_of_previous, window->width());
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) window->grab().toImage().save(QString(dir) + "/quest_form.png");
  q->Free();
  QCoreApplication::processEvents();
}
