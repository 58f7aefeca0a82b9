// SPDX-License-Identifier: GPL-3.0-or-later
// The electron probe: construction from the parameter table and the main probe-wave builder.
// The transform back to real space is the caller's; the wave itself is made in probe_wave.cpp.
#include "simulation/probe_cl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/slice_numerics.h"
#include "simulation/param_cl.h"

namespace {
// Pi is taken to float precision; record_aberrations divides by the same constant, so an angle
// read in degrees and written back returns the value it was given.
constexpr double kDegToRad = 3.1415927 * (1.0 / 180.0);
constexpr int kMaxSamples = 65536;

// Sample count from a slot, kept within 1 .. 65536 so that a zero, negative or absurd count gives
// a (useless but valid) probe instead of arrays of no, negative or overflowing size.
int sample_count(const Param_cl& table, int slot) {
  const float v = table.get(slot);
  // The negated test also catches NaN, since every comparison with NaN is false. For example, 0.5
  // or NaN gives 1, 1e6 gives 65536, and 128.7 is truncated to 128.
  if (!(v >= 1.f) || v > kMaxSamples) {
    const int used = v > kMaxSamples ? kMaxSamples : 1;
    std::printf("probe pixel count in slot %d is %g: %d used\n", slot, v, used);
    return used;
  }
  return static_cast<int>(v);
}

// Counts passed directly are clamped to the same range as slot counts, but silently.
int given_count(int n) { return std::clamp(n, 1, kMaxSamples); }
}  // namespace

// Slots 54 and 55 give the sample counts, and slots 52 and 53 give the widths in angstrom.
probe_cl::probe_cl(const Param_cl& table)
    : probe_cl(table, sample_count(table, 54), sample_count(table, 55), table.get(52), table.get(53)) {}

probe_cl::probe_cl(const Param_cl& table, int rows, int columns, double width_x, double width_y)
    : immagini(given_count(rows), given_count(columns), 2) {
  set_size(width_x, width_y);
  // The window is the whole grid, so npx * size_x_A / nfx at 165 equals size_x_A and both pairs of
  // axes come out identical.
  nfx = npx = nx;
  nfy = npy = ny;

  // Frequency axes: the window spans npx samples of the x extent over npx / nfx of it (the whole).
  double size_x_A, size_y_A;
  get_size(size_x_A, size_y_A);
  // One scratch buffer, as long as the larger count, serves all four axis calls.
  std::vector<float> positions(std::max({npx, npy, 1}));
  kx = new float[npx];
  kx2 = new float[npx];
  ky = new float[npy];
  ky2 = new float[npy];
  kxf = new float[nfx];
  kx2f = new float[nfx];
  kyf = new float[nfy];
  ky2f = new float[nfy];
  freq_axis(kx, kx2, positions.data(), npx, static_cast<float>(npx * size_x_A / nfx));
  freq_axis(ky, ky2, positions.data(), npy, static_cast<float>(npy * size_y_A / nfy));
  freq_axis(kxf, kx2f, positions.data(), nfx, static_cast<float>(size_x_A));
  freq_axis(kyf, ky2f, positions.data(), nfy, static_cast<float>(size_y_A));

  Cs = table.get(8);
  aperture_inner = table.get(11);
  aperture_outer = table.get(6);
  aperture_objective = table.get(22);
  E = table.get(18);
  astig2 = table.get(14);
  astig2_angle = static_cast<float>(table.get(15) * kDegToRad);
  astig3 = table.get(16);
  astig3_angle = static_cast<float>(table.get(17) * kDegToRad);
  coma = table.get(27);
  coma_angle = static_cast<float>(table.get(28) * kDegToRad);
  C5 = table.get(39);
  shx = table.get(32);
  shy = table.get(33);
  sample_tilt_x = table.get(12);
  sample_tilt_y = table.get(13);
  // Beam tilt is read in mrad and stored in radians.
  beam_tilt_x = static_cast<float>(table.get(30) * 0.001);
  beam_tilt_y = static_cast<float>(table.get(31) * 0.001);
  // The lambda reads the amplitude from a slot and its angle in degrees from the next slot, and
  // fills the Cartesian pair. For example, amplitude 10 at 90 degrees gives a ≈ 0 and b = 10.
  auto polar = [&](int amplitude_slot, float& amplitude, float& angle, float& a, float& b) {
    amplitude = table.get(amplitude_slot);
    angle = static_cast<float>(table.get(amplitude_slot + 1) * kDegToRad);
    a = amplitude * std::cos(angle);
    b = amplitude * std::sin(angle);
  };
  polar(70, star, star_angle, star_a, star_b);
  polar(72, astig4, astig4_angle, astig4_a, astig4_b);
  polar(74, coma4, coma4_angle, coma4_a, coma4_b);
  polar(76, lobe3, lobe3_angle, lobe3_a, lobe3_b);
  polar(78, astig5, astig5_angle, astig5_a, astig5_b);
  // The sixth-order terms keep only their amplitude and angle; their Cartesian parts are
  // discarded.
  float unused_a, unused_b;
  polar(80, c52, c52_angle, unused_a, unused_b);
  polar(82, c54, c54_angle, unused_a, unused_b);
  polar(84, c56, c56_angle, unused_a, unused_b);
  q = static_cast<int>(table.get(105));
  defocus_spread = table.get(20);

  std::printf("c3=%5.2g  C3,2a=%5.2g C3,2b=%5.2g\n", Cs, star_a, star_b);
  std::printf("c4,1a=%5.2g  C4,1b=%5.2g C4,3a=%5.2g C4,3b=%5.2g \n", coma4_a, coma4_b, lobe3_a, lobe3_b);
  std::printf("polar\n");
  std::printf("s3=%5.2g s3t=%5.2g a3=%5.2g  a3t=%5.2g \n", star, star_angle, astig4, astig4_angle);
  // Construction still goes on after this message.
  if (aperture_inner > aperture_outer) std::printf("Bad probe aperture specification.\n");

  defocus = table.get(1);
  // Relativistic factor with E in kV; for example, 200 kV gives 1 + 200/511 ≈ 1.391.
  gamma = 1.0 + E * (1.0 / 511.0);
  lambda = wavelength(E);

  // Band limit: two thirds of the smaller Nyquist frequency.
  const double nyquist = std::min(nx / (2.0 * size_x_A), ny / (2.0 * size_y_A));
  // For example, 512 samples over 51.2 angstrom give a Nyquist frequency of 5 1/A, so k2max ≈
  // 3.333² ≈ 11.1 1/A².
  k2max = (0.6666667 * nyquist) * (0.6666667 * nyquist);

  set_name("probe");
  std::strcpy(unit_x, "A");
  std::strcpy(unit_y, "A");

  n_rings = 1;
  ring_inner = new double[n_rings];
  ring_outer = new double[n_rings];
  ring_k2_outer = new double[n_rings];
  ring_k2_inner = new double[n_rings];
  ring_signal = new double[n_rings];
  ring_inner[0] = table.get(4);
  ring_outer[0] = table.get(5);
  // The ring bounds go from mrad to squared frequency: k = angle * 0.001 / lambda. For example, 50
  // mrad at lambda 0.0251 A gives k ≈ 1.99 and k² ≈ 3.97.
  ring_k2_outer[0] = std::pow(ring_outer[0] * 0.001 / lambda, 2);
  ring_k2_inner[0] = std::pow(ring_inner[0] * 0.001 / lambda, 2);
  ring_signal[0] = 0.0;

  // All 128 entries are cleared first, so any entry the table leaves unwritten reads as zero.
  std::fill(aber_vector, aber_vector + 128, 0.f);
  table.fill_aber_vector(aber_vector, 0);
}

