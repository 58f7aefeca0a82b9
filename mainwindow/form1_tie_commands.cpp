// SPDX-License-Identifier: GPL-3.0-or-later
// Phase, propagation and measurement commands of the main window: the transport-of-intensity
// window and the further "TIE ->" procedures, the "Propaga" biprism, triplet and lens steps, the
// "phase" submenu (vortex finder, interferogram phase, Laguerre-Gauss decomposition), the dipole
// entries of Tools > Spec_curves > morva > dip, and the Special measurements (Radon projection,
// shift-correlation curves, pixel look-ups, arrows, display test) with Functions > EELS.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <numbers>

#include "foundation/beam_energy.h"
#include "foundation/value_text.h"
#include "foundation/random.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_utils.h"
#include "image/map_inversion.h"
#include "image/operand_check.h"
#include "image/render.h"
#include "image/result_geometry.h"
#include "mainwindow/beam_questions.h"
#include "mainwindow/form1.h"
#include "mainwindow/operations_support.h"
#include "mainwindow/synthesis_bounds.h"
#include "mainwindow/typed_lengths.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/colors.h"
#include "processing/beams.h"
#include "processing/dipole_list.h"
#include "processing/tie.h"
#include "processing/windows/bip_form.h"
#include "processing/windows/dipole_form.h"
#include "processing/windows/tie_form.h"
#include "simulation/param_cl.h"
#include "simulation/probe_cl.h"
#include "simulation/sampling.h"

