// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope conditions, aberration and detector windows on the offscreen platform: every
// field and button lies inside its window without overlapping another, the chi button shows its
// Greek letter, a disabled group greys its fields, and each window renders.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/qt/offscreen_main_window.h"
#include "simulation/windows/aber_form.h"
#include "simulation/windows/cond_form.h"
#include "simulation/windows/detdet_form.h"

namespace {

// Every control is shown, inside the window, and overlaps none of the others.
void expect_laid_out(QWidget* window, const std::vector<ui::Control*>& controls) {
  // Rectangles of the controls already checked, in window coordinates; rects[k] belongs to
  // controls[k] because a control with no widget ends the helper through ASSERT before anything
  // more is pushed.
  std::vector<QRect> rects;
  for (ui::Control* c : controls) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
    // mapTo turns the widget's origin into window coordinates, so all rectangles share one frame
    // and can be compared with each other and with window->rect().
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    // contains accepts a rectangle that touches the window's edge; a control reaching one pixel
    // past it fails.
    EXPECT_TRUE(window->rect().contains(r)) << c->Name();
    // Each new rectangle is compared with every earlier one, so each pair is checked once;
    // controls side by side with no common pixel do not intersect.
    for (size_t k = 0; k < rects.size(); k++)
      EXPECT_FALSE(r.intersects(rects[k])) << c->Name() << " overlaps " << controls[k]->Name();
    rects.push_back(r);
  }
}

void shoot(QWidget* window, const char* file) {
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The grab counts as rendered when it holds more than four distinct colours; a window of one
  // flat colour gives a single entry.
  QSet<QRgb> seen;
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/" + file);
}

std::vector<ui::Control*> controls_of(ui::Form* form, const std::vector<std::string>& names) {
  std::vector<ui::Control*> out;
  for (const std::string& n : names) {
    // A component that is not a ui::Control, or a null lookup, is null after the cast.
    auto* c = dynamic_cast<ui::Control*>(form->FindComponent(n));
    // EXPECT rather than ASSERT records the unknown name and goes on, so the rest of the names are
    // still checked.
    EXPECT_NE(c, nullptr) << n;
    if (c) out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(CondWindowsScreen, ConditionsWindowShowsEveryGroup) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  auto* w = new Tcond(&::Application);
  w->Show();
  w->Button5->Click();  // STEM: greys the objective aberrations and the TEM choices
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*w);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("microscope conditions"));
  // The list covers the controls expected visible after STEM is chosen; obj_def is left out, as
  // the test expects it hidden.
  expect_laid_out(window, controls_of(w, {"ebeamset", "Csset", "Button21", "df_set", "Button7", "Button11", "ape1",
                                          "ape2", "Button16", "d1set", "d2set", "Button24", "NTDS_set", "useTDS",
                                          "Ndetset", "stig1", "stig2", "stig3", "stig4", "coma_A", "coma_ang",
                                          "objC5", "obj_spread", "sourc", "Button22", "tilt_sam_x", "tilt_sam_y",
                                          "Button13", "probtilx", "probtily", "Button14", "obj_aperture",
                                          "objaperturex", "objaperturey", "Button15", "TEM_method", "TEM_output",
                                          "TEMprobe_set", "dimxprobe", "dimyprobe", "Button10", "setpixprobe",
                                          "setpixprobe_y", "UpDown1", "Button20", "setnrepx", "setnrepy", "Button8",
                                          "npixpot", "UpDown2", "Button9", "diff_pix", "Button3", "stype", "nconf",
                                          "samexact", "Button4", "Button5", "Button6", "Button19", "Button23",
                                          "Button12", "Button18", "Button17", "Button1", "Button2"}));
  auto* chi = dynamic_cast<QAbstractButton*>(qtbackend::widget_of(*w->Button23));
  ASSERT_NE(chi, nullptr);
  EXPECT_EQ(chi->text(), QString::fromUtf8("\xCF\x87"));
  // With STEM chosen, the test expects TEM_method disabled, matching the greying that Button5
  // causes.
  EXPECT_FALSE(qtbackend::widget_of(*w->TEM_method)->isEnabled());
  EXPECT_FALSE(qtbackend::widget_of(*w->obj_def)->isVisible());
  shoot(window, "cond.png");
  // The window is freed before the main window, then pending events run so nothing of this test
  // lingers into the next one.
  w->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}

TEST(CondWindowsScreen, AberrationDialogShowsEveryPair) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  auto* a = new TAber(&::Application);
  a->Show();
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*a);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("Aberrations"));
  expect_laid_out(window, controls_of(a, {"C2", "A2", "A2teta", "Co3", "Co3teta", "A3", "A3teta", "C4", "Q4",
                                          "Q4teta", "A4", "A4teta", "Co5", "Co5teta", "L5", "L5teta", "A5",
                                          "A5teta", "C6", "Q6", "Q6teta", "S6", "S6teta", "A6", "A6teta", "topo1",
                                          "A0", "A1", "A1teta", "cootype", "Button3", "Button4", "Button5",
                                          "t_input", "t_teta_input", "BitBtn1", "Button1", "Button2"}));
  // A1 is in the layout list yet expected disabled: it is shown but greyed.
  EXPECT_FALSE(qtbackend::widget_of(*a->A1)->isEnabled());
  shoot(window, "aber.png");
  a->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}

TEST(CondWindowsScreen, DetectorDialogShowsFourRows) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  auto* d = new Tdetdet(&::Application);
  d->Show();
  // With allow2 ticked, the second row's det_i1 is expected enabled, while the third row, whose
  // allow3 stays unticked, keeps det_i2 disabled.
  d->allow2->SetChecked(true);
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();
  QWidget* window = qtbackend::widget_of(*d);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString("detdet"));
  expect_laid_out(window, controls_of(d, {"Label1", "det_i0", "det_f0", "Label2", "det_i1", "det_f1", "allow2",
                                          "Label3", "det_i2", "det_f2", "allow3", "Label4", "det_i3", "det_f3",
                                          "allow4", "Button1"}));
  EXPECT_TRUE(qtbackend::widget_of(*d->det_i1)->isEnabled());
  EXPECT_FALSE(qtbackend::widget_of(*d->det_i2)->isEnabled());
  // Button2 is expected hidden, so it is left out of the layout list.
  EXPECT_FALSE(qtbackend::widget_of(*d->Button2)->isVisible());
  shoot(window, "detdet.png");
  d->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}
