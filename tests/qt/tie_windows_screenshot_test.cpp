// SPDX-License-Identifier: GPL-3.0-or-later
// The transport-of-intensity, biprism and dipole windows on the offscreen platform: each shows its
// controls where it lays them, with a picture that is not blank.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "processing/windows/tie_form.h"

namespace {

// A failed ASSERT here only returns from this helper, so the calling test goes on to the next
// window.
void expect_shown(ui::Form* form, const char* title, const std::vector<ui::Control*>& controls, const char* file) {
  form->Show();
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString(title));
  for (ui::Control* c : controls) {
    QWidget* w = qtbackend::widget_of(*c);
    ASSERT_NE(w, nullptr) << c->Name();
    EXPECT_TRUE(w->isVisible()) << c->Name();
    // The control's top-left corner is mapped into window coordinates; the left, right and bottom
    // edges are checked against the window, not the top.
    const QPoint p = w->mapTo(window, QPoint(0, 0));
    EXPECT_GE(p.x(), 0) << c->Name();
    EXPECT_LE(p.x() + w->width(), window->width()) << c->Name();
    EXPECT_LE(p.y() + w->height(), window->height()) << c->Name();
  }
  const QImage shot = window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> seen;
  // Every pixel is scanned, not a sample; more than four distinct colours means the window was
  // painted.
  for (int y = 0; y < shot.height(); y++)
    for (int x = 0; x < shot.width(); x++) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4);
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/" + file);
}

}  // namespace

TEST(TieWindowsScreen, ShowTheirControls) {
  // The last argument 0 keeps any QT_QPA_PLATFORM already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The backend is installed with no command-line arguments: a zero count and a null argument
  // list.
  int argc = 0;
  ASSERT_TRUE(qtbackend::install(argc, nullptr));

  auto* tie = new TTIEForm(&::Application);
  expect_shown(tie, "TIEForm", {tie->dedef, tie->Met, tie->Bou, tie->PhOn, tie->Sc1, tie->Igt0, tie->Button1},
               "tie_form.png");
  // The differential lists stay hidden until their box is checked.
  EXPECT_FALSE(qtbackend::widget_of(*tie->lis1)->isVisible());
  // Checking the box has to show the list once pending events have run.
  tie->Diffon->SetChecked(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(qtbackend::widget_of(*tie->lis1)->isVisible());

  auto* b = new Tbip(&::Application);
  expect_shown(b, "biprism", {b->b1, b->b2, b->prop1, b->UpDown3}, "biprism.png");

  auto* d = new Tdipole(&::Application);
  expect_shown(d, "dipole", {d->Edit[1], d->Edit[20], d->UpDown[20], d->Button1, d->Button5, d->son}, "dipole.png");

  // Each form is cast to ui::Form* so the braced list has a single element type; all three are
  // freed before the final event pass.
  for (ui::Form* f : {static_cast<ui::Form*>(tie), static_cast<ui::Form*>(b), static_cast<ui::Form*>(d)}) f->Free();
  QCoreApplication::processEvents();
}
