// SPDX-License-Identifier: GPL-3.0-or-later
// Special menu commands on waves and phases: the geometric-phase maps of Quarv ("Calc  Geophase",
// "Calc dist", "Calc rot"), amplitude-phase combination and error-reduction reconstructions of
// phase_rec, Fresnel propagation and defocus series of Propaga, and the transport-of-intensity
// retrievals of "TIE ->". Results are appended to the archive in the order they are made.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "foundation/beam_energy.h"
#include "image/axis_units.h"
#include "foundation/value_text.h"
#include "mainwindow/beam_questions.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "processing/region_mask.h"
#include "mainwindow/synthesis_bounds.h"
#include "processing/tie.h"
#include "simulation/probe_cl.h"
#include "simulation/sampling.h"

std::vector<ui::MenuRow> TForm1::geophase_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {{"Findgeophase1", "Calc  Geophase", h(&TForm1::Findgeophase1Click)},
          {"Calcdist1", "Calc dist", h(&TForm1::Calcdist1Click)},
          {"Calcrot1", "Calc rot", h(&TForm1::Calcrot1Click)}};
}

std::vector<ui::MenuRow> TForm1::wave_phase_menu_rows() {
  auto h = [this](void (TForm1::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  return {
      {"phaserec1", "phase_rec", {},
       {{"amp1phase21", "amp1+phase2", h(&TForm1::amp1phase21Click)},
        {"reconstructionimaFT1", "reconstruction (ima + FT)", h(&TForm1::reconstructionimaFT1Click)},
        {"reconstr2imaft1", "reconstr 2 (ima + ft)", h(&TForm1::reconstr2imaft1Click)}}},
      {"Propaga1", "Propaga", {},
       {{"makepropagator1", "propagate", h(&TForm1::makepropagator1Click)},
        {"proagate21", "proagate2", h(&TForm1::proagate21Click)},
        {"Serie1", "Serie", h(&TForm1::Serie1Click)},
        {"Serieatcenter1", "Serie at center", h(&TForm1::Serieatcenter1Click)},
        {"propagasum1", "propaga_sum", h(&TForm1::propagasum1Click)}}},
      {"TIE2", "TIE ->", {},
       {{"TIE1", "TIE", h(&TForm1::TIE1Click)}, {"TIEhere1", "TIE here", h(&TForm1::TIEhere1Click)}}},
  };
}

namespace {

void message(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

// The geometric-phase maps select a reflection of a transform: arg1's axes must be spatial
// frequencies. A real-space image (A, nm) is refused with a message.
bool transform_operand(const immagini& a, const char* command) {
  if (axis_units::reciprocal_in_angstrom(a.unit_x) > 0.0 && axis_units::reciprocal_in_angstrom(a.unit_y) > 0.0)
    return true;
  char text[240];
  std::snprintf(text, sizeof text,
                "%s selects a reflection of a transform: arg1's axes are in %s x %s, not in 1/A, 1/nm or 1/um "
                "(transform the image first)",
                command, a.unit_x, a.unit_y);
  message(text);
  return false;
}

// The propagations read a real-space wave whose axes are lengths (A, nm, um), converted to A; a
// transform or an angle map is refused with a message naming it.
bool wave_in_lengths(const immagini& a, const char* command) {
  double x = 0, y = 0;
  if (extents_in_angstrom(a, x, y)) return true;
  message(units_refusal(command, a, false).c_str());
  return false;
}

// An error-reduction result is a real-space image over arg1's grid, stored in normal order.
void over_image(immagini& result, const immagini& image) {
  result_geometry::apply(result, image, result_geometry::kind::same);
  result.centred = 0;
}

// The selected reflection of a transform: P = |transform|^2 in the order of its centred view
// (zero frequency at (nx/2, ny/2)), with the transform's region, and the row and column of its
// largest value inside that region (of sqrt(P) when on_modulus).
struct reflection {
  immagini P;
  float row = 0, col = 0;
};

reflection locate_reflection(const immagini& transform, bool on_modulus) {
  reflection r;
  r.P = processing::centred_power(transform);
  float stats[8];
  if (on_modulus) {
    immagini m;
    m.sqrt_of(r.P);
    m.zoom = 1.0;
    m.component = 0;
    m.log_display = 0;
    m.set_roi(r.P.roi());  // the region framed, in the centred view's order
    m.statistics(stats, 0);
    std::printf("max at %f %f \n", stats[6], stats[7]);
  } else {
    r.P.statistics(stats, 0);
  }
  r.row = stats[6];
  r.col = stats[7];
  return r;
}

// The reflection position refined to its frequency between pixels (processing::refine_side_band).
// False (with a message) when the region is too narrow or the reflection holds nothing.
bool refine_reflection(const immagini& transform, const reflection& r, double& row, double& col) {
  std::printf("v peak pos %f %f \n", r.row / transform.get_zoom(), r.col / transform.get_zoom());
  if (transform.roi().right - transform.roi().left >= 2 &&
      processing::refine_side_band(transform, static_cast<int>(r.row), static_cast<int>(r.col), row, col))
    return true;
  message("select a region around one reflection first");
  return false;
}

// A map made from the transform T lies over the real image: T's grid turned back to lengths.
immagini& over_real_image(immagini& map, const immagini& T) {
  result_geometry::apply(map, T, result_geometry::kind::reciprocal);
  return map;
}

// W x B: the plane wave of frequency (gx, gy) cycles per image times the real-space image of the
// selected reflection.
immagini geophase_product(const immagini& transform, const immagini& grid, double gx, double gy, immagini* W_out) {
  const float k[2] = {static_cast<float>(gx), static_cast<float>(gy)};
  immagini W;
  W.make_plane_wave(grid, k);
  immagini B;
  B.assign(transform);
  // Only the selected reflection goes back to real space: the rest of the transform (the zero
  // beam and the other reflections) would add their own fringes to the phase.
  processing::keep_centred_region(B, processing::centred_view_region(transform, transform.roi()));
  B.fft_inplace_minus();
  W.set_name("exp i");
  B.set_name("geo phase");
  over_real_image(W, transform);
  if (W_out) *W_out = W;
  immagini product = W.mul(B);
  return over_real_image(product, transform);
}

double real_pitch(const immagini& T, int axis) { return result_geometry::real_pitch_of_transform(T, axis); }

// Derivative of the phase phi along axis a free of 2 pi jumps: Im(exp(-i phi) d exp(i phi)).
immagini phase_slope(const immagini& phi, int a) {
  immagini ep, em, d;
  ep.exp_i_times(phi, 1);
  em.exp_i_times(phi, -1);
  d.derivative(ep, a, 0);
  immagini p = em.mul(d);
  p.imag_to_real();
  return p;
}

// The three TIE variants' phase, named; "old type" gives the phase with the opposite sign of the
// other retrievals, so it is negated here to give the same phase.
immagini tie_phase(const immagini& im, const immagini& i0, const immagini& ip, float E, float df, bool pad,
                   bool old_type) {
  immagini R;
  if (old_type) {
    R.tie_old(im, i0, ip, E, df);
    R.to_real();
    R = R.scaled(-1.0);
  } else {
    R.tie_fft(im, i0, ip, E, df, pad ? 1 : 0);
    R.to_real();
  }
  R.set_name(old_type ? (pad ? "TIE_phase(sym old)" : "TIE_phase(old)") : (pad ? "TIE_phase(sym)" : "TIE_phase"));
  return R;
}

// The proposed defocus as the field shows it.
const std::string tie_defocus_text = value_text(tie_defocus_proposal_um);

constexpr const char* tie_roles[3] = {"I- (arg1)", "I0 (arg2)", "I+ (arg3)"};

immagini exit_wave(const immagini& R, double factor, const immagini& i0, const char* name) {
  immagini e, s;
  e.exp_i_times(R, factor);
  s.sqrt_of(i0);
  immagini w = e.mul(s);
  w.set_name(name);
  return w;
}

}  // namespace

// Special > Quarv > Calc  Geophase
void TForm1::Findgeophase1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  if (!transform_operand(a, "Calc  Geophase")) return;
  if (!processing::selects_part(a)) {
    message("select a region around one reflection first");
    return;
  }
  reflection r = locate_reflection(a, false);
  double row = 0, col = 0;
  if (!refine_reflection(a, r, row, col)) return;
  const double gx = row - r.P.nx / 2, gy = col - r.P.ny / 2;
  if (!(std::hypot(gx, gy) >= 1.0)) {
    message("the selected reflection is at zero frequency: it has no geometric phase");
    return;
  }
  immagini W;
  immagini product = geophase_product(a, r.P, gx, gy, &W);
  archive.add_image(W);
  archive.add_image(product);
}

// Special > Quarv > Calc dist
void TForm1::Calcdist1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  if (!transform_operand(a, "Calc dist")) return;
  if (!processing::selects_part(a)) {
    message("select a region around one reflection first");
    return;
  }
  reflection r = locate_reflection(a, true);
  std::printf("v peak pos %f %f \n", r.row / a.get_zoom(), r.col / a.get_zoom());
  if (a.roi().right - a.roi().left < 2) {
    message("select a region around one reflection first");
    return;
  }
  const int nx = r.P.nx, ny = r.P.ny;
  // The reference frequency: the brightest pixel moved by the offset the moduli beside it give.
  // It is exact for a single fringe between pixels, and a periodic strain, whose side bands have
  // equal moduli wherever the strain lies, does not move it. (The offset from the complex values
  // moved with the strain's position, by 1.4 % of g for a quarter of the image.)
  const int pr = static_cast<int>(r.row), pc = static_cast<int>(r.col);
  const double a0 = std::abs(processing::centred_value(a, pr, pc));
  if (!(a0 > 0) || !std::isfinite(a0)) {
    message("select a region around one reflection first");
    return;
  }
  auto modulus = [&](int row, int col) { return std::abs(processing::centred_value(a, row, col)); };
  const double gx = pr - nx / 2 + processing::peak_offset_by_modulus(modulus(pr - 1, pc), a0, modulus(pr + 1, pc), nx);
  const double gy = pc - ny / 2 + processing::peak_offset_by_modulus(modulus(pr, pc - 1), a0, modulus(pr, pc + 1), ny);
  std::printf("max adj at %f %f \n", nx / 2 + gx, ny / 2 + gy);
  // Less than one fringe over the image is the zero beam, not a reflection: its spacing would be
  // the quotient of two near-zero numbers.
  if (!(std::hypot(gx, gy) >= 1.0)) {
    message("the selected reflection is at zero frequency: it has no fringe spacing");
    return;
  }
  immagini phi;
  phi.phase_of(geophase_product(a, r.P, gx, gy, nullptr));
  phi.set_name("geo phase");
  archive.add_image(over_real_image(phi, a));
  immagini dpx = phase_slope(phi, 0), dpy = phase_slope(phi, 1);
  dpy.set_name("dpy");
  archive.add_image(over_real_image(dpy, a));
  dpx.set_name("dpx");
  archive.add_image(over_real_image(dpx, a));
  const double g1 = gx / nx, g2 = gy / ny;
  std::printf("g =%f %f\n", g1, g2);
  // The phase slope along g over 2 pi |g|, both in lengths (pixels of p0 x p1), is the relative
  // change of the fringe spacing: the map is the local spacing over the reference one.
  const double p0 = real_pitch(a, 0), p1 = real_pitch(a, 1);
  const double f0 = g1 / p0, f1 = g2 / p1, ff = f0 * f0 + f1 * f1;  // g in 1/length
  const double per_radian = 1.0 / (2.0 * 3.141592653589793 * ff);
  immagini dist = dpx.scaled(f0 / p0 * per_radian).add(dpy.scaled(f1 / p1 * per_radian)).plus_constant(1.0);
  archive.add_image(over_real_image(dist, a));
}

// Special > Quarv > Calc rot
void TForm1::Calcrot1Click(ui::Component*) {
  immagini& a = archive.get_arg(1);
  if (!transform_operand(a, "Calc rot")) return;
  if (!processing::selects_part(a)) {
    message("select a region around one reflection first");
    return;
  }
  reflection r = locate_reflection(a, false);
  const double gx = static_cast<int>(r.row) - r.P.nx / 2, gy = static_cast<int>(r.col) - r.P.ny / 2;
  // The zero beam has no direction to turn from.
  if (gx == 0 && gy == 0) {
    message("the selected reflection is at zero frequency: it has no direction");
    return;
  }
  immagini phi;
  phi.phase_of(geophase_product(a, r.P, gx, gy, nullptr));
  phi.set_name("geo phase");
  archive.add_image(over_real_image(phi, a));
  immagini dpx = phase_slope(phi, 0), dpy = phase_slope(phi, 1);
  // The local fringe frequency is g - grad(phi) / 2 pi: its turn from g, in radians from the first
  // axis toward the second, is (g2 dpx - g1 dpy) / (2 pi |g|^2) with g in cycles per pixel. (The
  // component of grad(phi) along g, which this map used to show, is the spacing change and not
  // the rotation.) g and grad(phi) are taken in lengths (pixels of p0 x p1), so that the turn is
  // an angle of the specimen.
  const double p0 = real_pitch(a, 0), p1 = real_pitch(a, 1);
  const double f0 = gx / r.P.nx / p0, f1 = gy / r.P.ny / p1, ff = f0 * f0 + f1 * f1;
  const double per_radian = 1.0 / (2.0 * 3.141592653589793 * ff);
  immagini turn = dpx.scaled(f1 / p0 * per_radian).add(dpy.scaled(-f0 / p1 * per_radian)).plus_constant(1.0);
  archive.add_image(over_real_image(turn, a));
}

// Special > phase_rec > amp1+phase2
void TForm1::amp1phase21Click(ui::Component*) {
  if (archive.get_arg(2).get_type() != 2) {
    message("arg2 must be a complex image: its phase is used");
    return;
  }
  if (!operands_agree(archive.get_arg(1), "arg1", archive.get_arg(2), "arg2", agree_size)) return;
  immagini amplitude, phase, result;
  amplitude.assign(archive.get_arg(1));
  phase.assign(archive.get_arg(2));
  result.amp_phase_combine(amplitude, phase);
  archive.add_image(result);
}

// Special > phase_rec > reconstruction (ima + FT): ten rounds of error reduction between the
// Fourier modulus arg2 and a real image clipped to [0, max], max the largest value of the image
// arg1 (not of its transform, whose shown values are logarithms).
void TForm1::reconstructionimaFT1Click(ui::Component*) {
  immagini M, F, X;
  M.assign(archive.get_arg(2));
  if (F.fft_own(archive.get_arg(1)) != 0 || M.nx != F.nx || M.ny != F.ny) {
    message("the image and the Fourier modulus must have one size, a power of two");
    return;
  }
  const immagini& image = archive.get_arg(1);
  double c = 0;
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++)
      if (std::isfinite(image.re[i][j])) c = std::max(c, static_cast<double>(image.re[i][j]));
  for (int k = 0; k < 10; k++) {
    X.amp_phase_combine(M, F);
    X.fft_own_inplace_minus();
    X.to_real();
    X.threshold_cut(c, 0.0, 0, 1);
    F.fft_own(X);
    X.set_name("-");
    F.set_name("+");
  }
  over_image(X, image);
  archive.add_image(X);
}

