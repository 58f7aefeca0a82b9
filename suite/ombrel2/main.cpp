// SPDX-License-Identifier: GPL-3.0-or-later
// ombrel2 (also Kandor8 and Kandor10): spin-polarised propagation of the probe in "probe.tif"
// through the plate stack of the answer file "anspin2" (standard input), in either of its
// layouts. Writes the two spin components "s1_<out>" and "s2_<out>".
//   ombrel2   plain splitting: each step a Fresnel step, then the plate's operator;
//   Kandor8   symmetric splitting: half Fresnel steps on both sides of each operator;
//   Kandor10  symmetric splitting, band-limited to 2/3 of the Nyquist frequency.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/file_patterns.h"
#include "foundation/slice_numerics.h"
#include "image/immagini.h"
#include "strain/spin_plates.h"
#include "suite/common/answers.h"
#include "suite/common/spin_answers.h"
#include "suite/common/spin_run.h"

namespace {

std::string program_name;

// The probe the answer builds itself (probetype 0 and up) on the probe file's grid.
void own_probe(immagini& probe, const suite::spin_request& r) {
  immagini grid(probe), made;
  switch (r.probetype) {
    case 0:
      made.laguerre_gauss(grid, r.radius, r.charge);
      break;
    case 1:
      made.bessel_mode(grid, r.radius, r.charge);
      break;
    case 2:
      made = grid;
      for (int i = 0; i < made.nx; i++)
        for (int j = 0; j < made.ny; j++) made.re[i][j] = made.im[i][j] = 0.0f;
      made.re[made.nx / 2][made.ny / 2] = 1.0f;
      break;
    case 6: {
      immagini second;
      made.laguerre_gauss(grid, r.radius, r.charge);
      second.laguerre_gauss(grid, r.radius, -r.charge);
      made.add_inplace(second);
      break;
    }
    case 7:
      made = grid;
      for (int i = 0; i < made.nx; i++)
        for (int j = 0; j < made.ny; j++) made.re[i][j] = made.im[i][j] = 0.0f;
      for (int j = 0; j < made.ny; j++) made.re[made.nx / 2][j] = 1.0f;
      break;
    default:
      suite::fail(suite::unsupported, "probe type " + std::to_string(r.probetype) + " is not supported");
  }
  const double norm = made.norm2();
  if (!(norm > 0.0)) suite::fail(suite::bad_answer, "the probe of type " + std::to_string(r.probetype) + " is empty");
  made.scale_inplace_d(1.0 / norm);
  if (made.type != 2) {
    const double one[2] = {1.0, 0.0};
    made.mul_complex_constant(one);
  }
  probe = made;
}

suite::plate_action make_plate(const suite::spin_plate& p, const suite::spin_request& r, const immagini& grid) {
  suite::plate_action a;
  a.label = std::string(1, p.letter);
  a.thickness = p.thickness;
  a.propagation = (p.mask & 1) ? r.terms[0] : 0.0;
  a.diagonal = (p.mask & 2) ? r.terms[1] : 0.0;
  a.a2 = (p.mask & 4) ? r.terms[2] : 0.0;
  a.pauli = (p.mask & 8) ? r.terms[3] : 0.0;
  const std::string type_name = suite::spin_plate_type_names()[static_cast<size_t>(p.type)];
  switch (p.type) {
    case 0: {  // Bxy: a multipole plate of the given order
      immagini map, field;
      const int made = spin_plates::plate_map(map, grid, p.order, r.radius, p.amplitude);
      if (made == 1)
        suite::fail(suite::unsupported, "plate " + a.label + ": order " + std::to_string(p.order) +
                                            " is not supported (0 or 1 quadrupole, 2 hexapole)");
      if (made != 0) suite::fail(suite::bad_answer, "plate " + a.label + ": the plate radius lies outside the window");
      spin_plates::field_image(field, map);
      const size_t n = static_cast<size_t>(map.nx);
      a.phase.resize(n * n);
      for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++) a.phase[i * n + j] = map.re[i][j];
      suite::fields_from_image(field, p.thickness, a.bx, a.by);
      break;
    }
    case 1:  // Bz: uniform axial field, the amplitude in tesla
      a.bz = p.amplitude;
      break;
    case 2:  // FT apert: a disc in reciprocal space, the amplitude its semi-angle in rad
      a.aperture_angle = std::fabs(p.amplitude);
      break;
    case 6: {  // Biprism: deflection of +-amplitude rad across the middle of the second axis
      const size_t n = static_cast<size_t>(grid.nx);
      const double lambda = wavelength(r.kev), px = grid.size_y / grid.ny;
      a.phase.resize(n * n);
      for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++) {
          const double y = (static_cast<double>(j) - n / 2.0) * px;
          a.phase[i * n + j] = static_cast<float>(2.0 * M_PI * p.amplitude * std::fabs(y) / lambda);
        }
      a.a2 = 0.0;  // an electrostatic plate has no vector potential
      a.pauli = 0.0;
      break;
    }
    default:
      suite::fail(suite::unsupported, "plate " + a.label + ": type \"" + type_name + "\" is not supported");
  }
  return a;
}

int body(int, char**) {
  suite::answers ans = suite::answers::from_stdin(program_name);
  const suite::spin_request r = suite::read_spin_request(ans);
  immagini probe = suite::load_spin_probe("probe.tif");
  const int n = probe.nx;
  if (r.pixels != n)
    std::printf("%s: warning: the answers ask for %ld pixels, probe.tif has %d; using %d\n", program_name.c_str(),
                r.pixels, n, n);
  probe.size_x = probe.size_y = r.extent;
  if (r.probetype >= 0) own_probe(probe, r);
  std::vector<suite::plate_action> plates;
  for (char c : r.stack)
    for (const suite::spin_plate& p : r.plates)
      if (p.letter == c) plates.push_back(make_plate(p, r, probe));
  suite::spinor_stepper s(n, r.extent, r.kev);
  suite::start_spinor(s, probe, r.spin, r.px, r.py);
  std::printf("%s: %d x %d, %g A, %g keV, stack %s\n", program_name.c_str(), n, n, r.extent, r.kev, r.stack.c_str());
  const suite::splitting how = program_name == "Kandor8"    ? suite::splitting::symmetric
                               : program_name == "Kandor10" ? suite::splitting::symmetric_band_limited
                                                            : suite::splitting::plain;
  suite::run_plates(s, plates, how, r.sample_every);
  suite::write_spin_results(s, r.output, r.output_name);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  program_name = std::filesystem::path(argv[0]).filename().string();
  if (program_name.size() > 4 && ends_with_nocase(program_name, ".exe"))
    program_name.resize(program_name.size() - 4);
  return suite::run_main(program_name, body, argc, argv);
}
