// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: console banner, random seed, then the main window's modal run.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/os/environment.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("\nNEVER CLOSE THIS WINDOW !!!!!\n\n");
  std::printf("to exit close the main graphical window \n");
  std::fflush(stdout);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Variables stored with "setx" in earlier runs, then the built suite when nothing names DOZERU.
  os::load_user_environment();
  setenv("DOZERU", MARVITEL_DEFAULT_SUITE_DIR, 0);
  return 0;
}