// Special > phase_rec > reconstr 2 (ima + ft): error reduction inside a support taken from the
// blurred image above its background.
void TForm1::reconstr2imaft1Click(ui::Component*) {
  // The result lies over arg1's grid; arg1 changes as the intermediate images are appended.
  const immagini image(archive.get_arg(1));
  immagini M, D;
  M.assign(archive.get_arg(2));
  D.assign(archive.get_arg(1));
  if (D.roi().right - D.roi().left <= 1) {
    message("select a background region first");
    return;
  }
  if (!D.is_pow2() || M.nx != D.nx || M.ny != D.ny) {
    message("the image and the Fourier modulus must have one size, a power of two");
    return;
  }
  float stats[8];
  D.statistics(stats, 0);
  const double mu = stats[0], sigma = stats[1];
  immagini G;
  G.gauss_fourier(D, 50.0);
  G.div_constant(static_cast<float>(G.total()));
  immagini support;
  support.real_part(immagini::convolve(G, D));
  support.set_name("prima");
  // The support is where the blurred image rises above the region's mean by a tenth of its
  // spread; where it nowhere does, every round would give zeros: refused before anything is added.
  immagini inside(support);
  inside.threshold_cut(mu + 0.1 * sigma, 0.0, 1, 0);
  bool any = false;
  for (int i = 0; i < inside.nx && !any; i++)
    for (int j = 0; j < inside.ny && !any; j++) any = inside.re[i][j] != 0.0f;
  if (!any) {
    message("reconstr 2: the blurred image nowhere rises above the background region (its mean + 0.1 sigma), so "
            "there is no support: select a background region outside the object, nothing added");
    return;
  }
  archive.add_image(support);
  support = inside;
  D.add_constant(-mu);
  D.reset_roi();
  D.statistics(stats, 0);
  const float m = stats[0];
  D.div_constant(m);
  M.div_constant(m);
  M.set_name("im1 scal");
  D.set_name("im2 scal");
  archive.add_image(M);
  archive.add_image(D);
  D.fft_own_inplace_plus();
  immagini X;
  for (int k = 0; k < 10; k++) {
    X.amp_phase_combine(M, D);
    X.fft_own_inplace_minus();
    X.to_real();
    X = X.mul(support);
    D.fft_own(X);
    X.set_name("FT phase recons");
    D.set_name("+");
  }
  over_image(X, image);
  archive.add_image(X);
  support.set_name("support");
  archive.add_image(support);
}

