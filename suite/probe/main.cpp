// SPDX-License-Identifier: GPL-3.0-or-later
// probe (also probe3): the probe wave of "probe.ans" in real space. The wave is the polar-aberration
// probe of the workbench (the listed coefficients stored back into the table slots they come
// from), placed at the answer's position and taken to real space with the own backward transform,
// without a quadrant swap. Written as a complex T32 image of n x n samples over wx x wy.
#include <cstdio>
#include <filesystem>

#include "simulation/probe_cl.h"
#include "suite/common/answers.h"
#include "suite/common/tem_answers.h"
#include "suite/common/tem_engine.h"

namespace {

int body(int, char**) {
  suite::answers a = suite::answers::from_stdin("probe");
  const suite::probe_request r = suite::read_probe_request(a);
  if (!suite::power_of_two(r.n)) suite::fail(suite::unsupported, "probe grid of " + std::to_string(r.n) + " samples is not a power of two");
  // An aperture of 0 passes the zero frequency alone: a flat plane wave, no probe.
  if (!(r.aout > 0)) suite::fail(suite::unsupported, "the aperture " + std::to_string(r.aout) + " mrad is not above 0");

  Param_cl P = suite::cleared_table();
  P.set(54, static_cast<float>(r.n));
  P.set(55, static_cast<float>(r.n));
  P.set(52, static_cast<float>(r.wx));
  P.set(53, static_cast<float>(r.wy));
  P.set(18, static_cast<float>(r.E));
  P.set(8, static_cast<float>(r.Cs));
  P.set(39, static_cast<float>(r.C5));
  P.set(1, static_cast<float>(r.df));
  P.set(6, static_cast<float>(r.aout));
  P.set(11, 0);
  for (int s : {14, 15, 16, 17}) P.set(s, 0);
  suite::set_named_aberrations(P, r.list, suite::polar_minus_of);

  probe_cl probe(P);
  probe.make_probe_polar(r.x, r.y);
  if (probe.fft_own_inplace_minus() != 0) suite::fail(suite::unsupported, "the probe grid cannot be transformed");
  probe.set_size(r.wx, r.wy);
  probe.set_param(static_cast<float>(r.E), 16);
  probe.set_name(r.output.c_str());
  suite::write_t32_result(probe, r.output);
  std::printf("probe: %s written\n", r.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  return suite::run_main(name, body, argc, argv);
}