namespace {

void message(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

// True when some pixel of x, in either plane, is not 0.
bool any_pixel_set(const immagini& x) {
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++)
      if (x.re[i][j] != 0.f || (x.im != nullptr && x.im[i][j] != 0.f)) return true;
  return false;
}

using handler = void (TForm1::*)(ui::Component*);

// The mean and the largest modulus of x's pixels.
std::pair<double, double> modulus_mean_and_max(const immagini& x) {
  double sum = 0, most = 0;
  const bool complex = x.type == 2 && x.im != nullptr;
  for (int i = 0; i < x.nx; i++)
    for (int j = 0; j < x.ny; j++) {
      const double m = std::hypot(static_cast<double>(x.re[i][j]), complex ? static_cast<double>(x.im[i][j]) : 0.0);
      sum += m;
      most = std::max(most, m);
    }
  return {x.nx > 0 && x.ny > 0 ? sum / (static_cast<double>(x.nx) * x.ny) : 0.0, most};
}

// exp(i P) named after the phase P, so that the products it enters are named by both factors.
immagini phase_factor(const immagini& P, double factor) {
  immagini e;
  e.exp_i_times(P, factor);
  char name[sizeof e.name];
  std::snprintf(name, sizeof name, "exp(i %.100s)", P.name);
  e.set_name(name);
  return e;
}

// exp(i factor P) times the square root of the intensity.
immagini exit_wave_of(const immagini& P, double factor, const immagini& intensity) {
  immagini s;
  s.sqrt_of(intensity);
  return phase_factor(P, factor).mul(s);
}

// F+, the band-limited Fresnel step over dz angstrom, F-.
void propagate_wave(immagini& w, float dz, float kev) {
  w.fft_inplace_plus();
  w.fresnel_propagate(dz, kev);
  w.fft_inplace_minus();
}

// The magnetisation (K * gx) - i (K * gy) with K the normalised 1/r^2 kernel on gx's grid.
immagini magnetisation(const immagini& gx, const immagini& gy) {
  immagini K;
  K.inverse_power(gx, 1.0, 1);
  const double total = K.total();
  if (total != 0.0) K.scale_inplace_d(1.0 / total);
  immagini mx = immagini::convolve_fft(K, gx), my = immagini::convolve_fft(K, gy);
  mx.to_real();
  my.to_real();
  immagini M;
  M.complex_from(mx, my.scaled(-1.0));
  M.set_name("magnetization");
  return M;
}

// The operands of the procedures that combine three images pixel by pixel, named by their roles.
constexpr const char* series_roles[3] = {"I- (arg1)", "I0 (arg2)", "I+ (arg3)"};
constexpr const char* double_tie_roles[3] = {"the first image (arg1)", "the second image (arg2)",
                                             "the far image (arg3)"};
constexpr const char* interferogram_roles[3] = {"the interferogram (arg1)", "beam 1 (arg2)", "beam 2 (arg3)"};

// The proposed defocus as the field shows it.
const std::string tie_defocus_text = value_text(tie_defocus_proposal_um);

constexpr const char* no_dipole_pairs = "dipoli.txt holds no line of two numbers (strength, angle in radians)";

// The "n.dipole " answer: at least one dipole (a chain of none has no pattern to show or fit), at
// most what the chain's arrays hold.
bool dipole_count(const beam_question& q, long& n) { return q.whole(0, 1, dipole_chain_capacity - 1, n); }

// A chain lies on arg1's region: one wholly off the image is refused, naming it.
bool dipole_region_on_image(const immagini& on, const char* command) {
  const image_rect r = on.roi_pixels();
  if (r.right > r.left && r.bottom > r.top) return true;
  const image_rect& set = on.roi();
  char text[240];
  std::snprintf(
      text, sizeof text,
      "%s: the region of arg1 (columns %d to %d, rows %d to %d) holds no pixel of the %d x %d image: "
      "select one on it",
      command, set.left, set.right - 1, set.top, set.bottom - 1, on.nx, on.ny);
  message(text);
  return false;
}

struct dipole_chain {
  double X[dipole_chain_capacity] = {}, Y[dipole_chain_capacity] = {};
  double V[dipole_chain_capacity] = {}, A[dipole_chain_capacity] = {};
  // On the middle line of the image's region (cut to the image; none set stands for the whole
  // image); strengths a u and angles 2 pi u, strength first.
  dipole_chain(const immagini& on, int n, double strength_scale) {
    const image_rect r = on.roi_pixels();
    lay_dipole_chain(r.left, r.top, r.right, r.bottom, n, X, Y);
    for (int k = 0; k <= n; k++) {
      V[k] = strength_scale * rand_uniform(0);
      A[k] = 2 * std::numbers::pi * rand_uniform(0);
    }
  }
};

// sum conj(M) f, and |M|, in double precision.
std::complex<double> overlap(const immagini& M, const immagini& f, double& norm_m) {
  std::complex<double> s = 0.0;
  double n2 = 0.0;
  const bool fc = f.get_type() == 2 && f.im != nullptr;
  for (int i = 0; i < M.nx && i < f.nx; i++)
    for (int j = 0; j < M.ny && j < f.ny; j++) {
      const std::complex<double> m(M.re[i][j], M.im[i][j]), v(f.re[i][j], fc ? f.im[i][j] : 0.0f);
      s += std::conj(m) * v;
      n2 += std::norm(m);
    }
  norm_m = std::sqrt(n2);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- menu rows

std::vector<ui::MenuRow> TForm1::tie_functions_menu_rows() {
  auto h = [this](handler f) { return ui::bind(this, f); };
  return {{"TIE3", "TIE", h(&TForm1::TIE3Click)},
          {"EELS1", "EELS", {}, {{"calclamda1", "calc lamda", h(&TForm1::calclamda1Click)}}}};
}

std::vector<ui::MenuRow> TForm1::dip_menu_rows() {
  auto h = [this](handler f) { return ui::bind(this, f); };
  return {{"Dipolearray1", "Dipole single", h(&TForm1::Dipolearray1Click)},
          {"Dipoleline1", "Dipole line", h(&TForm1::Dipoleline1Click)},
          {"Dipolefit1", "Dipole fit", h(&TForm1::Dipolefit1Click)},
          {"Dipolerfit1", "Dipole rfit", h(&TForm1::Dipolerfit1Click)},
          {"Dipoleload1", "Dipole_load", h(&TForm1::Dipoleload1Click)},
          {"Multipole1", "Multipole", h(&TForm1::Multipole1Click)},
          {"Dipolesquare1", "Dipole square", h(&TForm1::Dipolesquare1Click)},
          {"Dipolegraph1", "Dipole graph", h(&TForm1::Dipolegraph1Click)}};
}

void TForm1::merge_phase_measure_rows(std::vector<ui::MenuRow>& rows) {
  auto h = [this](handler f) { return ui::bind(this, f); };
  ui::merge_rows(rows, "Quarv1", "Quarv", {{"Unwrap31", "Unwrap2_loc", operations::with_neighbours(this, archive, &TForm1::Unwrap31Click)}});
  ui::merge_rows(rows, "Propaga1", "Propaga",
             {{"Prop1", "Prop_drive", h(&TForm1::Prop1Click)},
              {"Test1", "Test", h(&TForm1::Test1Click)},
              {"propaga31", "propaga3", h(&TForm1::propaga31Click)},
              {"Bzdeform1", "Bz_deform", h(&TForm1::Bzdeform1Click)}});
  ui::merge_rows(rows, "TIE2", "TIE ->",
             {{"doubleTIE1", "doubleTIE", h(&TForm1::doubleTIE1Click)},
              {"TIE41", "TIE4", h(&TForm1::TIE41Click)},
              {"TIE51", "TIE5", h(&TForm1::TIE51Click)},
              {"adddipoles1", "add_dipoles", h(&TForm1::adddipoles1Click)},
              {"CalcM11", "CalcM1", h(&TForm1::CalcM11Click)}});
  ui::merge_rows(rows, "phase1", "phase",
             {{"f2", "find vortex", h(&TForm1::f2Click)},
              {"extractphasebyinterf1", "extract phaseby interf", h(&TForm1::extractphasebyinterf1Click)},
              {"decompose1", "decompose", h(&TForm1::decompose1Click)},
              {"optimizedecomp1", "optimizedecomp", h(&TForm1::optimizedecomp1Click)}});
  ui::merge_rows(rows, "tomo1", "tomo", {{"radtra", "radon_trasform", h(&TForm1::radtraClick)}});
  ui::merge_rows(rows, "C1", "C",
             {{"cvsteta1", "c2 vs teta", h(&TForm1::cvsteta1Click)},
              {"C2vstetav21", "C2 vs teta v2", h(&TForm1::C2vstetav21Click)},
              {"c2vstetav31", "c2 vs teta v3", h(&TForm1::c2vstetav31Click)},
              {"autocvstilt1", "auto c vs tilt", h(&TForm1::autocvstilt1Click)},
              {"autocstilt21", "auto c s tilt 2", h(&TForm1::autocstilt21Click)}});
  rows.push_back({"findxyfromar1ar21", "find xy from arg12", h(&TForm1::findxyfromar1ar21Click)});
  rows.push_back({"finddirect1", "find direct", h(&TForm1::finddirect1Click)});
  ui::merge_rows(rows, "Addarrow1", "Add arrow",
             {{"grad1", "grad", h(&TForm1::grad1Click)},
              {"rot1", "rot", h(&TForm1::rot1Click)},
              {"grapa21", "grad+a2", h(&TForm1::grapa21Click)}});
  ui::merge_rows(rows, "Spintools1", "Spin tools", {{"Spindir1", "Spin_dir", h(&TForm1::Spindir1Click)}});
  rows.push_back({"test2", "test", h(&TForm1::test2Click)});
}

// ---------------------------------------------------------------- windows

// Functions > TIE
void TForm1::TIE3Click(ui::Component*) {
  TIEForm = new TTIEForm(&Application);
  TIEForm->Show();
}

// Special > Propaga > Prop_drive
void TForm1::Prop1Click(ui::Component*) {
  bip = new Tbip(&Application);
  bip->Show();
}

// Tools > Spec_curves > morva > dip > Dipole graph
void TForm1::Dipolegraph1Click(ui::Component*) {
  dipole = new Tdipole(&Application);
  dipole->Show();
}

// ---------------------------------------------------------------- TIE ->

// Special > TIE -> > doubleTIE: a first retrieval from arg1 and arg2 around their mean, the exit
// wave propagated by half the defocus, and the ratio check against arg2 and arg3.
void TForm1::doubleTIE1Click(ui::Component*) {
  beam_question q({{"Defocus (um)", tie_defocus_text.c_str()}}, {{0, "Teague", 1}, {1, "2nd", 0}, {2, "Mio", 0}});
  float dz = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, dz); })) return;
  const float E = param_table.get(18);
  if (!tie_inputs_usable(dz, E)) return;
  if (!focal_series_ready(archive, "doubleTIE", double_tie_roles)) return;
  immagini A, C, D, F;
  A.assign(archive.get_arg(1));
  C.assign(archive.get_arg(2));
  immagini B = A.add(C);
  B.div_constant(2.0f);
  D.assign(archive.get_arg(2));
  F.assign(archive.get_arg(3));
  // arg1 and arg2 lie the typed defocus dz either side of their mean B: the engines take dz.
  const float df = dz;
  immagini P;
  if (q.checked(0))
    tie_teague(P, A, B, C, E, df, 0);
  else if (q.checked(2))
    tie_teague_iterated(P, A, B, C, E, df, 1);
  else
    P.tie_fft(A, B, C, E, df, 1);
  P.to_real();
  // Every result lies on the series' grid, with its centre: the retrievals of a series in A, and
  // the transforms there and back of each propagation, leave the centre at the origin.
  auto on_series_grid = [&A](immagini& x) { result_geometry::apply(x, A, result_geometry::kind::same); };
  on_series_grid(P);
  P.set_name("TIE phase");
  archive.add_image(P);
  immagini W = exit_wave_of(P, 1.0, B);
  on_series_grid(W);
  W.set_name("TIE_EW");
  archive.add_image(W);
  const float half = dz * 0.5f * 10000.0f;
  propagate_wave(W, half, E);
  on_series_grid(W);
  immagini phase, K;
  phase.phase_of(W);
  tie_check(K, D, phase, F, E, df);
  on_series_grid(K);
  K.set_name("K");
  archive.add_image(K);
  if (!q.checked(1)) return;
  immagini R;
  tie_teague_weighted(R, A, W, C, K, E, df, 0);
  on_series_grid(R);
  R.set_name("TIE phase reload");
  archive.add_image(R);
  propagate_wave(W, half, E);
  on_series_grid(W);
  phase.phase_of(W);
  tie_check(K, D, phase, F, E, df);
  on_series_grid(K);
  K.set_name("K2");
  archive.add_image(K);
}