// Special > Propaga > propagate: the centred aberration phase of the current optics, and arg1
// times its phase factor.
void TForm1::makepropagator1Click(ui::Component*) {
  double lambda = 0;
  if (!beam_wavelength(param_table.get(18), "Special > Propaga > propagate", lambda)) return;
  // The wave is taken before the phase is appended (which makes the phase arg1).
  immagini w;
  w.assign(archive.get_arg(1));
  probe_cl probe(param_table);
  // The phase multiplies arg1 pixel by pixel: the probe grid (slots 54, 55) must be arg1's.
  if (probe.nx != w.nx || probe.ny != w.ny) {
    char text[200];
    std::snprintf(text, sizeof text, "propagate: arg1 is %d x %d but the probe (slots 54, 55) is %d x %d: nothing added",
                  w.nx, w.ny, probe.nx, probe.ny);
    message(text);
    return;
  }
  probe.make_probe_full(0.0, 0.0);
  if (probe.fft_own_inplace_minus() != 0) {
    message("the probe grid must be a power of two");
    return;
  }
  immagini A, B, Z;
  A.swap_quadrants(probe);
  A.fft_own_inplace_plus();
  B.phase_of(A);
  Z.swap_quadrants(B);
  archive.add_image(Z);
  immagini e;
  e.exp_i_times(Z, 1);
  archive.add_image(w.mul(e));
}

