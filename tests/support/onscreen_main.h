// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the on-screen check programs: the Qt backend on the display, and the main window
// shown with no image from the command line.
#pragma once

#include <QCoreApplication>

#include <cstdio>

#include "mainwindow/form1.h"
#include "platform/qt/qt_backend.h"

// Returns false (the caller exits 77, skipped) when there is no display.
inline bool show_main_window_on_screen(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!qtbackend::install(argc, argv)) {
    std::printf("skipped: no display\n");
    return false;
  }
  cmdline_image() = {};
  Form1 = new TForm1(&::Application);
  ::Application.set_main_form(Form1);
  Form1->Show();
  for (int i = 0; i < 20; i++) QCoreApplication::processEvents();
  return true;
}
