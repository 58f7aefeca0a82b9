// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: coordinate files (".xyz" with a count header, a numbered-layout file under another
// name, symbol and position lists with skipped fields) and the Debye-Waller list "waller.dat".
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sample/fs_conversion.h"
#include "sample/sample_file_commands.h"
#include "sample/slicelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init();
  SliceList s;
  open_sample_file(s, fuzz::scratch(data, size, ".xyz"), {});
  open_sample_file(s, fuzz::scratch(data, size, ".dat"), {});
  s.read_coords(fuzz::scratch(data, size, ".txt"), 1, 1, 1);
  // "waller.dat" is looked up in the current folder: one of this process's own, for that read only
  // (libFuzzer names its corpus relative to the folder it started in).
  static const std::filesystem::path own =
      std::filesystem::temp_directory_path() / ("marvitel-fuzz-folder-" + std::to_string(getpid()));
  std::filesystem::create_directories(own);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(own);
  if (std::FILE* f = std::fopen("waller.dat", "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  fs_read_waller_list();
  std::filesystem::current_path(here);
  return 0;
}