// Special > Propaga > proagate2
void TForm1::proagate21Click(ui::Component*) {
  beam_question q({{"def"}, {"tiltx "}, {"tilty "}});
  double def = 0, tilt_x = 0, tilt_y = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, def) && q.real(1, -FLT_MAX, FLT_MAX, tilt_x) &&
      q.real(2, -FLT_MAX, FLT_MAX, tilt_y); }))
    return;
  const float E = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(E, "Special > Propaga > proagate2", lambda)) return;
  if (!wave_in_lengths(archive.get_arg(1), "Special > Propaga > proagate2")) return;
  std::printf("prop @ %f", E);
  immagini w;
  w.assign(archive.get_arg(1));
  if (w.fft_inplace_plus() != 0) {
    operations::transform_failed(w);
    return;
  }
  w.propagate(static_cast<float>(def), E, tilt_x, tilt_y);
  if (w.fft_inplace_minus() != 0) {
    operations::transform_failed(w);
    return;
  }
  // Back in arg1's space: its extents, units and origin.
  operations::keep_space_of(w, archive.get_arg(1));
  char text[64];
  std::snprintf(text, sizeof text, "z= %e", def);
  w.set_name(text);
  archive.add_image(w);
}

// Special > Propaga > Serie: propagated copies for z = def_0, def_0 + 0.1 def_f, ... below def_f.
void TForm1::Serie1Click(ui::Component*) {
  beam_question q({{"def_0"}, {"def_f"}, {"sig", "1e-7"}});
  float z = 0, def_f = 0;
  double sig = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, z) && q.real(1, -FLT_MAX, FLT_MAX, def_f) &&
      q.real(2, -FLT_MAX, FLT_MAX, sig); }))
    return;
  const float def_0 = z;
  // The series runs from def_0 up to def_f in steps of a tenth of def_f: it needs def_0 below
  // def_f, and def_f above 0 for the steps to reach it.
  if (!(def_0 < def_f)) {
    message("the series runs from def_0 up to def_f: give def_0 below def_f (nothing was added)");
    return;
  }
  if (!(def_f > 0.0f)) {
    message("def_f must be above 0 for a series from def_0 up to def_f");
    return;
  }
  // The defoci are def_0 + k def_f / 10 below def_f, counted as whole steps k (a sum of float
  // steps drifts below def_f and adds one: def_f = 3 gave 11 images). The count is the whole part
  // above 10 (def_f - def_0) / def_f, less a last step whose single-precision defocus is def_f.
  auto defocus_at = [&](double k) { return static_cast<float>(def_0 + k * (0.1 * static_cast<double>(def_f))); };
  double steps = def_0 < def_f ? std::ceil(10.0 * (static_cast<double>(def_f) - def_0) / def_f) : 0.0;
  if (steps > 0 && std::isfinite(steps) && !(defocus_at(steps - 1) < def_f)) steps -= 1;
  // Every step appends an image and, with a tilt radius, averages 25 propagations: the count is
  // bounded by the memory and by what ends within about a minute, one step timed on a copy.
  const immagini& first = archive.get_arg(1);
  const double bytes = 8.0 * first.nx * first.ny;
  const float E = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(E, "Special > Propaga > Serie", lambda)) return;
  if (!wave_in_lengths(first, "Special > Propaga > Serie")) return;
  // One step: the wave propagated by `at`, averaged over the tilts of radius sig when sig > 0.
  auto propagate_to = [&](immagini& w, float at) {
    if (sig > 0) {
      w.propagate_tilt_average(at, E, sig);
    } else {
      w.fft_inplace_plus();
      w.propagate(at, E, 0.0, 0.0);
      w.fft_inplace_minus();
    }
  };
  const double seconds =
      steps > 0 ? synthesis_bounds::seconds_per_step_on_copy(first, [&](immagini& w) { propagate_to(w, z); }) : 0.0;
  const double most =
      std::min(synthesis_bounds::images_that_fit(bytes), synthesis_bounds::largest_iterations(seconds));
  if (!synthesis_bounds::count_within(steps, 0, most, "the number of defocus steps")) return;
  // Every step starts from the wave that was arg1 when the command began.
  immagini source;
  source.assign(first);
  for (double k = 0; k < steps; k++) {
    z = defocus_at(k);
    immagini w;
    w.assign(source);
    std::printf("val=%f", z);
    propagate_to(w, z);
    char text[64];
    std::snprintf(text, sizeof text, "def %e", z);
    w.set_name(text);
    archive.add_image(w);
  }
}

