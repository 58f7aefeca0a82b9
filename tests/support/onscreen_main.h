// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the on-screen check programs: the Qt backend on the display, and the main window
// shown with no image from the command line.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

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
  // The window counts as shown once the X server has mapped and exposed it; a busy machine may
  // take a while, so the wait has a generous deadline rather than a fixed number of turns.
  QWidget* window = qtbackend::widget_of(*Form1);
  QElapsedTimer waited;
  waited.start();
  while (!(window && window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  if (!(window && window->windowHandle() && window->windowHandle()->isExposed())) {
    std::printf("FAILED: the main window was not shown within 60 s\n");
    std::exit(1);
  }
  return true;
}
