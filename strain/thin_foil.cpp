// SPDX-License-Identifier: GPL-3.0-or-later
// Analytic thin-foil elastic model: construction with the materials database.
#include "strain/thin_foil.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

thin_foil::thin_foil() {
  std::printf("prova1\n");
  std::error_code ec;
  std::printf("%s\n", std::filesystem::current_path(ec).string().c_str());
  if (materials.read_file("materiali_ext.txt") == -10) std::printf("errore file \"materials\" missing\n");
}

thin_foil::~thin_foil() = default;
