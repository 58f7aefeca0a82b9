// SPDX-License-Identifier: GPL-3.0-or-later
// The slice generator on the offscreen platform: the ball model of a small crystal with the red
// axes and the blue selection box drawn over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/offscreen_main_window.h"
#include "sample/windows/slic_gen.h"

namespace {

// 0 strong red, 1 strong blue, 2 grey (shaded balls).
int count_pixels(const QImage& image, int which) {
  int n = 0;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) {
      const QColor c(image.pixel(x, y));
      if (which == 0 && c.red() > 200 && c.green() < 60 && c.blue() < 60) n++;
      if (which == 1 && c.blue() > 200 && c.green() < 60 && c.red() < 60) n++;
      if (which == 2 && c.red() > 100 && c.red() == c.green() && c.green() == c.blue()) n++;
    }
  return n;
}

}  // namespace

TEST(SliceGeneratorScreen, BallModelWithAxesAndBox) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  SliceList& s = Form1->edit_supercell();
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 2; k++) {
        atom_ a;
        a.set_symbol((i + j + k) % 2 ? "O" : "Si");
        a.x = 1 + 2 * i;
        a.y = 1 + 2 * j;
        a.z = 1 + 2 * k;
        a.dw = 0.5;
        s.atoms.push_back(a);
      }
  for (int k = 0; k < 3; k++) {
    s.box.size[k] = 8;
    s.box.cell.m[k][k] = 2;
  }
  s.box.size[2] = 4;
  s.box.th = 2;
  s.reslice(2);
  for (int k = 0; k < 3; k++) {
    Form1->ball_model.box_lo[k] = 2;
    Form1->ball_model.box_hi[k] = k == 2 ? 3 : 6;
  }

  auto* w = new Tslic_gen(&::Application);
  w->showaxis->SetChecked(true);
  w->view_theta = 0.5;
  w->view_phi = 0.3;
  w->plotnow->Click();
  w->Show();
  QCoreApplication::processEvents();
  testing::internal::GetCapturedStdout();

  QWidget* window = qtbackend::widget_of(*w);
  QWidget* picture = qtbackend::widget_of(*w->modimage);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(picture, nullptr);
  const QImage full = window->grab().toImage();
  const QImage shot = full.copy(QRect(picture->mapTo(window, QPoint(0, 0)), picture->size()));
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) full.save(QString(dir) + "/slice_generator.png");
  EXPECT_EQ(shot.width(), 480);
  EXPECT_GT(count_pixels(shot, 2), 2000);  // 32 shaded balls
  EXPECT_GT(count_pixels(shot, 0), 60);    // the three axes and their labels
  EXPECT_GT(count_pixels(shot, 1), 300);   // the twelve edges of the box

  // In the view down z the picture is the model seen from +z: the red [1,0,0] axis runs down from
  // the origin and [0,1,0] to the right (the cell rows are 2 A long), drawn on the shown picture.
  w->view_theta = w->view_phi = 0;
  w->plotnow->Click();
  QCoreApplication::processEvents();
  const QImage zero_full = window->grab().toImage();
  const QImage zero = zero_full.copy(QRect(picture->mapTo(window, QPoint(0, 0)), picture->size()));
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) zero_full.save(QString(dir) + "/slice_generator_zero_view.png");
  int origin[2], x_end[2], y_end[2];
  ASSERT_GE(Form1->ball_model.aux_pixel(9, origin), 0);
  ASSERT_GE(Form1->ball_model.aux_pixel(12, x_end), 0);
  ASSERT_GE(Form1->ball_model.aux_pixel(11, y_end), 0);
  EXPECT_GT(x_end[1] - origin[1], 50);
  EXPECT_NEAR(x_end[0], origin[0], 1);
  EXPECT_GT(y_end[0] - origin[0], 50);
  EXPECT_NEAR(y_end[1], origin[1], 1);
  auto reddish = [&](int column, int row) {
    for (int dc = -1; dc <= 1; dc++)
      for (int dr = -1; dr <= 1; dr++) {
        const QColor c(zero.pixel(column + dc, row + dr));
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
      }
    return false;
  };
  EXPECT_TRUE(reddish(origin[0], (origin[1] + x_end[1]) / 2));
  EXPECT_TRUE(reddish((origin[0] + y_end[0]) / 2, origin[1]));

  // The controls without an effect are there all the same, each on its tab, inside the window
  // and with its caption drawn.
  struct OnTab {
    const char* tab;
    std::vector<ui::Control*> controls;
    const char* shot_name;
  } tabs[] = {
      {"TabGroup", {w->Button25, w->Button26, w->CheckBox1, w->CheckBox2, w->CheckBox3}, "slice_generator_group.png"},
      {"TabModify", {w->Button48}, "slice_generator_modify.png"},
      {"TabAxes", {w->CheckBox4}, "slice_generator_axes.png"},
      {"TabFFT", {w->Image1, w->Button55}, "slice_generator_fft.png"},
  };
  const QRect inside(QPoint(0, 0), window->size());
  for (const OnTab& t : tabs) {
    SCOPED_TRACE(t.tab);
    auto* page = w->Find<ui::TabSheet>(t.tab);
    ASSERT_NE(page, nullptr);
    w->pages->SetActivePage(page);
    QCoreApplication::processEvents();
    const QImage tab_shot = window->grab().toImage();
    if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) tab_shot.save(QString(dir) + "/" + t.shot_name);
    for (ui::Control* c : t.controls) {
      QWidget* widget = qtbackend::widget_of(*c);
      ASSERT_NE(widget, nullptr) << c->Name();
      EXPECT_TRUE(widget->isVisible()) << c->Name();
      const QRect at(widget->mapTo(window, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(inside.contains(at)) << c->Name();
      if (c == w->Image1) continue;
      const QImage part = tab_shot.copy(at);
      int dark = 0;
      for (int y = 0; y < part.height(); y++)
        for (int x = 0; x < part.width(); x++) dark += qGray(part.pixel(x, y)) < 100;
      EXPECT_GT(dark, 3) << c->Name() << ": caption";
    }
  }
  EXPECT_NE(w->Button4, nullptr);
  EXPECT_TRUE(qtbackend::widget_of(*w->Button4)->isVisible());

  w->Free();
  Form1->Free();
  QCoreApplication::processEvents();
}