// Special > Propaga > Serie at center: the intensity at the image centre along a defocus series.
void TForm1::Serieatcenter1Click(ui::Component*) {
  beam_question q({{"def_step"}, {"def_f"}, {"pixel position/def", "-1.308e-7"}, {"convergence"}},
                  {{0, "off line", 1}});
  double def_step = 0, def_f = 0, s = 0, c = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, def_step) && q.real(1, -FLT_MAX, FLT_MAX, def_f) &&
      q.real(2, -FLT_MAX, FLT_MAX, s) && q.real(3, -FLT_MAX, FLT_MAX, c); }))
    return;
  const bool off_line = q.checked(0);
  // The series runs from 0 up to def_f in steps of def_step: both must be above 0.
  if (!(def_f > 0) || !(def_step > 0)) {
    message("the series runs from 0 up to def_f in steps of def_step: give def_step and def_f above 0 "
            "(nothing was added)");
    return;
  }
  // Each step averages 25 propagations: the count must end within about a minute, one step timed
  // on a copy. The planes are z = k def_step for whole k up to def_f, def_f itself included (a
  // relative slack of 1e-9 keeps a last plane that rounding puts just past it).
  const immagini& first = archive.get_arg(1);
  const double steps = std::floor(def_f / def_step * (1.0 + 1e-9)) + 1.0;
  const float E = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(E, "Special > Propaga > Serie at center", lambda)) return;
  if (!wave_in_lengths(first, "Special > Propaga > Serie at center")) return;
  const double seconds =
      steps > 0 ? synthesis_bounds::seconds_per_step_on_copy(
                      first, [&](immagini& w) { w.propagate_tilt_average(static_cast<float>(def_step), E, c); })
                : 0.0;
  if (!synthesis_bounds::count_within(steps, 0, synthesis_bounds::largest_iterations(seconds),
                                      "the number of defocus steps"))
    return;
  immagini B;
  B.assign(archive.get_arg(1));
  const int nx = B.nx, ny = B.ny;
  profili profile;
  immagini Q;
  bool made = false;
  for (double k = 0; k < steps; k++) {
    const double z = std::min(k * def_step, def_f);
    immagini w;
    w.assign(B);
    std::printf("\n###########");
    std::printf("val=%e [%f%%]", z, 100 * z / def_f);
    std::printf(" ##########\n");
    w.propagate_tilt_average(static_cast<float>(z), E, c);
    Q = w;  // already the mean intensity over the tilts
    made = true;
    if (k == 1) archive.add_image(Q);
    double value = 0;
    if (off_line) {
      const double centre_row = nx / 2 + s * z;
      std::printf("center %d %d", static_cast<int>(centre_row), ny / 2);
      for (int a = -10; a < 10; a++)
        for (int b = -10; b < 10; b++) {
          const double v = Q.modulus_at(static_cast<int>(std::trunc(centre_row + a)), ny / 2 + b);
          if (v > value) value = v;
        }
    } else {
      value = Q.modulus_at(nx / 2, ny / 2);
    }
    profile.add_point(z, value);
    char text[64];
    std::snprintf(text, sizeof text, "propagation sig %5.3e", c);
    profile.set_name(text);
  }
  if (!made) return;
  archive.add_image(Q);
  profiles.add(profile);
  show_profiles();
}

