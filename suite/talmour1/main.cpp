// SPDX-License-Identifier: GPL-3.0-or-later
// talmour1: single-spin propagation of the probe named by the answer file "anspin" (standard
// input) through the plates whose phase maps it lists ("pot1.tif", "pot2.tif"). Each plate's
// field comes from the file of the same name with "X_" before it (real part d(map)/dx, imaginary
// part -d(map)/dy, per metre); its thickness from header word 7 (angstrom). The beam energy is
// the probe's header word 16. Writes "s1_<out>" and "s2_<out>" (the exit wave).
#include <cstdio>
#include <filesystem>

#include "image/immagini.h"
#include "suite/common/answers.h"
#include "suite/common/spin_answers.h"
#include "suite/common/spin_run.h"

namespace {

immagini read_plate_file(const std::string& name, int n) {
  if (!std::filesystem::is_regular_file(name)) suite::fail(suite::bad_input, "plate file " + name + " missing");
  immagini img;
  if (img.read_t32(name.c_str()) != 0) suite::fail(suite::bad_input, "plate file " + name + " unreadable");
  if (img.nx != n || img.ny != n)
    suite::fail(suite::bad_input, "plate file " + name + " is " + std::to_string(img.nx) + " x " +
                                      std::to_string(img.ny) + ", the probe " + std::to_string(n) + " x " +
                                      std::to_string(n));
  return img;
}

int body(int, char**) {
  suite::answers ans = suite::answers::from_stdin("talmour1");
  const suite::single_spin_request r = suite::read_single_spin_request(ans);
  immagini probe = suite::load_spin_probe(r.probe_file);
  const int n = probe.nx;
  const double kev = probe.get_param(16);
  if (!(kev > 0.0 && kev <= 1e4))
    suite::fail(suite::bad_input, "probe file " + r.probe_file + " gives no beam energy (header word 16)");
  const double extent = probe.size_x;
  std::vector<suite::plate_action> plates;
  for (char c : r.stack) {
    const std::string& name = r.plate_files[static_cast<size_t>(c - 'a')];
    const immagini map = read_plate_file(name, n);
    const immagini field = read_plate_file("X_" + name, n);
    if (field.type != 2) suite::fail(suite::bad_input, "field file X_" + name + " is not complex");
    suite::plate_action a;
    a.label = std::string(1, c);
    a.thickness = map.get_param(7);
    if (!(a.thickness > 0.0) || a.thickness > 1e15)
      suite::fail(suite::bad_input, "plate file " + name + " gives no thickness (header word 7)");
    a.propagation = r.propagation ? 1.0 : 0.0;
    a.diagonal = a.a2 = r.lens != 0 ? 1.0 : 0.0;
    a.pauli = r.lens != -1 ? 1.0 : 0.0;
    a.phase.resize(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < static_cast<size_t>(n); i++)
      for (size_t j = 0; j < static_cast<size_t>(n); j++) a.phase[i * n + j] = map.re[i][j];
    suite::fields_from_image(field, a.thickness, a.bx, a.by);
    plates.push_back(std::move(a));
  }
  suite::spinor_stepper s(n, extent, kev);
  suite::start_spinor(s, probe, r.spin, r.px, r.py);
  std::printf("talmour1: %d x %d, %g A, %g keV, stack %s\n", n, n, extent, kev, r.stack.c_str());
  suite::run_plates(s, plates, suite::splitting::plain, 0);
  suite::write_spin_results(s, 0, r.output_name);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return suite::run_main("talmour1", body, argc, argv); }
