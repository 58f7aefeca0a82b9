// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up shared by the screenshot tests: the on-screen backend on the offscreen platform, and the
// main window built as the program builds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"

// Installs the on-screen backend (once per process); false when Qt cannot start.
inline bool install_offscreen_backend() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "test_qt";
  static char* argv[] = {name, nullptr};
  return qtbackend::install(argc, argv);
}

// Builds Form1 with no command-line image; its start lines are captured until the caller reads them
// with testing::internal::GetCapturedStdout().
inline void build_main_window() {
  cmdline_image() = {};
  testing::internal::CaptureStdout();
  Form1 = new TForm1(&::Application);
}