// Special > TIE -> > TIE4: the Green-function phase before and after one intensity correction.
void TForm1::TIE41Click(ui::Component*) {
  immagini I1, I2, I3;
  I1.assign(archive.get_arg(1));
  I2.assign(archive.get_arg(2));
  I3.assign(archive.get_arg(3));
  // The three boxes are shown for their captions only.
  beam_question q({{"Defocus (um)", tie_defocus_text.c_str()}}, {{0, "pad", 1}, {2, "old type", 0}, {4, "Teague", 0}});
  float dz = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, dz); })) return;
  const float E = param_table.get(18);
  if (!tie_inputs_usable(dz, E)) return;
  if (!focal_series_ready(archive, "TIE4", series_roles)) return;
  immagini P;
  tie_teague_iterated(P, I1, I2, I3, E, dz, 1);
  P.set_name("TIE phase 0");
  archive.add_image(P);
  tie_teague_iterated(P, I1, I2, I3, E, dz, 0);
  P.set_name("TIE phase");
  archive.add_image(P);
  archive.add_image(exit_wave_of(P, 1.0, I2));
}

// Special > TIE -> > TIE5: the plain Green-function term masked where its modulus is below the
// background, and the exit wave of that masked phase.
void TForm1::TIE51Click(ui::Component*) {
  immagini I1, I2, I3;
  I1.assign(archive.get_arg(1));
  I2.assign(archive.get_arg(2));
  I3.assign(archive.get_arg(3));
  // The background proposed is the mean of |S| at the proposed defocus, so that the mask keeps the
  // pixels where the term stands above its mean (|S| goes as 1 / defocus: another defocus wants
  // another background); 0 (a mask of 1 everywhere) where the operands make no series, which is
  // refused once the dialog is answered.
  const float E = param_table.get(18);
  std::string background_text = "0";
  const float proposed_dz = tie_defocus_proposal_um;
  const bool one_size = I1.nx > 0 && I1.ny > 0 && I2.nx == I1.nx && I2.ny == I1.ny && I3.nx == I1.nx && I3.ny == I1.ny;
  if (one_size && std::isfinite(E) && E > 0 && pixels_finite(I1) && pixels_finite(I2) && pixels_finite(I3)) {
    immagini S;
    tie_teague(S, I1, I2, I3, E, proposed_dz, 1);
    const double mean = modulus_mean_and_max(S).first;
    if (std::isfinite(mean) && mean > 0) background_text = value_text(static_cast<float>(mean));
  }
  beam_question q({{"Defocus (um)", tie_defocus_text.c_str()}, {"additional bkg", background_text.c_str()}});
  float dz = 0;
  double b = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, dz) && q.real(1, -FLT_MAX, FLT_MAX, b); })) return;
  if (!tie_inputs_usable(dz, E)) return;
  if (!focal_series_ready(archive, "TIE5", series_roles)) return;
  // The Green-function term transforms whole images: one pixel that is not a number reaches every
  // pixel of it, and of the mask made from it.
  for (int k = 0; k < 3; k++)
    if (!operand_finite(archive.get_arg(k + 1), series_roles[k], "TIE5")) return;
  immagini S, s2, M;
  tie_teague(S, I1, I2, I3, E, dz, 1);
  s2.square(S);
  M.sqrt_of(s2);
  M.threshold_cut(b, b, 1, 0);
  // A background above |S| everywhere masks out every pixel: the exit wave would be 0.
  if (!any_pixel_set(M)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "TIE5: the background %g lies above |S| at every pixel (at most %g at this defocus), so the mask "
                  "is 0 everywhere: nothing added",
                  b, modulus_mean_and_max(S).second);
    message(text);
    return;
  }
  for (int i = 0; i < S.nx && i < I2.nx; i++)
    for (int j = 0; j < S.ny && j < I2.ny; j++) {
      const float d = I2.re[i][j];
      S.re[i][j] = d != 0.0f ? S.re[i][j] / d : 0.0f;
    }
  immagini Q = M.mul(S);
  Q.set_name("masked phase");
  immagini root;
  root.sqrt_of(I2);
  archive.add_image(phase_factor(Q, 1.0).mul(root.mul(M)));
  archive.add_image(M);
}

// Special > TIE -> > add_dipoles: a ring of dipoles on arg1's grid. Cancel appends nothing.
void TForm1::adddipoles1Click(ui::Component*) {
  beam_question q({{" radius in A"}, {"question1"}});
  // Every pixel sums over the sources: a count is bounded by the pixels around the image's
  // edge (0 means 8); a negative count would leave no source at all.
  // The radius is a length in the image's unit: beyond half the image's diagonal every dipole lies
  // outside the image and leaves it flat.
  const immagini& on = archive.get_arg(1);
  const double half_diagonal = 0.5 * std::hypot(on.nx * result_geometry::pitch(on, 0),
                                                 on.ny * result_geometry::pitch(on, 1));
  double radius = 0;
  int count = 0;
  if (!q.run_finite([&] {
        return q.real(0, 0.0, half_diagonal, radius) &&
               q.whole(1, 0, synthesis_bounds::ring_count_limit(on), count);
      }))
    return;
  immagini R;
  R.dipole_ring(on, radius, count);
  archive.add_image(R);
}

// Special > TIE -> > CalcM1: the magnetisation from the phase arg1. A complex arg1 (an exit wave)
// gives its phase: the gradient is taken from the phase differences of neighbouring pixels brought
// into (-pi, pi], so a phase that wraps around 2 pi keeps its true slope.
void TForm1::CalcM11Click(ui::Component*) {
  const immagini& a1 = archive.get_arg(1);
  immagini gx, gy;
  if (a1.get_type() == 2 && a1.im != nullptr) {
    immagini phase;
    phase.phase_of(a1);
    gx.derivative(phase, 0, 0);
    gy.derivative(phase, 1, 0);
    // The steps the real path's derivative(…, 1) divides by: extent over count, 1 when that is 0.
    const double px = a1.nx > 0 ? a1.size_x / a1.nx : 0.0, py = a1.ny > 0 ? a1.size_y / a1.ny : 0.0;
    const double hx = px != 0 ? px : 1.0, hy = py != 0 ? py : 1.0;
    const double two_pi = 2.0 * std::numbers::pi;
    auto wrap = [&](immagini& g, double h) {
      for (int i = 0; i < g.nx; ++i)
        for (int j = 0; j < g.ny; ++j) {
          const double d = g.re[i][j];
          g.re[i][j] = static_cast<float>((d - two_pi * std::round(d / two_pi)) / h);
        }
    };
    wrap(gx, hx);
    wrap(gy, hy);
  } else {
    gx.derivative(a1, 0, 1);
    gy.derivative(a1, 1, 1);
  }
  // The first row (column) has no pixel before it: the periodic difference to the last one is a
  // step across the image's border, which a phase that is not periodic does not have (and which
  // the wave path would wrap, the real path keep). Both take the difference to the next pixel.
  if (gx.nx > 1)
    for (int j = 0; j < gx.ny; ++j) gx.re[0][j] = gx.re[1][j];
  if (gy.ny > 1)
    for (int i = 0; i < gy.nx; ++i) gy.re[i][0] = gy.re[i][1];
  archive.add_image(magnetisation(gx, gy));
}