// Special > Propaga > propaga_sum
void TForm1::propagasum1Click(ui::Component*) {
  beam_question q({{"def", "5e9"}, {"sig", "1e-7"}});
  double def = 0, sig = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, def) && q.real(1, -FLT_MAX, FLT_MAX, sig); })) return;
  const float E = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(E, "Special > Propaga > propaga_sum", lambda)) return;
  if (!wave_in_lengths(archive.get_arg(1), "Special > Propaga > propaga_sum")) return;
  immagini w;
  w.assign(archive.get_arg(1));
  w.propagate_tilt_average(static_cast<float>(def), E, sig);
  operations::keep_space_of(w, archive.get_arg(1));
  char text[64];
  std::snprintf(text, sizeof text, "def %e", def);
  w.set_name(text);
  archive.add_image(w);
}

// Special > TIE -> > TIE: phase and exit wave from the focal series arg1 (I-), arg2 (I0), arg3 (I+).
void TForm1::TIE1Click(ui::Component*) {
  beam_question q({{"Defocus (um)", tie_defocus_text.c_str()}, {"additional bkg"}}, {{0, "pad", 1}, {2, "old type", 0}, {4, "Teague", 0}});
  float df = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, df); })) return;
  const float E = param_table.get(18);
  if (!tie_inputs_usable(df, E)) return;
  const bool pad = q.checked(0), old_type = q.checked(2), teague = q.checked(4);
  if (!focal_series_ready(archive, "TIE", tie_roles)) return;
  // The retrievals divide by I0 + background: every pixel of it must be above 0.
  double background = 0;
  if (!q.real(1, -FLT_MAX, FLT_MAX, background)) return;
  immagini im, i0, ip;
  im.assign(archive.get_arg(1));
  i0.assign(archive.get_arg(2));
  ip.assign(archive.get_arg(3));
  i0.add_constant(background);
  if (!in_focus_intensity_positive(i0, "TIE")) return;
  immagini R;
  if (teague) {
    tie_teague(R, im, i0, ip, E, df, 1);
    R.set_name("TIE Iconst");
    archive.add_image(R.div(i0));
    tie_teague(R, im, i0, ip, E, df, 0);
    R.set_name("TIE phase");
  } else {
    R = tie_phase(im, i0, ip, E, df, pad, old_type);
  }
  archive.add_image(R);
  archive.add_image(exit_wave(R, 1.0, i0, pad && !teague ? "TIE_EW(sym)" : "TIE_EW"));
}

