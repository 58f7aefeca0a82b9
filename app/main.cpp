// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: console banner, random seed, then the main window's modal run.
// The on-screen backend is used when it is built in and a display is there; MARVITEL_HEADLESS=1
// forces the headless one.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "platform/os/environment.h"
#include "platform/ui/controls.h"
#include "profiletools/tds.h"

#if __has_include("platform/qt/qt_backend.h")
#include "platform/qt/qt_backend.h"
#define MARVITEL_WITH_QT 1
#endif

namespace {

#ifdef MARVITEL_WITH_QT
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool display_available() {
  return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("QT_QPA_PLATFORM");
}
#endif

// Installs the on-screen backend when possible; false leaves the choice to the caller.
bool install_screen_backend(int& argc, char** argv) {
#ifdef MARVITEL_WITH_QT
  if (!display_available()) return false;
  return qtbackend::install(argc, argv);
#else
  (void)argc;
  (void)argv;
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Console lines go out whole and at once: they keep their order with error output and survive
  // a killed process, also when the console is a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool headless_forced = std::getenv("MARVITEL_HEADLESS") && std::string(std::getenv("MARVITEL_HEADLESS")) == "1";
  if (headless_forced || !install_screen_backend(argc, argv)) headless::install(false);

  std::printf("\nNEVER CLOSE THIS WINDOW !!!!!\n\n");
  std::printf("to exit close the main graphical window \n");
  std::fflush(stdout);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Variables stored with "setx" in earlier runs, then the built suite when nothing names DOZERU.
  os::load_user_environment();
  // An empty DOZERU (a stored "DOZERU=" line, or an empty variable) names no folder: the data files
  // and the suite would be looked for nowhere.
  const char* dozeru = std::getenv("DOZERU");
  setenv("DOZERU", MARVITEL_DEFAULT_SUITE_DIR, dozeru == nullptr || *dozeru == '\0' ? 1 : 0);

  install_tds_cross_section_hook();

  // The main window; its modal run is the program's event loop and closing it ends the program.
  cmdline_image().argc = argc;
  if (argc >= 2) cmdline_image().first_argument = argv[1];
  Form1 = new TForm1(&Application);
  Application.set_main_form(Form1);
  Form1->SetVisible(false);
  Form1->ShowModal();

  Application.release_forms();
  return 0;
}