// ---------------------------------------------------------------- phase

// Special > phase > find vortex: the circulation of the gradient field arg1 around each pixel.
void TForm1::f2Click(ui::Component*) {
  const immagini& g = archive.get_arg(1);
  if (g.get_type() != 2 || g.im == nullptr) {
    message("find vortex needs a complex gradient image, as Operations > Differential > Gradient makes it: the "
            "derivative along the columns (x) in the real part, along the rows (y) in the imaginary part");
    return;
  }
  immagini R;
  R.loop_integral(g);
  archive.add_image(R);
}

// Special > phase > extract phaseby interf: arg1 the interferogram, arg2 and arg3 the two beams.
void TForm1::extractphasebyinterf1Click(ui::Component*) {
  if (!focal_series_ready(archive, "extract phaseby interf", interferogram_roles)) return;
  const immagini N = archive.get_arg(1).sub(archive.get_arg(2)).sub(archive.get_arg(3));
  immagini D;
  D.sqrt_of(archive.get_arg(2).mul(archive.get_arg(3)));
  D.to_real();
  // Where either beam is absent the fringes carry no phase: the division would give 0 there.
  bool usable = D.nx > 0 && D.ny > 0;
  for (int i = 0; i < D.nx && usable; i++)
    for (int j = 0; j < D.ny; j++)
      if (!(D.re[i][j] > 0.0f) || !std::isfinite(D.re[i][j])) {
        usable = false;
        break;
      }
  if (!usable) {
    message("the beam intensities arg2 and arg3 must be above 0 at every pixel");
    return;
  }
  // I = A + B + 2 sqrt(AB) cos(phi): the fringes give cos(phi) = N / (2 D) only, so the phase is its
  // arc cosine (0 to pi: the sign of phi is not in an interferogram) and "sinphase" the sine of it.
  immagini P = N.div(D).scaled(0.5);
  P.to_real();
  for (int i = 0; i < P.nx; i++)
    for (int j = 0; j < P.ny; j++) P.re[i][j] = std::acos(std::clamp(P.re[i][j], -1.0f, 1.0f));
  P.set_name("phase");
  immagini sine;
  sine.sin_of(P, 1.0);
  sine.set_name("sinphase");
  archive.add_image(sine);
  archive.add_image(P);
}

// Special > Quarv > Unwrap2_loc: 2 pi added to the negative values inside arg1's region.
void TForm1::Unwrap31Click(ui::Component*) {
  immagini r;
  r.assign(archive.get_arg(1));
  r.wrap_2pi(1);
  archive.add_image(r);
}

// The coefficient map |C(l, n)| of arg1 on the modes LG(l, n) of waist w (in A), l from lmin below
// lmax, n below nmax; with rebuilt set, the sum of the modes weighted by their coefficients. The
// modes are made on arg1's grid in A, so that a waist means the same on an image in nm or um; the
// callers checked that arg1's axes are lengths.
immagini TForm1::lg_coefficients(int lmin, int lmax, int nmax, double w, immagini* rebuilt) {
  const immagini& f = archive.get_arg(1);
  const immagini grid = typed_lengths::angstrom_template(f);
  immagini map(lmax - lmin, nmax, 1);
  const double F = f.norm2();
  bool started = false;
  for (int l = lmin; l < lmax; l++)
    for (int n = 0; n < nmax; n++) {
      immagini M;
      // A mode that could not be made (the answers are checked before) adds nothing.
      if (M.laguerre_gauss_rec(grid, w, l, n, 1.0) != 0 || M.get_type() != 2 || M.im == nullptr) continue;
      double norm_m = 0.0;
      const std::complex<double> S = overlap(M, f, norm_m);
      // A mode that vanishes on every pixel of the grid (one of an order other than 0 on a grid of
      // one pixel, its centre) overlaps nothing: its coefficient is 0 and it adds nothing to the sum.
      const bool on_grid = norm_m > 0.0 && std::isfinite(norm_m);
      const double c = on_grid ? std::abs(S) / norm_m / F : 0.0;
      map.re[l - lmin][n] = static_cast<float>(c);
      std::printf("\n---> l=%d n=%d  C=%e\n", l, n, c);
      if (rebuilt == nullptr || !on_grid) continue;
      // The projection on the mode: its overlap over its squared norm, so that the modes
      // rebuild the wave itself whatever their norm and the wave's.
      const std::complex<double> C = S / (norm_m * norm_m);
      const double k[2] = {C.real(), C.imag()};
      M.mul_complex_constant(k);
      if (!started) {
        *rebuilt = M;
        started = true;
        std::printf("im4 initialized");
      } else {
        rebuilt->add_inplace(M);
      }
    }
  if (rebuilt != nullptr && started) typed_lengths::recalibrate(*rebuilt, f);
  // One unit per mode: rows count L from lmin, columns the radial order n.
  map.set_size(lmax - lmin, nmax);
  std::snprintf(map.unit_x, sizeof map.unit_x, "L");
  std::snprintf(map.unit_y, sizeof map.unit_y, "n");
  return map;
}

// NaN when every coefficient is 0: a map of zeros is no distribution and has no entropy.
double TForm1::decomposition_entropy(int lmin, int lmax, int nmax, double w) {
  const immagini map = lg_coefficients(lmin, lmax, nmax, w, nullptr);
  return map.total() > 0.0 ? map.entropy() : std::nan("");
}