// Special > TIE -> > TIE here: as TIE on the rectangle of arg1's region of interest.
void TForm1::TIEhere1Click(ui::Component*) {
  // A region with no width or no height (none drawn) stands for the whole image, as everywhere.
  const immagini& first = archive.get_arg(1);
  image_rect roi = first.roi();
  if (roi.right <= roi.left || roi.bottom <= roi.top) roi = image_rect{0, 0, first.ny, first.nx};
  const int w = roi.right - roi.left, h = roi.bottom - roi.top;
  std::printf("ofx %d xxf %d ofy %d yyf %d \n", w, h, roi.top, roi.left);
  beam_question q({{"Defocus (um)", tie_defocus_text.c_str()}}, {{0, "pad", 1}, {2, "old type", 0}});
  float df = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, df); })) return;
  const float E = param_table.get(18);
  if (!tie_inputs_usable(df, E)) return;
  const bool pad = q.checked(0), old_type = q.checked(2);
  // The same checks as TIE: three real intensities of one size and calibration.
  if (!focal_series_ready(archive, "TIE here", tie_roles)) return;
  // The rectangle is cut from each image: it must lie inside all three (a crop beyond an edge
  // would fill the rest with 0, an intensity the retrieval divides by).
  for (int k = 1; k <= 3; k++) {
    const immagini& a = archive.get_arg(k);
    if (roi.top < 0 || roi.left < 0 || roi.top + h > a.nx || roi.left + w > a.ny) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "TIE here: the region (rows %d to %d, columns %d to %d) does not lie inside %s, of %d x %d: "
                    "nothing added",
                    roi.top, roi.top + h - 1, roi.left, roi.left + w - 1, tie_roles[k - 1], a.nx, a.ny);
      message(text);
      return;
    }
  }
  immagini im, i0, ip;
  if (im.crop(archive.get_arg(1), h, w, roi.top, roi.left) != 0 || i0.crop(archive.get_arg(2), h, w, roi.top, roi.left) != 0 ||
      ip.crop(archive.get_arg(3), h, w, roi.top, roi.left) != 0) {
    message("select a region first");
    return;
  }
  if (!in_focus_intensity_positive(i0, "TIE here")) return;
  immagini R = tie_phase(im, i0, ip, E, df, pad, old_type);
  archive.add_image(R);
  // R is the phase in radians, as in TIE: the exit wave takes exp(i R), not exp(i 6.28 R).
  archive.add_image(exit_wave(R, 1.0, i0, pad ? "TIE_EW(sym)" : "TIE_EW"));
}
