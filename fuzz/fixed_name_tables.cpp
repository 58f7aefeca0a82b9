// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the text tables read under fixed names in the current folder (the scattering
// factors "fparams.dat", the height map "topbotmap.dat", the triangles "tria.txt") and the
// two-column reader with a line end of the caller's choice.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/scattering.h"
#include "fuzz/fuzz_support.h"
#include "image/immagini.h"
#include "profile/profili.h"

namespace {

// While an input runs, a folder of this process is the current folder, so that the fixed names
// are ours; the fuzzer's own relative paths need the original one back afterwards.
struct own_folder {
  own_folder() {
    static const std::string original = std::filesystem::current_path().string();
    static const std::string folder = "/tmp/marvitel-fuzz-" + std::to_string(getpid()) + "-tables";
    back = original;
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~own_folder() { std::filesystem::current_path(back); }
  std::string back;
};

void write(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  fuzz::init();
  const own_folder here;
  write("fparams.dat", data, size);
  unload_fe_table();
  if (ReadfeTable() >= 0)
    for (int z = 1; z <= 3; ++z) {
      fe_of_q2(z, 0.25);
      vz_projected(z, 0.5);
    }
  unload_fe_table();

  write("topbotmap.dat", data, size);
  profili heights;
  for (int k = 0; k < 6; ++k) heights.add_point(k, k + 1);
  immagini map;
  map.from_topbot_map(3, 4, heights);

  write("tria.txt", data, size);
  const float x[4] = {0, 4, 0, 4}, y[4] = {0, 0, 3, 3.5f}, z[4] = {1, 2, 3, 4};
  immagini surface;
  surface.interp_scattered(x, y, z, 4, 5, 4);

  profili p;
  p.import_ascii_alt("tria.txt", 2, size > 0 ? static_cast<char>(data[0]) : '\n');
  return 0;
}
