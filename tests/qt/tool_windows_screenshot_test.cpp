// SPDX-License-Identifier: GPL-3.0-or-later
// Every tool window and dialog on the offscreen platform at its designed size, each page of its
// page controls in front in turn; with MARVITEL_SHOT_DIR set the pictures are saved for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/windows/analysis_win.h"
#include "analysis/windows/gpa_window.h"
#include "mainwindow/aboutmask.h"
#include "mainwindow/colour_scale_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/image_catalogue.h"
#include "mainwindow/loopcntr.h"
#include "mainwindow/optionmask.h"
#include "mainwindow/quest_form.h"
#include "mainwindow/scannings.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/containers.h"
#include "processing/regualarisation.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "processing/windows/tie_form.h"
#include "profiletools/atomform.h"
#include "profiletools/profchooser.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/spacing_man.h"
#include "sample/windows/tiltform.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"
#include "simulation/windows/waller_form.h"
#include "strain/windows/bwcalc.h"
#include "strain/windows/elastic_control.h"
#include "strain/windows/fe_ms_form.h"
#include "strain/windows/spin_form.h"
#include "tests/qt/offscreen_main_window.h"

namespace {

void page_controls(ui::WinControl& parent, std::vector<ui::PageControl*>& found) {
  for (int i = 0; i < parent.ControlCount(); i++) {
    if (auto* p = dynamic_cast<ui::PageControl*>(parent.Controls(i))) found.push_back(p);
    if (auto* w = dynamic_cast<ui::WinControl*>(parent.Controls(i))) page_controls(*w, found);
  }
}

// Saves the window's picture as <name>.png in MARVITEL_SHOT_DIR (other characters than letters and
// digits in the name become "_").
void save(QWidget* window, std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR"))
    window->grab().toImage().save(QString(dir) + "/" + QString::fromStdString(name) + ".png");
}

// The form's shown controls whose on-screen widgets are not wholly inside the window (a menu bar
// pushes them down on screen).
std::vector<std::string> cut_on_screen(ui::Form& form) {
  std::vector<std::string> cut;
  QWidget* window = qtbackend::widget_of(form);
  for (int i = 0; i < form.ControlCount(); i++) {
    ui::Control* c = form.Controls(i);
    QWidget* w = c->Visible() ? qtbackend::widget_of(*c) : nullptr;
    if (w && !window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
      cut.push_back(c->Name());
  }
  return cut;
}

// Shows the form and saves a picture of it, then one with each page of its page controls in front.
void shoot(ui::Form& form, const std::string& name) {
  form.Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(cut_on_screen(form), std::vector<std::string>{});
  save(window, "window_" + name);
  std::vector<ui::PageControl*> pages;
  page_controls(form, pages);
  for (size_t k = 0; k < pages.size(); k++)
    for (int i = 0; i < pages[k]->PageCount(); i++) {
      pages[k]->SetActivePageIndex(i);
      QCoreApplication::processEvents();
      save(window, "window_" + name + "_" + pages[k]->Name() + "_" + pages[k]->Pages(i)->Caption());
    }
}

}  // namespace

// Every tool window and dialog on screen at its designed size: no control is cut by the window's
// edge; MARVITEL_SHOT_DIR keeps the pictures for review.
TEST(ToolWindowScreens, EveryWindowHoldsItsControls) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  testing::internal::GetCapturedStdout();  // the start lines
  const std::vector<std::pair<std::string, ui::Form*>> windows = {
      {"main", Form1},
      {"colosc", new Tcolosc(&::Application)},
      {"im_mask", new Tim_mask(&::Application)},
      {"spacing_man", new Tspacing_man(&::Application)},
      {"bwcalc", new TBWcalc(&::Application)},
      {"fems", new TFEMS(&::Application)},
      {"ela_win", new Tela_win(&::Application)},
      {"spinform", new Tspinform(&::Application)},
      {"tie", new TTIEForm(&::Application)},
      {"bip", new Tbip(&::Application)},
      {"dipole", new Tdipole(&::Application)},
      {"analysis_win", new Tanalysis_win(&::Application)},
      {"h_form", new Th_form(&::Application)},
      {"profchooser", new Tprofchooser(&::Application)},
      {"atomform", new TAtomform(&::Application)},
      {"aboutmask", new Taboutmask(&::Application)},
      {"scannings", new Tscannings(&::Application)},
      {"loopcntr", new Tloopcntr(&::Application)},
      {"optionmask", new Toptionmask(&::Application)},
      {"slic_gen", new Tslic_gen(&::Application)},
      {"uc_gen", new TUC_GEN(&::Application)},
      {"waller", new Twaller_form(&::Application)},
      {"cond", new Tcond(&::Application)},
      {"regularisation", new Tregualarisation(&::Application)},
      {"tilt", new Ttiltform(&::Application)},
      {"aber", new TAber(&::Application)},
      {"detdet", new Tdetdet(&::Application)},
      {"quest_form", new Tquest_form(&::Application)},
      {"quest_f2", new Tquest_f2(&::Application)},
  };
  for (const auto& [name, form] : windows) {
    SCOPED_TRACE(name);
    shoot(*form, name);
    if (form != Form1) form->Free();
  }
  Form1->Free();
  QCoreApplication::processEvents();
}

// The main window enlarged on screen: the first view's frame and picture grow by the gain, the
// second view moves along, and nothing is cut.
TEST(ToolWindowScreens, EnlargedMainWindowGrowsItsView) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  testing::internal::GetCapturedStdout();  // the start lines
  Form1->Show();
  QCoreApplication::processEvents();
  QWidget* frame = qtbackend::widget_of(*Form1->Bevel1);
  QWidget* view = qtbackend::widget_of(*Form1->immago1);
  QWidget* second = qtbackend::widget_of(*Form1->immago2);
  ASSERT_TRUE(frame && view && second);
  const QSize frame_size = frame->size(), view_size = view->size();
  const int second_left = second->x();
  Form1->SetClientWidth(Form1->ClientWidth() + 300);
  Form1->SetClientHeight(Form1->ClientHeight() + 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->size(), frame_size + QSize(300, 200));
  EXPECT_EQ(view->size(), view_size + QSize(300, 200));
  EXPECT_EQ(second->x(), second_left + 300);
  EXPECT_EQ(cut_on_screen(*Form1), std::vector<std::string>{});
  save(qtbackend::widget_of(*Form1), "window_main_enlarged");
  Form1->Free();
  QCoreApplication::processEvents();
}
