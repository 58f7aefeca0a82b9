// SPDX-License-Identifier: GPL-3.0-or-later
// The common course of the spin tools: the probe read from its T32 file, the incoming spinor,
// plates turned into step operators and stepped through, and the two result components written.
#pragma once

#include <string>
#include <vector>

#include "image/immagini.h"
#include "suite/common/spinor_stepper.h"

namespace suite {

// The probe file as a complex square image whose side is a power of two; exit 2 otherwise.
immagini load_spin_probe(const std::string& path);

// Fills the stepper with the state (x, z, -z, y, -x, -y by index) times the probe shifted
// circularly by (px, py) pixels.
void start_spinor(spinor_stepper& s, const immagini& probe, int state, int px, int py);

// One plate as the stepper sees it. Factors already include the answer's term values and the
// plate's mask bits; a factor 0 switches its term off.
struct plate_action {
  std::string label;
  double thickness = 0.0;  // angstrom
  double propagation = 1.0, diagonal = 1.0, a2 = 1.0, pauli = 1.0;
  std::vector<float> phase;      // phase over the whole plate (radians), n * n or empty
  std::vector<float> bx, by;     // transverse field in tesla, n * n or empty
  double bz = 0.0;               // uniform axial field in tesla
  double aperture_angle = 0.0;   // > 0: reciprocal-space disc of that semi-angle (rad) at entry
};

// The transverse field (tesla) of a field image (real d(map)/dx, imaginary -d(map)/dy, per metre)
// for a plate of thickness L angstrom: B_x = -im hbar/(eL), B_y = -re hbar/(eL).
void fields_from_image(const immagini& field, double thickness, std::vector<float>& bx, std::vector<float>& by);

enum class splitting { plain, symmetric, symmetric_band_limited };

// Steps through the plates in order, each in steps of at most (pixel)^2 / lambda (half the
// pixel over lambda times the Nyquist frequency). Prints the spin fractions every sample_every
// steps when that is above 0. exit 3 when a plate needs more than 200000 steps.
void run_plates(spinor_stepper& s, const std::vector<plate_action>& plates, splitting how, int sample_every);

// Writes "s1_<name>" and "s2_<name>": complex n x n, extents the window side, header word 16 the
// energy. output 0 the exit wave, 1 its far field, 2 the far field of the wave padded to 2n
// (central n x n). Each is written whole or not at all.
void write_spin_results(const spinor_stepper& s, int output, const std::string& name);

}  // namespace suite