namespace {

bool orders_ok(long lmin, long lmax) {
  if (lmax > lmin) return true;
  message("max L must be above minimal L");
  return false;
}

// The answers of the decompositions checked before any mode is made: a waist that is not a
// number above 0 makes no mode (and used to end the program), a radial order beyond the mode
// table is refused by the mode synthesis, azimuthal orders beyond the pixels around the image's
// edge cannot be told apart, and every mode of radial order n costs n + 1 passes over the image
// (2^34 pixel-passes take hours). A wave of zero norm has no overlaps.
bool decomposition_ok(const immagini& wave, long lmin, long lmax, long nmax, double w0, double w1, int waists) {
  if (!orders_ok(lmin, lmax)) return false;
  if (!(std::isfinite(w0) && w0 > 0.0 && std::isfinite(w1) && w1 > 0.0)) {
    message("the waist must be a number above 0");
    return false;
  }
  const double l_limit = synthesis_bounds::ring_count_limit(wave);
  if (!synthesis_bounds::count_within(static_cast<double>(lmin), -l_limit, l_limit, "minimal L") ||
      !synthesis_bounds::count_within(static_cast<double>(lmax), -l_limit, l_limit + 1, "max L") ||
      !synthesis_bounds::count_within(static_cast<double>(nmax), 1, laguerre_coefficient_count, "max n"))
    return false;
  // Mode n takes n + 1 recurrence steps at every pixel.
  const double terms = static_cast<double>(lmax - lmin) * nmax * (nmax + 1.0) / 2.0 * waists;
  if (!synthesis_bounds::count_within(terms, 1, synthesis_bounds::iteration_limit(wave),
                                      "(max L - minimal L) x max n (max n + 1) / 2, times the waists,"))
    return false;
  const double norm = wave.norm2();
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    message("arg1 must be a wave of finite, non-zero norm");
    return false;
  }
  return true;
}

// A waist proposed as a fraction of the shorter side of the image, in A (the modes of order n reach
// about waist x sqrt(n + |l|) from the centre); "1" where the image has no lengths, which the
// command then refuses naming its units.
std::string waist_proposal(const immagini& f, double fraction) {
  const double side = typed_lengths::shorter_side_in_angstrom(f);
  return value_text(side > 0 && std::isfinite(side) ? fraction * side : 1.0);
}

// The azimuthal orders proposed: -1 to 1, the plain beam and a vortex of either hand (orders beyond
// the pixels around the image's edge are refused).
constexpr const char* proposed_min_l = "-1";
constexpr const char* proposed_max_l = "2";

}  // namespace

// Special > phase > decompose
void TForm1::decompose1Click(ui::Component*) {
  const std::string waist = waist_proposal(archive.get_arg(1), 0.1);
  beam_question q({{"minimal L", proposed_min_l}, {"max L", proposed_max_l}, {"max n", "15"}, {"waist", waist.c_str()}});
  long lmin = 0, lmax = 0, nmax = 0;
  double w = 0;
  if (!q.run_finite([&] { return q.whole(0, INT_MIN, INT_MAX, lmin) && q.whole(1, INT_MIN, INT_MAX, lmax) &&
      q.whole(2, 1, laguerre_coefficient_count, nmax) && q.real(3, DBL_MIN, FLT_MAX, w); }))
    return;
  // The waist is a length in A.
  if (!typed_lengths::lengths_on_both_axes(archive.get_arg(1), "decompose")) return;
  if (!decomposition_ok(archive.get_arg(1), lmin, lmax, nmax, w, w, 1)) return;
  immagini R;
  immagini map = lg_coefficients(static_cast<int>(lmin), static_cast<int>(lmax), static_cast<int>(nmax), w, &R);
  if (!(map.total() > 0.0)) {
    message("decompose: every coefficient is 0 (the modes vanish on arg1's pixels, or the wave is orthogonal to "
            "them all): nothing added");
    return;
  }
  archive.add_image(R);
  char name[120];
  std::snprintf(name, sizeof name, "decomp %d-%d n=%d (w=%f)\n", static_cast<int>(lmin), static_cast<int>(lmax),
                static_cast<int>(nmax), w);
  map.set_name(name);
  archive.add_image(map);
}

// Special > phase > optimizedecomp: the entropy of the coefficient map (30 radial orders) over about
// ten waists from minwaist below maxwaist.
void TForm1::optimizedecomp1Click(ui::Component*) {
  const immagini& f = archive.get_arg(1);
  const std::string w0_text = waist_proposal(f, 0.05), w1_text = waist_proposal(f, 0.15);
  beam_question q({{"minimal L", proposed_min_l}, {"max L", proposed_max_l}, {"minwaist", w0_text.c_str()},
                   {"maxwaist", w1_text.c_str()}});
  long lmin = 0, lmax = 0;
  double w0 = 0, w1 = 0;
  if (!q.run_finite([&] { return q.whole(0, INT_MIN, INT_MAX, lmin) && q.whole(1, INT_MIN, INT_MAX, lmax) &&
      q.real(2, DBL_MIN, FLT_MAX, w0) && q.real(3, DBL_MIN, FLT_MAX, w1); }))
    return;
  // The waists are lengths in A.
  if (!typed_lengths::lengths_on_both_axes(archive.get_arg(1), "optimizedecomp")) return;
  // About ten waists of 30 radial orders each.
  if (!decomposition_ok(archive.get_arg(1), lmin, lmax, 30, w0, w1, 11)) return;
  profili curve;
  const double step = (w1 - w0) / 10.0;
  if (step > 0.0)
    for (double w = w0; w < w1; w += step) {
      // A waist whose modes all miss the wave has no entropy and gives no point.
      const double e = decomposition_entropy(static_cast<int>(lmin), static_cast<int>(lmax), 30, w);
      if (std::isfinite(e)) curve.add_point(w, e);
    }
  if (curve.get_len() == 0) {
    message(step > 0.0 ? "optimizedecomp: at no waist does a mode overlap arg1 (every coefficient is 0): nothing added"
                       : "optimizedecomp: maxwaist must be above minwaist: nothing added");
    return;
  }
  profiles.add(curve);
}

// ---------------------------------------------------------------- Propaga

// Special > Propaga > Test: the intensities at def0, def0 + delta and def0 - delta (beam energy of
// slot 18).
void TForm1::Test1Click(ui::Component*) {
  // The defoci are lengths in A: the wave's axes must be lengths (nm and um are converted).
  if (!axes_are_lengths(archive.get_arg(1), "Special > Propaga > Test")) return;
  beam_question q({{"delta def (A)", "1e7"}, {"def0 (A)", "1e8"}});
  float d = 0, f0 = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, d) && q.real(1, -FLT_MAX, FLT_MAX, f0); })) return;
  // The defoci f0 + d and f0 - d are floats too: a sum beyond single precision is refused.
  if (!(std::fabs(static_cast<double>(f0)) + std::fabs(static_cast<double>(d)) <= FLT_MAX)) {
    refuse_number("def0 (A) + delta def (A) is beyond single precision (3.4e38)");
    return;
  }
  double lambda = 0;
  const float kev = param_table.get(18);
  if (!beam_wavelength(kev, "Special > Propaga > Test", lambda)) return;
  const float defoci[3] = {f0 + d, f0 - d, f0};
  immagini w[3];
  for (int k = 0; k < 3; k++) {
    w[k].assign(archive.get_arg(1));
    propagate_wave(w[k], defoci[k], kev);
    char name[64];
    std::snprintf(name, sizeof name, "def %e", defoci[k]);
    w[k].set_name(name);
  }
  for (int k : {2, 0, 1}) {
    immagini i;
    i.square(w[k]);
    archive.add_image(i);
  }
}

