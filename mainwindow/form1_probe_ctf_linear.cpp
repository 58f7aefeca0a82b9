// SPDX-License-Identifier: GPL-3.0-or-later
// Simulate > linear_stem: STEM images in the incoherent linear approximation. The specimen becomes
// an object image (the sum of its slice potentials, or of their squares) convolved with the probe
// intensity; no multislice propagation. Everything runs on a quarter of the table's probe and
// potential pixel counts, which are given back on every exit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "foundation/fft_radix2.h"
#include "foundation/beam_energy.h"
#include "foundation/data_files.h"
#include "foundation/slice_numerics.h"
#include "foundation/work_bound.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "platform/ui/application.h"
#include "sample/fs_conversion.h"
#include "simulation/probe_cl.h"

namespace {

void warn(const char* text) { ::Application.message_box(text, "guarda", ui::mbOk); }

// Slots 54 to 56 as they were before the quarter grid.
struct pixel_counts_guard {
  Param_cl& table;
  float p54, p55, p56;
  bool armed = false;
  // The quarter grid must be a power of two the transforms take, of at least 4 samples: counts of
  // 0, 2, 4 or a negative count used to give 2 x 2 images of nothing, and a grid of 8 a 2 x 2
  // image that the transforms take for the empty placeholder, left in reciprocal units.
  bool usable() const {
    const float q = p56 * 0.25f;
    const bool ok = whole_power_of_two(q, 4, 16384);
    if (!ok) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "probe and potential grids of %g samples (slots 54 to 56): they must be a power of two of at "
                    "least 16: no run",
                    p56);
      warn(text);
    }
    return ok;
  }
  // The table's probe can be made on the quarter grid: beam energy, condenser aperture (an outer
  // angle above 0: 0 gives a flat probe and a uniform image, a negative one was taken as its
  // magnitude) and memory, checked before anything runs. The probe's extents are taken from the
  // slice potentials later, so the table's own do not count here.
  bool probe_ready(const char* command) const {
    Param_cl trial;
    trial.copy_values(table);
    trial.set(52, 1);
    trial.set(53, 1);
    trial.set(54, p56 * 0.25f);
    trial.set(55, p56 * 0.25f);
    return convergent_probe_ready(trial, command);
  }
  void quarter() {
    table.set(54, p54 * 0.25f);
    table.set(55, p55 * 0.25f);
    table.set(56, p56 * 0.25f);
    armed = true;
  }
  ~pixel_counts_guard() {
    if (!armed) return;
    table.set(54, p54);
    table.set(55, p55);
    table.set(56, p56);
  }
};

std::string pot_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "pot%dt.tif", i);
  return name;
}

// The real-space probe intensity of the table's probe at (0, 0): polar or vector builder, library
// transform.
immagini probe_intensity(const Param_cl& table, bool polar) {
  probe_cl probe(table);
  if (polar)
    probe.make_probe_polar(0, 0);
  else
    probe.make_probe_vector(0, 0);
  probe.fft_fftw_inplace_minus();
  immagini P;
  P.square(probe);
  return P;
}

}  // namespace

void TForm1::copy_params_to_image(immagini& image) {
  static constexpr int pairs[10][2] = {{1, 11}, {12, 9},  {13, 10}, {14, 12}, {15, 13},
                                       {16, 38}, {17, 39}, {20, 22}, {22, 17}, {6, 21}};
  for (const auto& p : pairs) image.set_param(param_table.get(p[0]), p[1]);
}

