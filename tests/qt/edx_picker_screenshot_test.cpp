// SPDX-License-Identifier: GPL-3.0-or-later
// The EDX line picker on the offscreen platform: opened from the workbench's tool button, its check
// list shows the lines added with their check marks, and a mark ticked on screen reaches the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QWidget>

#include <cstdlib>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "profiletools/atomform.h"
#include "profiletools/profchooser.h"
#include "tests/qt/offscreen_main_window.h"

TEST(EdxPickerScreen, ShowsPickedLinesWithTheirMarks) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  Form1->MainMenu1->find_item("profiles1")->Click();
  Tprofchooser* w = profchooser;
  ASSERT_NE(w, nullptr);
  w->EDX2->Click();
  TAtomform* picker = w->atom_picker;
  ASSERT_NE(picker, nullptr);
  picker->atomp->SetText("Cu");
  picker->BitBtn1->Click();
  picker->lista1->SetChecked(0, true);
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();

  QWidget* window = qtbackend::widget_of(*picker);
  auto* list = qobject_cast<QListWidget*>(qtbackend::widget_of(*picker->lista1));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("Atomlist"));
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QString("Cu K (1 8040.0)"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);

  const QImage shot = window->grab().toImage();
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/edx_picker.png");
  EXPECT_EQ(shot.size(), window->size());
  // Text of the lines and buttons: a fair number of dark pixels on the light window.
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 80;
  EXPECT_GT(dark, 200);

  // A mark ticked on screen reaches the check list; deleting a line on screen's model follows.
  list->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(picker->lista1->Checked(2));
  picker->lista1->DeleteItem(0);
  QCoreApplication::processEvents();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

  Form1->Free();
  QCoreApplication::processEvents();
}
