// SPDX-License-Identifier: GPL-3.0-or-later
// The stemslic family: a STEM scan over a stack of slice potentials named by the answer file
// "stem_th".
//   stemslic     the potentials as written by atompot;
//   stemslic2    each listed potential rebuilt from its "potKt.sc" and crystal-data file with
//                thermal displacements of its own (one configuration);
//   stemslic3    as stemslic on the number of cores given as its first argument; an image scan
//                also writes the data cube "detected.cub";
//   driver       thermal averaging over the number of configurations given as its first argument,
//                answers read from "stem_th" in the current folder; writes "config.tif" and
//                "config.cub".
// The remote script (suite/remotescript) runs the driver's work over MPI ranks.
//
// An image scan writes ring 0 at the end of the stack as a T32 image; a cube holds every ring at
// every record (the end, and the first block boundary past each multiple of the thickness step).
// A line scan writes the named text file with one row per repeat block (slices, thickness, the
// mean of each ring over the line), rows joined by line feeds with none after the last.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/stem_job.h"

namespace {

int body(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const bool driver = name == "driver";
  const bool thermal = name == "stemslic2" || driver;
  const bool cube = name == "stemslic3" || driver;
  int configurations = 1, threads = 1;
  if (name == "stemslic3") threads = suite::count_argument(argc, argv, "the number of cores");
  if (driver) configurations = suite::count_argument(argc, argv, "the number of thermal configurations");
  threads = suite::thread_count(threads);
  threads = std::min(threads, 256);

  std::string text;
  if (driver && !suite::read_whole_file("stem_th", text))
    suite::fail(suite::bad_input, "answer file stem_th missing in the current folder");
  suite::answers a = driver ? suite::answers(name + " (stem_th)", text) : suite::answers::from_stdin(name);
  suite::stem_job job(name, a, thermal, cube);
  if (thermal) job.set_seed(suite::run_seed());

  const suite::scan_sums sums = job.run_all(configurations, threads);
  const std::string request_output = job.request().output;
  job.write_results(sums, configurations, driver ? "config.tif" : request_output,
                    cube ? (driver ? "config.cub" : "detected.cub") : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