// Steps shared by the linear commands up to the slice potentials "pot%dt.tif"; n is their count.
// False when the command ends (after its message).
bool TForm1::linear_prepare(linear_variant variant, int& n) {
  const char* fparams_line = variant == linear_variant::three_d   ? "fparams.dat"
                             : variant == linear_variant::detector ? ""
                                                                   : "fparams.dat not found !!!!!! \n\n";
  if (!check_data_file("fparams.dat", 1)) {
    std::printf("%s", fparams_line);
    return false;
  }
  if (param_table.get(135) != 0) {
    if (param_table.get(135) == 2) {
      if (slice_column_sample("Warning: one slice contains 0 atoms") < 0) return false;
      std::printf("obtained %d slices", supercell().n_slices());
    }
    n = supercell().n_slices();
    if (variant == linear_variant::three_d) fs_set_waller(dw_table);
    if (write_pot_answers(n) != 0) return false;
    if (edit_supercell().write_cella_files() <= 0) {
      warn("Supercell should be sliced first");
      return false;
    }
  } else {
    n = 2;
    if (param_table.get(136) == 1 && autosize_scan() != 0) return false;
    if (fs_load_and_dump(sample_recipe, param_table, dw_table) != 0) return false;
    if (write_pot_answers(2) != 0) return false;
  }
  if (variant != linear_variant::three_d) {
    std::error_code ec;
    for (int i = 2; i <= n; i++) std::filesystem::remove(pot_name(i), ec);
  }
  // Each slice potential is made on the grid and transformed, and the object, the probe and their
  // convolution take about six transforms more.
  const double q = std::trunc(static_cast<double>(param_table.get(56)));
  const double grid = q * q;
  char value[160];
  std::snprintf(value, sizeof value, "a %.0f x %.0f grid (a quarter of slots 54 to 56) over %d slices", q, q, n);
  if (!work_bound::fits(work_bound::family::transform_points, (n + 6.0) * grid * std::log2(std::max(grid, 2.0)), value,
                        "transform points"))
    return false;
  if (make_slice_potentials(n) != 0) return false;
  if (!check_file("pot1t.tif", 1)) {
    if (variant == linear_variant::three_d) std::printf("failure in pot generation !");
    return false;
  }
  return true;
}

// The TDS question of the linear commands: No turns the thermal runs off.
void TForm1::linear_tds_question() {
  if (param_table.get(132) != 1) return;
  if (::Application.message_box("TDS is on\n continue this way(YES) or turn TDS off(NO)", "guarda", ui::mbYesNo) ==
      ui::mrNo)
    param_table.set(132, 0);
}

// The object: the sum of the slice potentials 1..n (squared when squlin is 1), or with a detector
// response, of the squared moduli of their convolutions with it. Missing slices are skipped.
namespace {

immagini object_term(const immagini& slice, bool square, const immagini* detector) {
  immagini t;
  if (detector != nullptr) {
    const immagini c = immagini::convolve(slice, *detector);
    t.square(c);
  } else if (square) {
    t.square(slice);
  } else {
    t.assign(slice);
  }
  return t;
}

}  // namespace

static immagini object_sum(int n, bool square, const immagini* detector) {
  immagini first;
  first.read_t32("pot1t.tif");
  immagini V = object_term(first, square, detector);
  for (int i = 2; i <= n; i++) {
    std::printf("reading %d\n", i);
    const std::string name = pot_name(i);
    if (!check_file(name.c_str(), 1)) continue;
    std::printf("existing %d\n", i);
    immagini S;
    S.read_t32(name.c_str());
    std::printf("load %d\n", i);
    V.add_inplace(object_term(S, square, detector));
  }
  return V;
}

// Names V, copies the conditions into it, convolves it with P and returns the centred real image.
immagini TForm1::linear_result(immagini& V, const immagini& P, bool real) {
  V.set_name(supercell().name.c_str());
  copy_params_to_image(V);
  const immagini W = immagini::convolve(V, P);
  immagini R;
  R.swap_quadrants(W);
  if (real) R.to_real();
  return R;
}

void TForm1::append_linear_result(const immagini& R) {
  // A specimen without atoms (a recipe with no kind of atom) has no potential: the image would be
  // 0 everywhere.
  if (R.nx > 0 && R.ny > 0 && R.maximum() == 0 && R.minimum() == 0) {
    warn("the slice potentials are 0 everywhere (no atom in the specimen: check the sample recipe): nothing "
         "appended");
    return;
  }
  // Named before it is added: a refused result leaves arg1's name as it was.
  immagini named(R);
  named.set_name(supercell().name.c_str());
  archive.add_image(std::move(named));
}

