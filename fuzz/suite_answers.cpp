// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the answer files of the suite's programs ("pot%dt.sc" and "stem_th" with its
// stacking sequence), the "detected" result tables read by the sweeps and the Debye-Waller table
// files. The first byte picks
// the reader; a refusal (exit_error) is a normal outcome.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "simulation/loop_cl.h"
#include "simulation/results.h"
#include "simulation/waller_cl.h"
#include "suite/common/answers.h"
#include "suite/common/pot_answers.h"
#include "suite/common/stem_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  fuzz::init();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: {
        suite::answers a("fuzz", text);
        suite::read_pot_request(a);
        break;
      }
      case 1: {
        suite::answers a("fuzz", text);
        const suite::stem_request r = suite::read_stem_request(a);
        suite::expand_sequence(r.sequence, static_cast<int>(r.entries.size()));
        break;
      }
      case 2: {
        const std::string path = "/tmp/marvitel-fuzz-dw-" + std::to_string(getpid());
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fwrite(data + 1, 1, size - 1, f);
          std::fclose(f);
        }
        static waller_cl table(false);
        table.read(path.c_str());
        table.all_non_negative();
        break;
      }
      default: {
        // The sweeps read "detected" from the working folder: give each process a folder of its own.
        static const bool moved = [] {
          const std::string dir = "/tmp/marvitel-fuzz-" + std::to_string(getpid());
          std::filesystem::create_directories(dir);
          std::filesystem::current_path(dir);
          return true;
        }();
        (void)moved;
        const std::string path = "detected";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fwrite(data + 1, 1, size - 1, f);
          std::fclose(f);
        }
        result r;
        if (r.read_header(path.c_str(), 3) > 0) r.read_column(path.c_str(), 2);
        r.write("/dev/null");
        loop_cl series;
        series.set(1, 10, 40, 10);
        results_list list(series, 10, 30);
        list.accumulate(1, 0, 2, 1.0);
        list.read(path.c_str(), 1);
        break;
      }
    }
  } catch (const suite::exit_error&) {
  }
  return 0;
}
