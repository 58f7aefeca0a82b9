// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the answer files of the TEM and autostem programs ("ima.ans", "probe.ans", both
// forms of "tem_ms", "stem_th2") and of the cell builder ("ans"). The first byte picks the reader;
// a refusal (exit_error) is a normal outcome.
#include <string>

#include "fuzz/fuzz_support.h"
#include "sample/sample_cl1.h"
#include "suite/common/answers.h"
#include "suite/common/cell_answers.h"
#include "suite/common/stem_answers.h"
#include "suite/common/tem_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  fuzz::init();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    suite::answers a("fuzz", text);
    switch (data[0] % 6) {
      case 0:
        suite::read_ima_request(a);
        break;
      case 1: {
        const suite::probe_request r = suite::read_probe_request(a);
        Param_cl P;
        suite::set_named_aberrations(P, r.list, suite::polar_minus_of);
        break;
      }
      case 2: {
        const suite::multislice_request r = suite::read_multislice_request(a);
        suite::expand_sequence(r.sequence, static_cast<int>(r.entries.size()));
        Param_cl P;
        suite::set_named_aberrations(P, r.l.named, suite::cartesian_of);
        break;
      }
      case 3: {
        const suite::autoslic_request r = suite::read_autoslic_request(a);
        Param_cl P;
        suite::set_named_aberrations(P, r.l.named, suite::cartesian_of);
        break;
      }
      case 4: {
        const suite::autostem_request r = suite::read_autostem_request(a);
        Param_cl P;
        suite::set_raw_aberrations(P, r.named);
        break;
      }
      default: {
        Sample_cl1 recipe;
        double lattice = 0;
        suite::read_cell_recipe(a, recipe, lattice);
        break;
      }
    }
  } catch (const suite::exit_error&) {
  }
  return 0;
}
