// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal windows on the offscreen platform: the unit-cell generator with its atom table and
// space-group tree (typing into a cell goes through the grid's events), the spacing table, the
// diffraction pattern and the sample editor's column picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "sample/windows/diff.h"
#include "sample/windows/sampleedit.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/uc_gen.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

QImage grab(ui::Form& form, const char* file) {
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(form);
  EXPECT_NE(window, nullptr);
  if (!window) return {};
  const QImage shot = window->grab().toImage();
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/" + file);
  return shot;
}

QImage part(ui::Form& form, ui::Control& control) {
  QWidget* window = qtbackend::widget_of(form);
  QWidget* w = qtbackend::widget_of(control);
  if (!window || !w) return {};
  return window->grab().toImage().copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
}

int count_if(const QImage& image, bool (*test)(const QColor&)) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) n += test(QColor(image.pixel(x, y)));
  return n;
}

// A gold cell built by the generator's "create".
void gold_cell() {
  auto* g = new TUC_GEN(&::Application);
  g->sg_index2->SetValue(225);
  g->lat_a->SetText("4.07825");
  g->atomlist->SetRowDelimited(1, "Au 0 0 0 1 0.08");
  g->Button1->Click();
  g->Free();
  std::snprintf(Form1->crystal_cell.file_name, sizeof Form1->crystal_cell.file_name, "gold");
}

class CrystalScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_offscreen_backend());
    build_main_window();
  }
  void TearDown() override {
    const std::string out = testing::internal::GetCapturedStdout();
    // Failures reported while the console was captured are in the output: show them.
    if (HasFailure())
      for (size_t p = out.find("Failure"); p != std::string::npos; p = out.find("Failure", p + 1))
        std::printf("%s\n", out.substr(p, 400).c_str());
    Form1->Free();
    Form1 = nullptr;
    QCoreApplication::processEvents();
  }
};

TEST_F(CrystalScreens, GeneratorTableTreeAndTypedSymbol) {
  auto* g = new TUC_GEN(&::Application);
  g->sg_index2->SetValue(227);
  g->atomlist->SetRowCount(4);
  g->atomlist->SetRowDelimited(1, "Si 0 0 0 1 0.08");
  g->Show();
  QCoreApplication::processEvents();
  auto* table = qobject_cast<QTableWidget*>(qtbackend::widget_of(*g->atomlist));
  auto* tree = qobject_cast<QTreeWidget*>(qtbackend::widget_of(*g->Tree1));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(table->item(0, 0)->text(), "atom");
  EXPECT_EQ(table->item(0, 5)->text(), "DW[A]");
  EXPECT_EQ(table->item(1, 0)->text(), "Si");
  EXPECT_EQ(tree->topLevelItemCount(), 7);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Cubic");
  // Selecting a cell and typing into it reach the grid's current cell and its edit events.
  table->setCurrentCell(2, 0);
  EXPECT_EQ(g->atomlist->Row(), 2);
  EXPECT_EQ(g->atomlist->Col(), 0);
  table->editItem(table->item(2, 0));
  auto* editor = table->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  for (char c : std::string("zn")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(editor, &press);
  }
  EXPECT_EQ(g->atomlist->Cells(0, 2), "zn");
  table->setCurrentCell(1, 1);  // moving on tidies the symbols
  EXPECT_EQ(g->atomlist->Cells(0, 2), "Zn");
  EXPECT_EQ(table->item(2, 0)->text(), "Zn");
  // The tree's selection reaches the control, so a double click picks the group.
  tree->setCurrentItem(tree->findItems("Pmmm", Qt::MatchExactly | Qt::MatchRecursive).value(0));
  ASSERT_NE(g->Tree1->Selected(), nullptr);
  g->Tree1DblClick(nullptr);
  EXPECT_EQ(g->sg_index2->Value(), 47);
  const QImage shot = grab(*g, "unit_cell_generator.png");
  EXPECT_GT(shot.width(), 600);
  g->Free();
}

TEST_F(CrystalScreens, SpacingTableOfGold) {
  gold_cell();
  Form1->S2Click(nullptr);
  spacing_man->BitBtn1->Click();
  QCoreApplication::processEvents();
  auto* table = qobject_cast<QTableWidget*>(qtbackend::widget_of(*spacing_man->Refl_list));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), static_cast<int>(Form1->crystal_cell.refls.size()) + 1);
  EXPECT_EQ(table->item(0, 3)->text(), "d_spacing");
  // d(111) of gold, a / sqrt(3) with a = 4.07825 A: 2.3545787 (shown with every digit it holds).
  EXPECT_NEAR(table->item(1, 3)->text().toDouble(), 2.3545787, 2e-6);
  EXPECT_EQ(qtbackend::widget_of(*spacing_man)->windowTitle(), "gold");
  const QImage shot = grab(*spacing_man, "spacing.png");
  EXPECT_GT(shot.height(), 300);
  spacing_man->Free();
}

TEST_F(CrystalScreens, DiffractionPatternOfGold) {
  gold_cell();
  Form1->DiffractionClick(nullptr);
  Diff->Chek_Index->SetChecked(true);
  Diff->show1->Click();
  grab(*Diff, "diffraction.png");
  const QImage pattern = part(*Diff, *Diff->diff_im);
  ASSERT_EQ(pattern.width(), 400);
  // Twenty outlined spots and their red index labels on white.
  EXPECT_GT(count_if(pattern, [](const QColor& c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }), 20 * 20);
  EXPECT_GT(count_if(pattern, [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }), 100);
  EXPECT_GT(count_if(pattern, [](const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }),
            300 * 300);
  Diff->Free();
}

TEST_F(CrystalScreens, SampleEditorColumnPicture) {
  Form1->sample_recipe.lattice.copy_from(builtin_lattice(0));
  Form1->sample_recipe.set_cell_text("Ga As Ga As", 0);
  Form1->sample_recipe.set_cell_text("Ga As Ga As", 1);
  auto* e = new Tsampleedit1(&::Application);
  e->cristaltype->SetItemIndex(0);
  e->sameditor->SetRowCount(4);
  e->sameditor->SetRowDelimited(1, "Ga As Ga As");
  e->sameditor->SetRowDelimited(2, "Ga As Ga As");
  e->count_cell_rows();
  e->draw_sample(e->n_cell_rows);
  e->Show();
  grab(*e, "sample_editor.png");
  const QImage picture = part(*e, *e->Imagine1);
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(count_if(picture, [](const QColor& c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }), 50);
  EXPECT_GT(count_if(picture, [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }), 50);
  e->Free();
}

}  // namespace