// Special > Propaga > propaga3: arg1 times the lens transfer function of the table's optics with
// the typed defocus and no outer aperture, transformed; with a defocus, the extents take the
// magnification correction lambda V and the name the conjugate distance. The probe is built from a
// copy of the table: slots 1, 6 and 52-55 are written into the table only once the result is added.
void TForm1::propaga31Click(ui::Component*) {
  static constexpr const char* command = "Special > Propaga > propaga3";
  const immagini& wave = archive.get_arg(1);
  if (!operand_finite(wave, "arg1", command)) return;
  // The probe is built on arg1's sampling, in A.
  double x_A = 0, y_A = 0;
  if (!extents_in_angstrom(wave, x_A, y_A)) {
    message(units_refusal(command, wave, false).c_str());
    return;
  }
  beam_question q({{"def"}, {"focal lenght"}});
  double def = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, def); })) return;
  const double V = param_table.get(18);
  double lambda = 0;
  if (!beam_wavelength(V, command, lambda)) return;
  Param_cl table = param_table;
  table.set(1, static_cast<float>(def));
  table.set(6, 1e8f);
  table.set(55, static_cast<float>(wave.ny));
  table.set(54, static_cast<float>(wave.nx));
  table.set(52, static_cast<float>(x_A));
  table.set(53, static_cast<float>(y_A));
  probe_cl probe(table);
  probe.make_probe(0.0, 0.0);
  if (!any_pixel_set(probe)) {
    // The farthest frequency of the grid is a corner's, half the samples over the extent per axis.
    const double kx = (wave.nx / 2) / x_A, ky = (wave.ny / 2) / y_A;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: the inner aperture (slot 11) of %s mrad passes no frequency of arg1's grid (the highest is "
                  "%s mrad at %s keV): the result would be zero everywhere, nothing done",
                  command, value_text(table.get(11)).c_str(), value_text(1000.0 * lambda * std::hypot(kx, ky)).c_str(),
                  value_text(V).c_str());
    message(text);
    return;
  }
  immagini lens;
  lens.swap_quadrants(probe);
  immagini W = lens.mul(wave);
  W.fft_inplace_plus();
  // Back from the lens's reciprocal grid, the wave lies on arg1's grid, in arg1's units.
  result_geometry::apply(W, wave, result_geometry::kind::same);
  // The conjugate distance in A: the lengths of arg1 in A, whatever its unit.
  const double p = wave.ny > 0 ? y_A / wave.ny : 0.0, m = p != 0.0 ? x_A / p : 0.0;
  double z = 0.0;
  if (def != 0.0) {
    const double c = lambda * V;
    W.size_x *= c;
    W.size_y *= c;
    std::printf("correction =%f\n", c);
    z = m * m * p * p * p * p / (lambda * lambda * def);
  }
  char name[80];
  std::snprintf(name, sizeof name, "def %e (z=%e)", def, z);
  W.set_name(name);
  if (archive.add_image(std::move(W)) < 0) return;
  for (int slot : {1, 6, 52, 53, 54, 55}) param_table.set(slot, table.get(slot));
}

// Special > Propaga > Bz_deform: arg1 warped by the vector field arg2 times the scale.
void TForm1::Bzdeform1Click(ui::Component*) {
  beam_question q({{"scale "}});
  double scale = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, scale); })) return;
  // The field shifts each pixel by its own vector (rows in the real, columns in the imaginary
  // plane): a complex image of arg1's size.
  const immagini &source = archive.get_arg(1), &field = archive.get_arg(2);
  if (!archive.has_arg(2) || field.type != 2 || field.nx != source.nx || field.ny != source.ny) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "Bz_deform: the field (arg2) must be a complex image of %d x %d like arg1; it is %s %d x %d: "
                  "nothing added",
                  source.nx, source.ny, field.type == 2 ? "a complex" : "a real", field.nx, field.ny);
    message(text);
    return;
  }
  immagini R;
  R.warp(source, field, scale);
  char name[160];
  std::snprintf(name, sizeof name, "Bz_deform %.140s", source.name);
  R.set_name(name);
  archive.add_image(R);
}

// ---------------------------------------------------------------- dip

// Tools > Spec_curves > morva > dip > Dipole line
void TForm1::Dipoleline1Click(ui::Component*) {
  beam_question q({{"n.dipole ", "4"}, {"1"}});
  long n = 0;
  if (!q.run_finite([&] { return dipole_count(q, n); })) return;
  const immagini& on = archive.get_arg(1);
  if (!dipole_region_on_image(on, "Dipole line")) return;
  dipole_chain c(on, static_cast<int>(n), 2.0);
  immagini P;
  P.segment_chain(on, c.X, c.Y, c.V, c.A, static_cast<int>(n));
  archive.add_image(P);
}

// Tools > Spec_curves > morva > dip > Dipole fit: the n dipoles fitted by the simplex from the
// loaded (or proposed) strengths and angles, and their pattern.
void TForm1::Dipolefit1Click(ui::Component*) {
  beam_question q({{"n.dipole ", "4"}, {"1"}}, {{0, "load init", 0}});
  long n = 0;
  if (!q.run_finite([&] { return dipole_count(q, n); })) return;
  const immagini& target = archive.get_arg(1);
  if (!dipole_region_on_image(target, "Dipole fit")) return;
  dipole_chain c(target, static_cast<int>(n), 6.28);
  if (q.checked(0)) {
    const int read = read_dipole_list("dipoli.txt", static_cast<int>(n), c.V, c.A);
    // A list refused for its values has said why; a missing one is named here.
    if (read == dipole_list_not_finite) return;
    if (read < 0) {
      message("dipoli.txt cannot be read in the current folder");
      return;
    }
    if (read == 0) {
      message(no_dipole_pairs);
      return;
    }
  }
  // Every dipole of the pattern is fitted: a strength and an angle each.
  immagini R;
  if (R.dipole_fit(target, c.X, c.Y, c.V, c.A, static_cast<int>(2 * n)) != 0) return;
  archive.add_image(R);
}

// Tools > Spec_curves > morva > dip > Dipole rfit
void TForm1::Dipolerfit1Click(ui::Component*) {
  beam_question q({{"n.dipole ", "4"}, {"1"}});
  long n = 0;
  if (!q.run_finite([&] { return dipole_count(q, n); })) return;
  const immagini& target = archive.get_arg(1);
  if (!dipole_region_on_image(target, "Dipole rfit")) return;
  dipole_chain c(target, static_cast<int>(n), 6.28);
  immagini R;
  if (R.dipole_rfit(target, c.X, c.Y, c.V, c.A, static_cast<int>(2 * n)) != 0) return;
  archive.add_image(R);
}

