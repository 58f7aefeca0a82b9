// SPDX-License-Identifier: GPL-3.0-or-later
// vostrek3: the two half-cell crystal-data files "cella1.dat" and "cella2.dat" of a layered sample
// from the answer file "ans" (cell-type count, lattice constant, the cell types, the rule count,
// the rules "symbol type site c1 c2"). The recipe starts from the default lattice; the conversion
// is the workbench's own, with the default Debye-Waller table. The files are made in a private
// folder and moved into place only when both are written.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "sample/fs_conversion.h"
#include "sample/sample_cl1.h"
#include "simulation/param_cl.h"
#include "simulation/waller_cl.h"
#include "suite/common/answers.h"
#include "suite/common/cell_answers.h"

namespace {

namespace fs = std::filesystem;

// Runs the conversion in a private folder inside the current one and moves both files out.
class private_folder {
 public:
  private_folder() : home_(fs::current_path()) {
    std::string pattern = (home_ / ".vostrek3-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) suite::fail(suite::not_written, "no scratch folder in the current folder");
    path_ = pattern;
    fs::current_path(path_);
  }
  ~private_folder() {
    std::error_code ec;
    fs::current_path(home_, ec);
    fs::remove_all(path_, ec);
  }
  void publish(const char* name) {
    std::error_code ec;
    fs::rename(path_ / name, home_ / name, ec);
    if (ec) suite::fail(suite::not_written, std::string(name) + " not written: " + ec.message());
  }
  void leave() { fs::current_path(home_); }

 private:
  fs::path home_, path_;
};

int body(int, char**) {
  suite::answers a = suite::answers::from_stdin("vostrek3");
  Sample_cl1 recipe;
  double lattice = 0;
  suite::read_cell_recipe(a, recipe, lattice);

  Param_cl P;
  P.set(7, static_cast<float>(lattice));
  waller_cl W;
  private_folder folder;
  if (fs_load_and_dump(recipe, P, W) != 0) suite::fail(suite::not_written, "cella1.dat or cella2.dat not written");
  folder.publish("cella1.dat");
  folder.publish("cella2.dat");
  folder.leave();
  std::printf("vostrek3: cella1.dat and cella2.dat written\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
