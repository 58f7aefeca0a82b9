// SPDX-License-Identifier: GPL-3.0-or-later
// The spin window on the offscreen platform, opened from Special > Spinsim: its three-column spin
// group, the plate rows and a calculator answering a real button click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"
#include "strain/windows/spin_form.h"
#include "tests/qt/offscreen_main_window.h"

// The fixture adds no set-up or tear-down, so the test installs the backend, builds the main
// window and frees it itself.
class SpinScreen : public ::testing::Test {};

TEST_F(SpinScreen, SpinWindowFromTheSpecialMenu) {
  ASSERT_TRUE(install_offscreen_backend());
  build_main_window();
  // The Spinsim1 menu item is clicked as a user would click it, and the click is expected to leave
  // the global spinform set.
  ASSERT_TRUE(Form1->MainMenu1->find_item("Spinsim1")->user_click());
  ASSERT_NE(spinform, nullptr);
  // Pending events run first so the new window exists on screen before its widget is looked up.
  QCoreApplication::processEvents();
  QWidget* window = qtbackend::widget_of(*spinform);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "f5");
  auto* suggest = qobject_cast<QPushButton*>(qtbackend::widget_of(*spinform->Button3));
  ASSERT_NE(suggest, nullptr);
  // The click goes through the on-screen push button, and the caption is read straight after it,
  // so the handler must write its answer before click() returns.
  suggest->click();
  EXPECT_EQ(spinform->sugg1->Caption(), "24");
  QCoreApplication::processEvents();
  const QImage shot = window->grab().toImage();
  if (const char* dir = std::getenv("MARVITEL_SHOT_DIR")) shot.save(QString(dir) + "/spin_window.png");
  EXPECT_GE(shot.width(), 870);
  EXPECT_GE(shot.height(), 590);
  // Only every second pixel in each direction is sampled; more than four distinct colours means
  // the window was actually painted.
  std::set<QRgb> seen;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) seen.insert(shot.pixel(x, y));
  EXPECT_GT(seen.size(), 4u);
  // On failure, each "Failure" in the captured output is printed with up to 400 following
  // characters, so the reason is visible despite the capture.
  const std::string out = testing::internal::GetCapturedStdout();
  if (HasFailure())
    for (size_t p = out.find("Failure"); p != std::string::npos; p = out.find("Failure", p + 1))
      std::printf("%s\n", out.substr(p, 400).c_str());
  // The global is reset after Free so nothing later sees a freed main window; the final event pass
  // handles whatever the freeing queued.
  Form1->Free();
  Form1 = nullptr;
  QCoreApplication::processEvents();
}