// Tools > Spec_curves > morva > dip > Dipole_load: the chain's strengths and angles from
// "dipoli.txt"; without the file the current folder is shown and nothing is made.
void TForm1::Dipoleload1Click(ui::Component*) {
  beam_question q({{"n.dipole ", "4"}, {"1"}});
  long n = 0;
  if (!q.run_finite([&] { return dipole_count(q, n); })) return;
  const immagini& on = archive.get_arg(1);
  if (!dipole_region_on_image(on, "Dipole_load")) return;
  dipole_chain c(on, static_cast<int>(n), 6.28);
  const int read = read_dipole_list("dipoli.txt", static_cast<int>(n), c.V, c.A);
  if (read == -1) {
    std::error_code ec;
    std::printf("%s\n", std::filesystem::current_path(ec).string().c_str());
    return;
  }
  if (read < 0) return;  // refused for its values, with a message
  // A list without one pair would leave the chain at its random start values.
  if (read == 0) {
    message(no_dipole_pairs);
    return;
  }
  immagini P;
  P.segment_chain(on, c.X, c.Y, c.V, c.A, static_cast<int>(n));
  archive.add_image(P);
}

// Tools > Spec_curves > morva > dip > Multipole
void TForm1::Multipole1Click(ui::Component*) {
  beam_question q({{" order", "2"}, {"amplitude", "1"}, {"direction", "0"}});
  // sin(n theta) / r^n: beyond order 64 the field underflows to 0 a few pixels from the centre.
  int order = 0;
  double amplitude = 0;
  if (!q.run_finite([&] { return q.whole(0, 1, 64, order) && q.real(1, -FLT_MAX, FLT_MAX, amplitude); })) return;
  if (amplitude == 0) {
    Application.message_box("Multipole: the amplitude (field 2) is 0: the field would be 0 everywhere, nothing added",
                            "guarda", ui::mbOk);
    return;
  }
  immagini P;
  P.multipole(archive.get_arg(1), order, amplitude);
  archive.add_image(P);
}

// Tools > Spec_curves > morva > dip > Dipole square
void TForm1::Dipolesquare1Click(ui::Component*) {
  beam_question q({{"size", "2"}, {"type", "1"}, {" .."}});
  double size = 0;
  int type = 0;
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, size) && q.whole(1, 0, 6, type); })) return;
  // The size is the half-side of the square in pixels: at 0 or below the segments meet or cross
  // at the centre and the pattern is no square of dipoles.
  if (!(size > 0)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Dipole square: the size (field 1) is %g: the half-side of the square must be above 0 pixels, "
                  "nothing added",
                  size);
    message(text);
    return;
  }
  immagini P;
  if (P.dipole_square(archive.get_arg(1), size, 1.0, type) != 0) return;
  archive.add_image(P);
}

// ---------------------------------------------------------------- measurements

// Special > tomo > radon_trasform
void TForm1::radtraClick(ui::Component*) {
  // Every point is a line integral over the whole transform: one NaN pixel would reach them all.
  if (!operand_finite(archive.get_arg(1), "arg1", "radon_trasform")) return;
  beam_question q({{"angle (deg)"}});
  double angle = 0;
  if (!q.run_finite([&] { return q.real(0, -360, 360, angle); })) return;
  const double theta = angle * 0.01745311111111111;
  immagini T;
  T.fft_backward(archive.get_arg(1));
  profili p;
  p.radon(T, theta);
  profiles.add(p);
}

namespace {

enum class c_curve { c2, c2_v2, c2_v3, auto_c, auto_c2 };

double c_value(c_curve kind, const immagini& a1, const immagini& a2, const immagini& T, int i) {
  switch (kind) {
    case c_curve::c2:
    case c_curve::c2_v2:
    case c_curve::c2_v3: {
      immagini S;
      S.translate(a1, i, 0);
      immagini M = a2.mul(S);
      if (kind == c_curve::c2) M.fft_inplace_minus();
      if (kind == c_curve::c2_v3) {
        M.fft_inplace_plus();
        immagini Q;
        Q.square(M);
        Q.fft_inplace_minus();
        return Q.modulus_at(0, 0);
      }
      immagini Q;
      Q.square(M);
      return Q.total();
    }
    case c_curve::auto_c: {
      immagini A;
      A.translate(T, i, 0);
      A.fft_inplace_minus();
      const immagini B = a1.mul(A);
      immagini r, m;
      r.real_part(B);
      m.assign(B);
      m.imag_to_real();
      const double g = r.total(), h = m.total();
      return g * g + h * h;
    }
    case c_curve::auto_c2: {
      immagini A, B, E;
      A.translate(T, i, 0);
      B.fft_backward(A);
      E.fft_backward(T);
      immagini D = E.mul(B);
      D.fft_inplace_minus();
      D.to_real();
      const double v = D.modulus_at(0, 0);
      return v * v * 1e-14;
    }
  }
  return 0.0;
}

}  // namespace

void TForm1::c_curve_command(int kind_index, const char* name) {
  const c_curve kind = static_cast<c_curve>(kind_index);
  const immagini& a1 = archive.get_arg(1);
  const bool autos = kind == c_curve::auto_c || kind == c_curve::auto_c2;
  // The auto curves work on arg1 alone; arg2 is not looked at.
  const immagini& a2 = autos ? a1 : archive.get_arg(2);
  // The product curves multiply arg2 by copies of arg1 shifted by whole pixels: both images must
  // have one size and one pixel grid, or a shift of arg1 is another length in arg2. Refused once,
  // before anything is computed or added.
  if (!autos) {
    char text[240];
    if (!archive.has_arg(2) || a2.nx != a1.nx || a2.ny != a1.ny) {
      if (!archive.has_arg(2))
        std::snprintf(text, sizeof text, "%s needs arg2, an image of %d x %d like arg1: nothing added", name, a1.nx,
                      a1.ny);
      else
        std::snprintf(text, sizeof text, "%s: arg2 is %d x %d, arg1 %d x %d; they must have one size: nothing added",
                      name, a2.nx, a2.ny, a1.nx, a1.ny);
      message(text);
      return;
    }
    if (!operands_agree(a1, "arg1", a2, "arg2", agree_calibration)) return;
  }
  // Every point sums (or transforms) whole products of the operands: a NaN pixel reaches them all.
  if (!operand_finite(a1, "arg1", name) || (!autos && !operand_finite(a2, "arg2", name))) return;
  double sx = 0, sy = 0;
  a1.get_size(sx, sy);
  const double px = a1.nx > 0 ? sx / a1.nx : 0.0;
  immagini T;
  if (autos) {
    T.assign(a1);
    T.fft_inplace_plus();
  }
  profili p;
  for (int i = autos ? -50 : -100; i < (autos ? 50 : 100); i++) p.add_point(i * px, c_value(kind, a1, a2, T, i));
  p.set_name(name);
  profiles.add(p);
}

// Special > C > c2 vs teta (and the four curves below)
void TForm1::cvsteta1Click(ui::Component*) { c_curve_command(0, "C2 vs teta"); }
void TForm1::C2vstetav21Click(ui::Component*) { c_curve_command(1, "C2 vs teta v2"); }
void TForm1::c2vstetav31Click(ui::Component*) { c_curve_command(2, "C2 vs teta v3"); }
void TForm1::autocvstilt1Click(ui::Component*) { c_curve_command(3, "auto C vs teta"); }
void TForm1::autocstilt21Click(ui::Component*) { c_curve_command(4, "auto C vs teta 2"); }

