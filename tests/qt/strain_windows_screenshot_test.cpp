// SPDX-License-Identifier: GPL-3.0-or-later
// The strain tool windows on the offscreen platform, each opened from its Windows-menu entry: the
// elastic-models pages (dislocation page in front), the Howie-Whelan window with its filled domain
// table and the FE converter with its recipe table; a real button click runs its handler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <string>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "strain/windows/elastic_control.h"
#include "strain/windows/fe_ms_form.h"
#include "strain/windows/hw_window.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

// ASSERT macros cannot be used in a function that returns a value, so a missing widget is only
// recorded with EXPECT and an empty image is returned, which then fails the size checks.
QImage grab(ui::Form& form, const char* file) {
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(form);
  EXPECT_NE(window, nullptr);
  if (!window) return {};
  const QImage shot = window->grab().toImage();
  // The picture is written only when MARVITEL_SHOT_DIR is set, under the given file name.
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/" + file);
  return shot;
}

// Distinct colours of the picture: a blank or unpainted window has one or two.
size_t colours(const QImage& image) {
  // Every second pixel of every second row is sampled, a quarter of the picture, which is enough
  // to tell a painted window from a blank one.
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  return seen.size();
}

class StrainScreens : public ::testing::Test {
 protected:
  // An ASSERT failure here stops the test before its body runs, so no test touches Form1 without a
  // built main window.
  void SetUp() override {
    ASSERT_TRUE(install_offscreen_backend());
    build_main_window();
  }
  // TearDown runs even after a failed test, so the main window is always freed and the global
  // reset.
  void TearDown() override {
    const std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure())
      for (size_t p = out.find("Failure"); p != std::string::npos; p = out.find("Failure", p + 1))
        std::printf("%s\n", out.substr(p, 400).c_str());
    Form1->Free();
    Form1 = nullptr;
    QCoreApplication::processEvents();
  }
};

TEST_F(StrainScreens, ElasticModelsOnTheDislocationPage) {
  // The "elasticity" menu item must open the window and leave ela_win set.
  ASSERT_TRUE(Form1->MainMenu1->find_item("elasticity")->user_click());
  ASSERT_NE(ela_win, nullptr);
  QCoreApplication::processEvents();
  auto* tabs = qobject_cast<QTabWidget*>(qtbackend::widget_of(*ela_win->modelli1));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 6);
  // The dislocation page, index 3 of six, must be in front when the window opens.
  EXPECT_EQ(tabs->currentIndex(), 3);
  EXPECT_EQ(tabs->tabText(3), "dislocation");
  // A click on the on-screen "delete model" button reaches its handler.
  const int sizes[3] = {2, 2, 2};
  const double steps[3] = {1, 1, 1};
  // A 2 x 2 x 2 grid gives the delete button something to remove; after the click the grid's nodes
  // must be null.
  Form1->fe_grid.init_grid(sizes, steps);
  auto* del = qobject_cast<QPushButton*>(qtbackend::widget_of(*ela_win->Button12));
  ASSERT_NE(del, nullptr);
  del->click();
  EXPECT_EQ(Form1->fe_grid.nodes, nullptr);
  const QImage shot = grab(*ela_win, "elastic_models.png");
  EXPECT_GE(shot.width(), 500);
  EXPECT_GT(colours(shot), 4u);
}

TEST_F(StrainScreens, HowieWhelanWithItsDomainTable) {
  ASSERT_TRUE(Form1->MainMenu1->find_item("HWdriver1")->user_click());
  ASSERT_NE(HWwin, nullptr);
  // A 2 x 1 x 1 grid whose second node is given domain 4, so the table has a value other than the
  // default to show.
  const int sizes[3] = {2, 1, 1};
  const double steps[3] = {1, 1, 1};
  Form1->fe_grid.init_grid(sizes, steps);
  Form1->fe_grid.nodes[1][0][0].domain = 4;
  // Unlike the delete button above, this calls the control's Click directly rather than clicking
  // the on-screen widget.
  HWwin->Button9->Click();
  QCoreApplication::processEvents();
  auto* table = qobject_cast<QTableWidget*>(qtbackend::widget_of(*HWwin->domcomp));
  ASSERT_NE(table, nullptr);
  // The test expects 11 rows, the 4 set on the node in row 2, column 0, and "-1" in row 1, column
  // 1.
  EXPECT_EQ(table->rowCount(), 11);
  ASSERT_NE(table->item(2, 0), nullptr);
  EXPECT_EQ(table->item(2, 0)->text(), "4");
  EXPECT_EQ(table->item(1, 1)->text(), "-1");
  EXPECT_EQ(qtbackend::widget_of(*HWwin)->windowTitle(), "HWwin");
  const QImage shot = grab(*HWwin, "hw_driver.png");
  EXPECT_GE(shot.width(), 700);
  EXPECT_GT(colours(shot), 4u);
}

TEST_F(StrainScreens, FeConverterWithItsRecipeTable) {
  // The recipe table is checked without any click, so it must already be filled when the window
  // opens.
  ASSERT_TRUE(Form1->MainMenu1->find_item("FEMS2")->user_click());
  ASSERT_NE(FEMS, nullptr);
  QCoreApplication::processEvents();
  auto* table = qobject_cast<QTableWidget*>(qtbackend::widget_of(*FEMS->domcomp));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnCount(), 3);
  ASSERT_NE(table->item(1, 1), nullptr);
  EXPECT_EQ(table->item(1, 1)->text(), "##");
  EXPECT_EQ(qtbackend::widget_of(*FEMS)->windowTitle(), "Fe converter");
  const QImage shot = grab(*FEMS, "fe_converter.png");
  EXPECT_GE(shot.width(), 640);
  EXPECT_GT(colours(shot), 4u);
}

}  // namespace