// Frees the thirteen arrays allocated by the constructor; copying is deleted, so each array has
// one owner.
probe_cl::~probe_cl() {
  delete[] kxf;
  delete[] kyf;
  delete[] kx2f;
  delete[] ky2f;
  delete[] kx;
  delete[] ky;
  delete[] kx2;
  delete[] ky2;
  delete[] ring_inner;
  delete[] ring_outer;
  delete[] ring_k2_outer;
  delete[] ring_k2_inner;
  delete[] ring_signal;
}

double probe_cl::get_signal(int ring) const {
  // Out-of-range rings, negative ones included, give 0 instead of reading outside the array.
  return ring >= 0 && ring < n_rings ? ring_signal[ring] : 0.0;
}

int probe_cl::make_probe(double x, double y) {
  centre_at_middle();
  double width_x, width_y;
  get_size(width_x, width_y);

  // Window origin in grid samples and the remaining offset of the probe from it.
  x0 = x;
  y0 = y;
  // Sample index of the probe position, less half the window. For example, with nfx = npx = 256, a
  // width of 25.6 and x0 = 10.05, the index is floor(100.5) - 128 = -28, and dx = 10.05 + 2.8 =
  // 12.85.
  ix0 = static_cast<int>(std::floor(nfx * x0 / width_x)) - npx / 2;
  iy0 = static_cast<int>(std::floor(nfy * y0 / width_y)) - npy / 2;
  const double dx = x0 - ix0 * width_x / nfx;
  const double dy = y0 - iy0 * width_y / nfy;

  probe_wave_optics optics;
  optics.lambda = lambda;
  optics.lens = lens();
  optics.inner_mrad = aperture_inner;
  optics.outer_mrad = aperture_outer;
  optics.shx = shx;
  optics.shy = shy;
  optics.q = q;
  const probe_wave_axes axes{kx, ky, kx2, ky2, kxf, kyf, npx, npy};
  // The builder writes the wave into re and im and returns the value extremes that are recorded
  // below.
  const probe_wave_extremes e = wave_builder_.build(optics, axes, dx, dy, re, im);

  // This runs before set_size at 291, so slots 14 and 15 receive angstrom per pixel and not
  // frequencies.
  write_optics_slots(64, e.max_re, e.max_im, e.min_re, e.min_im);
  const double k_inner = aperture_inner * 0.001 / lambda;
  // This works out to |aperture_inner| * 0.001, the inner angle in radians; for example, 20 mrad
  // writes 0.02.
  set_param(static_cast<float>(std::sqrt(k_inner * k_inner) * lambda), 19);
  set_param(static_cast<float>(x0), 27);
  set_param(static_cast<float>(y0), 28);

  // The wave is built in reciprocal space: its extents are frequencies.
  set_size(nx / width_x, ny / width_y);
  std::strcpy(unit_x, "1/A");
  std::strcpy(unit_y, "1/A");
  set_name("probe");
  return 0;
}