// Functions > EELS > calc lamda: the inelastic mean free path of the sample recipe.
void TForm1::calclamda1Click(ui::Component*) {
  const double Z = sample_recipe.effective_z(param_table.get(23), param_table.get(24));
  if (!(Z >= 0)) {
    // Without two known elements in cell 0 the recipe has no effective Z to estimate Em from.
    Application.message_box("no effective Z: cell 0 of the sample recipe holds no known element", "guarda", ui::mbOk);
    return;
  }
  std::printf("\n Z= is %f \n", Z);
  const std::string em_text = value_text(7.6 * std::pow(Z, 0.36));
  beam_question q({{"beta angle (mrad) ", "10"}, {"Em ", em_text.c_str()}});
  // The path needs a collection angle and an Em that are positive numbers with 2 beta E0 / Em above
  // 1: otherwise its logarithm is not positive and the path prints as NaN, infinite or negative.
  double beta = 0, Em = 0;
  if (!q.run_finite([&] { return q.real(0, DBL_MIN, DBL_MAX, beta) && q.real(1, DBL_MIN, DBL_MAX, Em); })) return;
  const double E0 = param_table.get(18);
  if (!(E0 > 0) || !(2.0 * beta * E0 / Em > 1.0)) {
    Application.message_box("beta and Em must be positive numbers with 2 beta E0 / Em above 1 (E0 in keV)", "guarda",
                            ui::mbOk);
    return;
  }
  const double F = (1.0 + E0 / 1022.0) / ((1.0 + E0 / 511.0) * (1.0 + E0 / 511.0));
  std::printf("F= is %f \n", F);
  const double lambda = 106.0 * F * (E0 / Em) / std::log(2.0 * beta * E0 / Em);
  std::printf("\n mean free path is %f nm\n", lambda);
}

// Special > find xy from arg12: the position whose values in the maps arg1 and arg2 are nearest
// to the typed pair.
void TForm1::findxyfromar1ar21Click(ui::Component*) {
  // The two maps are read at the same pixels.
  const immagini &map_a = archive.get_arg(1), &map_b = archive.get_arg(2);
  if (!operands_agree(map_a, "map arg1", map_b, "map arg2", agree_size)) return;
  // A pixel is a candidate only where both maps show a number.
  bool candidate = false;
  for (int i = 0; i < map_a.nx && !candidate; i++)
    for (int j = 0; j < map_a.ny && !candidate; j++)
      candidate = std::isfinite(map_a.value_at(i, j)) && std::isfinite(map_b.value_at(i, j));
  if (!candidate) {
    message("find xy from arg12: no pixel holds a number in both maps arg1 and arg2, so no position can be found: "
            "nothing done");
    return;
  }
  beam_question q({{"I1"}, {"I2"}});
  double target[2] = {0.0, 0.0};
  if (!q.run_finite([&] { return q.real(0, -FLT_MAX, FLT_MAX, target[0]) && q.real(1, -FLT_MAX, FLT_MAX, target[1]); }))
    return;
  double result[2] = {0.0, 0.0};
  find_xy_from_maps(target, result, map_a, map_b);
  // Values so far from the pair that every distance overflows leave no nearest pixel either.
  if (!std::isfinite(result[0]) || !std::isfinite(result[1])) {
    message("find xy from arg12: the pair (I1, I2) lies too far from every value of the maps for a distance: no "
            "position found");
    return;
  }
  std::printf("result for %f % f \n", result[0], result[1]);
}

// Special > find direct
void TForm1::finddirect1Click(ui::Component*) {
  beam_question q({{"ix"}, {"iy"}});
  // A pixel outside the image reads 0.
  int ix = 0, iy = 0;
  if (!q.run_finite([&] { return q.whole(0, INT_MIN, INT_MAX, ix) && q.whole(1, INT_MIN, INT_MAX, iy); })) return;
  std::printf("result is %f \n", archive.get_arg(1).value_at(ix, iy));
}

namespace {

struct arrow_answers {
  float w = 0, s = 0, n = 0;
};

// Asks the pen width, the scale and the number of steps for arrows over `image`. The rings lie
// (shorter side / 2) / Number apart with Number directions each, so a Number above half the shorter
// side puts rings less than a pixel apart, more than the image can show (and a count in the
// millions never ends): it is refused, as is a width or scale that is not a finite number.
bool ask_arrows(arrow_answers& a, const immagini& image) {
  beam_question q({{"radius", "1"}, {"scale", "1"}, {"Number ", "16"}});
  // Number at most half the shorter side of the image; the pen width at most the widest side on screen.
  const double widest = std::max(image.nx, image.ny) * (image.zoom > 0 ? image.zoom : 1.0);
  int n = 0;
  if (!q.run_finite([&] { return q.real(0, 0, std::min<double>(widest, FLT_MAX), a.w) &&
      q.real(1, -FLT_MAX, FLT_MAX, a.s) && q.whole(2, 1, std::max(1, std::min(image.nx, image.ny) / 2), n); }))
    return false;
  a.n = static_cast<float>(n);
  return true;
}

}  // namespace

// Special > Add arrow > grad: the current, intensity times the phase gradient.
void TForm1::grad1Click(ui::Component*) {
  arrow_answers a;
  if (!ask_arrows(a, archive.get_arg(1))) return;
  archive.get_arg(1).draw_arrows(a.w, a.s, a.n, 1);
  redraw_view1();
}

// Special > Add arrow > rot: the same current turned by a quarter turn (the turned sampler).
void TForm1::rot1Click(ui::Component*) {
  arrow_answers a;
  if (!ask_arrows(a, archive.get_arg(1))) return;
  archive.get_arg(1).draw_arrows(a.w, a.s, a.n, 0);
  redraw_view1();
}

// Special > Add arrow > grad+a2
void TForm1::grapa21Click(ui::Component*) {
  arrow_answers a;
  if (!ask_arrows(a, archive.get_arg(1))) return;
  archive.get_arg(1).draw_arrows2(archive.get_arg(2), a.w, a.s, a.n, 1);
  redraw_view1();
}

// Special > Spin tools > Spin_dir
void TForm1::Spindir1Click(ui::Component*) {
  arrow_answers a;
  if (!ask_arrows(a, archive.get_arg(1))) return;
  archive.get_arg(1).draw_spin_arrows(archive.get_arg(2), a.w, a.s, a.n);
  redraw_view1();
}

// Special > test: a red diagonal drawn into the first view, then the last rendering's grey picture
// shown there.
void TForm1::test2Click(ui::Component*) {
  const int h = Bevel1->Height() - 25;
  std::printf("sizenow=%d\n", h);
  gfx::Canvas* canvas = immago1->Canvas();
  for (int r = 0; r <= h - 2; r++) canvas->Pixels(r, r) = gfx::clRed;
  immago1->picture_changed();
  auto shown = std::make_shared<gfx::Bitmap>();
  if (last_grey_picture(*shown)) immago1->SetPicture(shown);
}
