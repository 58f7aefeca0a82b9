// SPDX-License-Identifier: GPL-3.0-or-later
// atompot (also atompot2, atompot3): the projected potential of one slice from its crystal-data
// file, as the workbench builds it in process, written as a real T32 image.
#include <cstdio>
#include <filesystem>

#include "image/immagini.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"

namespace {
int body(int, char**) {
  suite::answers a = suite::answers::from_stdin("atompot");
  const suite::pot_request r = suite::read_pot_request(a);
  auto pot = suite::build_pot(r, suite::run_seed());
  immagini plain;
  copy_immagini(plain, *pot);
  suite::write_t32_result(plain, r.output);
  std::printf("atompot: %s written\n", r.output.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