lens_aberrations probe_cl::lens() const {
  lens_aberrations l;
  // Cs and C5 are held in mm and multiplied by 1e7 into angstrom; the other terms are already in
  // angstrom with angles in radians.
  l.set_from_table(C10, defocus, 0.0);
  l.set_from_table(C12, astig2, astig2_angle);
  l.set_from_table(C21, coma, coma_angle);
  l.set_from_table(C23, astig3, astig3_angle);
  l.set_from_table(C30, Cs * 1e7, 0.0);
  l.set_from_table(C32, star, star_angle);
  l.set_from_table(C34, astig4, astig4_angle);
  l.set_from_table(C41, coma4, coma4_angle);
  l.set_from_table(C43, lobe3, lobe3_angle);
  l.set_from_table(C45, astig5, astig5_angle);
  l.set_from_table(C50, double(C5) * 1e7, 0.0);
  l.set_from_table(C52, c52, c52_angle);
  l.set_from_table(C54, c54, c54_angle);
  l.set_from_table(C56, c56, c56_angle);
  return l;
}

void probe_cl::load_wave(const immagini& image) {
  // An empty or planeless source leaves the wave untouched.
  if (image.nx <= 0 || image.ny <= 0 || image.re == nullptr) return;
  for (int i = 0; i < nx; i++) {
    // Clamping repeats the source's last row or column. For example, a 100-row source fills probe
    // rows 100 to 127 with its row 99.
    const int si = std::min(i, image.nx - 1);
    for (int j = 0; j < ny; j++) {
      const int sj = std::min(j, image.ny - 1);
      re[i][j] = image.re[si][sj];
      im[i][j] = image.im != nullptr ? image.im[si][sj] : 0.f;
    }
  }
}

void probe_cl::write_optics_slots(int cleared, float max_re, float max_im, float min_re, float min_im) {
  double width_x, width_y;
  get_size(width_x, width_y);
  // Slots 11 and 18 are written here and again by record_aberrations with the same values.
  for (int k = 0; k < cleared; k++) set_param(0.f, k);
  set_param(max_re, 1);
  set_param(max_im, 2);
  set_param(min_re, 3);
  set_param(min_im, 4);
  set_param(static_cast<float>(defocus), 11);
  set_param(static_cast<float>(width_x / nx), 14);
  set_param(static_cast<float>(width_y / ny), 15);
  set_param(static_cast<float>(E), 16);
  set_param(static_cast<float>(Cs), 18);
  record_aberrations();
}

void probe_cl::record_aberrations() {
  auto degrees = [](double radians) { return static_cast<float>(radians / kDegToRad); };
  set_param(static_cast<float>(defocus), 11);
  set_param(astig2, 12);
  set_param(degrees(astig2_angle), 13);
  set_param(static_cast<float>(Cs), 18);
  set_param(C5, 35);
  set_param(astig3, 38);
  set_param(degrees(astig3_angle), 39);
  set_param(coma, 40);
  // Slot 41 keeps the coma angle in radians, while the other angles are converted to degrees.
  set_param(coma_angle, 41);
  const float pairs[4][2] = {{astig4, astig4_angle}, {coma4, coma4_angle}, {lobe3, lobe3_angle}, {astig5, astig5_angle}};
  // The pairs go to consecutive slots: k = 0 writes 42 and 43, and k = 3 writes 48 and 49.
  for (int k = 0; k < 4; k++) {
    set_param(pairs[k][0], 42 + 2 * k);
    set_param(degrees(pairs[k][1]), 43 + 2 * k);
  }
  set_param(star, 57);
  set_param(degrees(star_angle), 58);
  // The marker is written last, after every aberration word is in place.
  set_param(1.f, aberrations_recorded_word);
}