int TForm1::linear_image_approx(immagini& result) {
  pixel_counts_guard guard{param_table, std::trunc(param_table.get(54)), std::trunc(param_table.get(55)),
                           std::trunc(param_table.get(56))};
  if (guard.p54 != guard.p56 || guard.p55 != guard.p56) {
    warn("Set the parametrs first ( pixels in probe and potential must be the same) !!");
    return -1;
  }
  if (!guard.usable() || !guard.probe_ready("linear image approx")) return -1;
  guard.quarter();
  linear_tds_question();
  int n = 0;
  if (!linear_prepare(linear_variant::approx, n)) return -1;
  immagini V = object_sum(n, options().squlin == 1, nullptr);
  std::printf("about to calculate the probe\n");
  if (!sampling_from_image(V)) return -1;
  const immagini P = probe_intensity(param_table, options().probeprog == 1);
  result = linear_result(V, P, true);
  return 0;
}

// Simulate > linear_stem > linear image approx
void TForm1::linearimageapprox1Click(ui::Component*) {
  immagini R;
  if (linear_image_approx(R) != 0) return;
  append_linear_result(R);
}

// Simulate > linear_stem > linear chromatic: the probe intensity averaged over a Gaussian spread of
// defocus about f0, slot 20 its standard deviation as the probe and transfer envelopes take it;
// without a spread, the one defocus f0.
void TForm1::linearchromatic1Click(ui::Component*) {
  pixel_counts_guard guard{param_table, std::trunc(param_table.get(54)), std::trunc(param_table.get(55)),
                           std::trunc(param_table.get(56))};
  if (guard.p54 != guard.p56) {
    warn("Set the parametrs first !!");
    return;
  }
  if (guard.p55 != guard.p56) return;
  if (!guard.usable() || !guard.probe_ready("linear chromatic")) return;
  guard.quarter();
  linear_tds_question();
  int n = 0;
  if (!linear_prepare(linear_variant::chromatic, n)) return;
  immagini V = object_sum(n, options().squlin == 1, nullptr);
  std::printf("about to calculate the probe\n");
  const float f0 = param_table.get(1);
  const double sigma = param_table.get(20);
  if (!(sigma >= 0) || !std::isfinite(sigma)) {
    char text[160];
    std::snprintf(text, sizeof text, "linear chromatic: the focus spread (slot 20) is %g A: give 0 or more", sigma);
    warn(text);
    return;
  }
  if (!sampling_from_image(V)) return;
  immagini P;
  const bool polar = options().probeprog == 1;
  if (sigma > 0) {
    // The focal average is the spread: each member is a probe of one defocus f0 + sigma x, with no
    // temporal envelope of its own (that would count the spread twice), weighted by exp(-x^2 / 2)
    // for x from -4 to 4 in steps of 0.2 (the weights' sum divides).
    Param_cl member;
    member.copy_values(param_table);
    member.set(20, 0);
    double weights = 0;
    for (int k = -20; k <= 20; k++) {
      const double x = 0.2 * k, w = std::exp(-0.5 * x * x);
      member.set(1, static_cast<float>(f0 + sigma * x));
      immagini I = probe_intensity(member, polar);
      I.scale_inplace_d(w);
      if (k == -20)
        P.assign(I);
      else
        P.add_inplace(I);
      weights += w;
    }
    P.scale_inplace_d(1 / weights);
  } else {
    P = probe_intensity(param_table, polar);
  }
  append_linear_result(linear_result(V, P, true));
}

