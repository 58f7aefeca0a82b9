// SPDX-License-Identifier: GPL-3.0-or-later
// The Bloch-wave window on the offscreen platform: its size, its edits and the table after a TEM
// run of primitive copper with the built tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "strain/windows/bwcalc.h"
#include "tests/qt/offscreen_main_window.h"

TEST(BlochScreens, WindowAndTableAfterTem) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // The cell is primitive cubic copper: group 221, a = b = c = 4 and one asymmetric atom;
  // set_bases is called after these edits, so whatever it derives uses them.
  unitcell_cl& cell = Form1->crystal_cell;
  cell.space_group = 221;
  cell.a = cell.b = cell.c = 4;
  atom_ cu;
  cu.set_symbol("Cu");
  cell.asym_atoms = {cu};
  cell.n_asym = 1;
  cell.set_bases();
  Form1->param_table.set(18, 200);
  Form1->BWcalc1Click(nullptr);
  ASSERT_NE(BWcalc, nullptr);
  TBWcalc& w = *BWcalc;
  w.ZA1->SetText("0");
  w.ZA3->SetText("1");
  w.Nbeams->SetText("5");
  // The run fills BW_list; row 0 holds the headers (item(0,1) reads "Eigenvalue"), so five beams
  // are expected to give six rows.
  w.Button1->Click();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(w);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "BWcalc");
  auto* table = qobject_cast<QTableWidget*>(qtbackend::widget_of(*w.BW_list));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 6);
  EXPECT_EQ(table->item(0, 1)->text(), "Eigenvalue");
  EXPECT_EQ(table->item(5, 0)->text(), "4");
  auto* beams = qobject_cast<QLineEdit*>(qtbackend::widget_of(*w.Nbeams));
  ASSERT_NE(beams, nullptr);
  EXPECT_EQ(beams->text(), "5");
  const QImage shot = window->grab().toImage();
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/bwcalc.png");
  EXPECT_GE(shot.width(), 695 - 20);
  EXPECT_GE(shot.height(), 584 - 60);
  // The table is drawn: its area is not one flat colour.
  const QImage grid = shot.copy(QRect(table->mapTo(window, QPoint(0, 0)), table->size()));
  bool varied = false;
  // Sampling every third pixel in both directions and stopping at the first one unlike pixel (0,0)
  // keeps the scan short; a table whose only other colour fell between the sampled pixels would
  // read as flat.
  for (int y = 0; y < grid.height() && !varied; y += 3)
    for (int x = 0; x < grid.width() && !varied; x += 3) varied = grid.pixel(x, y) != grid.pixel(0, 0);
  EXPECT_TRUE(varied);
  testing::internal::GetCapturedStdout();
  // The window and the main window are freed and their globals set to null, so a later test does
  // not find stale pointers.
  w.Free();
  BWcalc = nullptr;
  Form1->Free();
  Form1 = nullptr;
  QCoreApplication::processEvents();
}
