// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the Bloch-wave files. The first byte picks the reader: the tools' answer files
// ("input.inp" and the run requests), the crystal file "<crystal>.ug", the result file
// "nolt2000.blo" as the tools and the workbench read it (with the beam placement of wave images),
// and the workbench's ".bws" STEM sets. A refusal (exit_error or a return code) is a normal outcome.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strain/bloch_wave.h"
#include "suite/common/answers.h"
#include "suite/common/bloch_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  fuzz::init();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace bw = suite::bloch;
  try {
    switch (data[0] % 6) {
      case 0: {
        suite::answers a("fuzz", text);
        bw::read_crystal_request(a);
        break;
      }
      case 1: {
        suite::answers a("fuzz", text);
        bw::read_run_request(a);
        break;
      }
      case 2: {
        bw::crystal c;
        std::string why;
        if (bw::parse_crystal_file(text, c, why)) bw::make_lattice(c);
        break;
      }
      case 3: {
        bw::solution s;
        bw::lattice L;
        std::string why;
        if (bw::parse_result_file(text, s, why) && bw::header_lattice(text, L) && s.n <= 64) {
          const int zone[3] = {s.zone[0] % 4, s.zone[1] % 4, s.zone[2] % 4};
          if (zone[0] == 0 && zone[1] == 0 && zone[2] == 0) break;
          for (int i = 0; i < 3; ++i) s.zone[i] = zone[i];
          bw::placement p;
          std::vector<std::complex<double>> c(static_cast<size_t>(s.n), 1.0);
          bw::place_beams_on(L, s, c, 8, 8, 3, p, why);
        }
        break;
      }
      case 4: {
        const std::string path = fuzz::scratch(data + 1, size - 1, ".blo");
        blochw r;
        int32_t n = 0;
        if (size >= 16) std::memcpy(&n, data + 12, 4);
        r.reserve_beams(n > 0 && n <= 64 ? n : 2);
        r.read_result(path.c_str());
        break;
      }
      default: {
        const std::string path = fuzz::scratch(data + 1, size - 1, ".bws");
        blochstem set;
        set.load(path.c_str());
        set.sum_excitations();
        break;
      }
    }
  } catch (const suite::exit_error&) {
  }
  return 0;
}