// Simulate > linear_stem > linear 3D: each slice convolved with the probe focused at its depth.
void TForm1::linear3D1Click(ui::Component*) {
  pixel_counts_guard guard{param_table, std::trunc(param_table.get(54)), std::trunc(param_table.get(55)),
                           std::trunc(param_table.get(56))};
  if (guard.p54 != guard.p56 || guard.p55 != guard.p56) return;
  if (!guard.usable() || !guard.probe_ready("linear 3D")) return;
  linear_tds_question();
  guard.quarter();
  int n = 0;
  if (!linear_prepare(linear_variant::three_d, n)) return;
  double f = param_table.get(1);
  immagini V;
  bool have_sum = false;
  for (int i = 0; i < n; i++) {
    std::printf("reading %d\n", i + 1);
    const std::string name = pot_name(i + 1);
    if (!check_file(name.c_str(), 0)) continue;
    immagini read;
    read.read_t32(name.c_str());
    immagini S = object_term(read, options().squlin == 1, nullptr);
    if (i > 0) f -= S.get_param(7);
    if (!sampling_from_image(S)) return;
    probe_cl probe(param_table);
    probe.set_defocus(f);
    std::printf("def=%f\n", f);
    probe.make_probe_polar(0, 0);
    probe.fft_own_inplace_minus();
    immagini P;
    P.square(probe);
    immagini W = immagini::convolve(P, S);
    if (!have_sum) {
      V = W;
      have_sum = true;
      continue;
    }
    if (!W.same_dims(V)) {
      warn("Wrong image size");
      return;
    }
    V.add_inplace(W);
  }
  if (!have_sum) return;
  V.set_name(supercell().name.c_str());
  copy_params_to_image(V);
  immagini R;
  R.swap_quadrants(V);
  R.to_real();
  append_linear_result(R);
}

// Simulate > linear_stem > linear (detector aware): every slice potential is first convolved with
// the real-space response of the annular detector and squared.
void TForm1::lineardetectoraware1Click(ui::Component*) {
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Simulate > linear_stem > linear (detector aware)", lambda)) return;
  pixel_counts_guard guard{param_table, std::trunc(param_table.get(54)), std::trunc(param_table.get(55)),
                           std::trunc(param_table.get(56))};
  if (guard.p54 != guard.p56 || guard.p55 != guard.p56) return;
  if (!guard.usable() || !guard.probe_ready("linear (detector aware)")) return;
  guard.quarter();
  linear_tds_question();
  int n = 0;
  if (!linear_prepare(linear_variant::detector, n)) return;
  // The detector response on the grid of the slice potentials: 1 inside the ring of slots 4 and 5
  // (mrad), transformed to real space.
  immagini first;
  first.read_t32("pot1t.tif");
  if (!sampling_from_image(first)) return;
  // The ring must lie within the slices' grid: its Nyquist angle along the shorter reach. A ring
  // beyond it would be cut (or vanish) without a word.
  {
    double wx = 0, wy = 0;
    first.get_size(wx, wy);
    const double reach = wx > 0 && wy > 0 ? 1000 * lambda * std::min(first.nx / (2 * wx), first.ny / (2 * wy)) : 0.0;
    if (!(param_table.get(5) <= reach)) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "linear (detector aware): the detector ring (slots 4, 5) reaches %g mrad, the grid of the slices "
                    "(%d x %d pixels over %.4g x %.4g A) only %.4g mrad: give the slices more pixels (slot 56) or a "
                    "smaller ring: nothing appended",
                    param_table.get(5), first.nx, first.ny, wx, wy, reach);
      warn(text);
      return;
    }
  }
  immagini D;
  {
    probe_cl probe(param_table);
    D.assign(probe);
  }
  D.fft_own_inplace_plus();
  D.set_constant(1);
  const int origin[2] = {0, 0};
  D.mask_circle(origin, static_cast<float>(param_table.get(4) * 0.001 / lambda), 0);
  D.mask_circle(origin, static_cast<float>(param_table.get(5) * 0.001 / lambda), 1);
  D.fft_fftw_inplace_minus();
  archive.add_image(D);

  immagini V = object_sum(n, true, &D);
  std::printf("about to calculate the probe\n");
  if (!sampling_from_image(V)) return;
  probe_cl probe(param_table);
  probe.make_probe(0, 0);
  probe.fft_own_inplace_minus();
  archive.add_image(probe);
  immagini P;
  P.square(probe);
  append_linear_result(linear_result(V, P, false));
}

// Simulate > linear_stem > linear iteractive: a Ctrl drag on arg1 recomputes it (defocus, or with
// Shift the two-fold astigmatism).
void TForm1::lineariteractive1Click(ui::Component*) { archive.get_arg(1).image_kind = 4; }
