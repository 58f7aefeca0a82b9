// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric phase analysis: each masked Bragg spot is brought back to real space and demodulated
// by the plane wave of its g-vector; the phase gradients of the two fringe sets, through the
// direct vectors dual to the g-vectors, give the distortion tensor, which is turned into the frame
// of the chosen y axis and handed over as strain, shear, rotation and displacement maps.
//
// The phase gradients are taken from the unit phasors exp(i G) of neighbouring pixels,
// arg(conj(u[p-1]) u[p]) = G[p] - G[p-1] (wrapped into -pi .. pi): the backward difference of the
// phase with no 2 pi jumps, without forming G when no phase map is asked for.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/windows/gpa_window.h"
#include "foundation/typed_number.h"
#include "foundation/alloc2d.h"
#include "foundation/number_utils.h"
#include "foundation/text_utils.h"
#include "foundation/value_text.h"
#include "image/fft_plans.h"
#include "image/fft_rows.h"
#include "image/operand_check.h"
#include "image/result_geometry.h"
#include "mainwindow/form1.h"

// The row loops are vectorised; element-wise float operations give the same numbers either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

// Single-precision scale constants of the results.
constexpr float two_pi_f = 6.283183f;
constexpr float four_pi_f = 12.566366f;
constexpr float four_pi_deg_f = 0.21932447f;  // 4 pi * pi / 180: rotation in degrees
constexpr double half_pi = M_PI / 2;

void message(const char* text) { Application.message_box(text, "guarda", ui::mbOk); }

// A real (or complex) image of H's size carrying its calibration and header. Its pixels are not
// cleared: every maker writes each of them.
immagini like(const immagini& H, int type, const char* name) {
  immagini r;
  r.take_planes(float2D<float>(H.nx, H.ny, "immagini re"),
                type == 2 ? float2D<float>(H.nx, H.ny, "immagini im") : nullptr, H.nx, H.ny, type);
  r.renderable = 0;
  r.reset_roi();
  r.copy_calibration(H);
  r.axis_angle = H.axis_angle;
  std::memcpy(r.params, H.params, sizeof(float) * image_header_slots);
  r.set_name(name);
  return r;
}

// like(H, type, name) for H the transform of the operand (as transform_operand makes it).
immagini like_transform(const immagini& operand, int type, const char* name) {
  immagini r;
  r.take_planes(float2D<float>(operand.nx, operand.ny, "immagini re"),
                type == 2 ? float2D<float>(operand.nx, operand.ny, "immagini im") : nullptr, operand.nx,
                operand.ny, type);
  r.renderable = 0;
  r.reset_roi();
  r.set_fourier_calibration(operand.size_x, operand.size_y, operand.unit_x, operand.unit_y, false);
  r.axis_angle = operand.axis_angle;
  std::memcpy(r.params, operand.params, sizeof(float) * image_header_slots);
  r.set_name(name);
  return r;
}

// target = like(H, type, name), as assigning the new image would leave it.
void make_like(immagini& target, const immagini& H, int type, const char* name) {
  immagini r = like(H, type, name);
  target.take(r);
}

void make_like_transform(immagini& target, const immagini& operand, int type, const char* name) {
  immagini r = like_transform(operand, type, name);
  target.take(r);
}

// One fringe set brought to zero frequency: H holds the unit phasor exp(i G) of the demodulated
// wave (1 where the wave is 0, whose phase counts as 0); G and A are filled when asked.
struct fringe {
  immagini H;
  immagini G, A;
};

// The row loops, once for the base vector width and once for 256-bit vectors where the machine
// has them.
struct row_kernels {
  void (*wave)(float*, float*, const float*, const float*, float, float, int);
  void (*scaled_wave)(float*, float*, const float*, float, const float*, const float*, float, float, int);
  void (*unit_phasor)(float*, float*, float*, int);
  void (*add)(float*, const float*, int);
  void (*slopes)(const float*, const float*, const float*, const float*, const float*, const float*, float*, float*,
                 int);
  void (*distortion)(const float*, const float*, const float*, const float*, float, float, float, float,
                     float*, float*, float*, float*, int);
  void (*subtract)(float*, const float*, int);
  void (*rotation)(float*, const float*, const float*, float, int);
  void (*frame)(const float*, const float*, const float*, const float*, float, float, float*, float*, float*,
                float*, int);
  void (*sum_divide)(float*, const float*, const float*, float, bool, int);
  void (*divide)(float*, const float*, float, bool, int);
};

namespace rows_base {
using vec = float __attribute__((vector_size(16)));
inline vec vsqrt(vec x) {
#if defined(__SSE2__)
  return reinterpret_cast<vec>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
#else
  for (int k = 0; k < 4; k++) x[k] = std::sqrt(x[k]);
  return x;
#endif
}
#include "analysis/gpa_rows.inc"
}  // namespace rows_base

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define GPA_WIDE_ROWS 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace rows_wide {
using vec = float __attribute__((vector_size(32)));
inline vec vsqrt(vec x) { return reinterpret_cast<vec>(_mm256_sqrt_ps(reinterpret_cast<__m256>(x))); }
#include "analysis/gpa_rows.inc"
}  // namespace rows_wide
#pragma GCC pop_options
#endif

const row_kernels& row_loops() {
#if defined(GPA_WIDE_ROWS)
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide ? rows_wide::kernels : rows_base::kernels;
#else
  return rows_base::kernels;
#endif
}

// A second transform buffer beside the plan cache's own, for the two transforms that "Calculation"
// holds at once; kept between runs.
fftwf_complex* second_buffer(size_t n) {
  struct held {
    fftwf_complex* data = nullptr;
    size_t size = 0;
    ~held() { fftwf_free(data); }
  };
  thread_local held b;
  if (b.data == nullptr || b.size < n) {
    fftwf_free(b.data);
    b.data = fftwf_alloc_complex(n);
    b.size = b.data != nullptr ? n : 0;
  }
  return b.data;
}

// The operand transformed with the negative exponent and scaled by 1 / (nx ny), as a copy of it
// transformed in place would be. With FFTW the transform is taken straight from the operand's
// planes and left interleaved in the plan cache's work buffer (or the second buffer), still to be
// scaled by scale (spectrum), and H gets planes for the caller to fill when with_planes is set;
// with the own transform H holds it (spectrum null). H gets the operand's header and axis angle
// and the transform's calibration with its planes.
bool transform_operand(const immagini& operand, immagini& H, bool second, bool with_planes,
                       const float*& spectrum, float& scale) {
  spectrum = nullptr;
  scale = 1.0f;
  if (fft_rows::uses_own_transform(operand)) {
    H.assign(operand);
    return H.fft_inplace_minus() == 0;
  }
  const int rows = operand.nx, columns = operand.ny;
  if (rows < 1 || columns < 1 || operand.re == nullptr) {
    std::printf("cannot transform an empty image (%d x %d)\n", rows, columns);
    return false;
  }
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  fftwf_plan plan = fft_plans::plan_2d(rows, columns, FFTW_FORWARD, true, 2);
  fftwf_complex* buffer = second ? second_buffer(n) : fft_plans::work_buffer(n);
  if (buffer == nullptr || plan == nullptr) {
    std::printf("FFTW cannot transform %d x %d\n", rows, columns);
    return false;
  }
  const float* const* im = operand.type == 2 ? operand.im : nullptr;
  for (int i = 0; i < rows; i++)
    fft_rows::interleave_row(reinterpret_cast<float*>(buffer + static_cast<size_t>(i) * columns), operand.re[i],
                             im != nullptr ? im[i] : nullptr, columns);
  fftwf_execute_dft(plan, buffer, buffer);
  if (with_planes) {
    H.take_planes(float2D<float>(rows, columns, "immagini re"), float2D<float>(rows, columns, "immagini im"),
                  rows, columns, 2);
    std::memcpy(H.params, operand.params, sizeof(float) * image_header_slots);
    H.axis_angle = operand.axis_angle;
    H.set_fourier_calibration(operand.size_x, operand.size_y, operand.unit_x, operand.unit_y, false);
  }
  spectrum = reinterpret_cast<const float*>(buffer);
  scale = static_cast<float>(1.0 / static_cast<double>(n));
  return true;
}

// H = (operand transformed with the negative exponent, scaled) times the plane wave of w
// (frequency-index units) on the operand's grid; the amplitude is added into sum when one is
// given (made by the first set). False when the transform cannot be taken.
bool demodulate(const immagini& operand, const float w[2], bool want_phase, bool want_amp, immagini* sum, int k,
                fringe& f) {
  const float* spectrum;
  float scale;
  if (!transform_operand(operand, f.H, false, true, spectrum, scale)) return false;
  const int nx = f.H.nx, ny = f.H.ny;
  // exp(i 2 pi (w0 i / nx + w1 j / ny)) as the product of a row and a column phasor.
  std::vector<float> rr(static_cast<size_t>(nx)), ri(static_cast<size_t>(nx));
  std::vector<float> cr(static_cast<size_t>(ny)), ci(static_cast<size_t>(ny)), mag(static_cast<size_t>(ny));
  const double two_pi = 6.283185307179586;
  for (int i = 0; i < nx; i++) {
    const double t = two_pi * (static_cast<double>(w[0]) * i / nx);
    rr[static_cast<size_t>(i)] = static_cast<float>(std::cos(t));
    ri[static_cast<size_t>(i)] = static_cast<float>(std::sin(t));
  }
  for (int j = 0; j < ny; j++) {
    const double t = two_pi * (static_cast<double>(w[1]) * j / ny);
    cr[static_cast<size_t>(j)] = static_cast<float>(std::cos(t));
    ci[static_cast<size_t>(j)] = static_cast<float>(std::sin(t));
  }
  if (want_phase) make_like(f.G, f.H, 1, k == 1 ? "geo phase 1" : "geo phase 2");
  if (want_amp) make_like(f.A, f.H, 1, k == 1 ? "amp1" : "amp2");
  if (sum && k == 1) make_like(*sum, f.H, 1, "amp1 + amp2");
  if (sum && (sum->nx != nx || sum->ny != ny)) sum = nullptr;
  const row_kernels& K = row_loops();
  float* m = mag.data();
  for (int i = 0; i < nx; i++) {
    float* hr = f.H.re[i];
    float* hi = f.H.im[i];
    if (spectrum != nullptr)
      fft_rows::deinterleave_row(hr, hi, spectrum + 2 * static_cast<size_t>(i) * ny, ny, scale);
    K.wave(hr, hi, cr.data(), ci.data(), rr[static_cast<size_t>(i)], ri[static_cast<size_t>(i)], ny);
    if (want_phase) {
      float* g = f.G.re[i];
      for (int j = 0; j < ny; j++) g[j] = static_cast<float>(atan2_safe(hi[j], hr[j]));
    }
    K.unit_phasor(hr, hi, m, ny);
    if (want_amp) std::memcpy(f.A.re[i], m, sizeof(float) * static_cast<size_t>(ny));
    if (sum) {
      float* t = sum->re[i];
      if (k == 1)
        std::memcpy(t, m, sizeof(float) * static_cast<size_t>(ny));
      else
        K.add(t, m, ny);
    }
  }
  return true;
}

// The four derivative images dG1/dx, dG1/dy, dG2/dx, dG2/dy (real, in radians per pixel).
void phase_slopes(const fringe& f, immagini& dx, immagini& dy) {
  const int nx = f.H.nx, ny = f.H.ny;
  dx = like(f.H, 1, "dG/dx");
  dy = like(f.H, 1, "dG/dy");
  const row_kernels& K = row_loops();
  for (int i = 0; i < nx; i++) {
    const int before = i == 0 ? nx - 1 : i - 1, after = i + 1 == nx ? 0 : i + 1;
    K.slopes(f.H.re[before], f.H.im[before], f.H.re[i], f.H.im[i], f.H.re[after], f.H.im[after], dx.re[i], dy.re[i],
             ny);
  }
}

// Reference strain maps subtracted from exx and eyy; false (a message naming the file) when one
// cannot be read or has another size, so that nothing is calculated without the reference asked.
bool read_reference(immagini& refx, immagini& refy, int nx, int ny) {
  const char* names[2] = {"refx.tif", "refy.tif"};
  immagini* maps[2] = {&refx, &refy};
  for (int k = 0; k < 2; k++) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(names[k], error) || maps[k]->read_t32(names[k]) != 0) {
      message((std::string("use reference: ") + names[k] + " cannot be read: nothing was calculated").c_str());
      return false;
    }
    if (maps[k]->nx != nx || maps[k]->ny != ny) {
      message((std::string("use reference: ") + names[k] +
               " must have the size of the analysed images: nothing was calculated")
                  .c_str());
      return false;
    }
    // A map saved from a calculation with "sum +1" holds 1 + strain: the reference is the strain.
    const float v = maps[k]->params[image_record_slot];
    if (v >= 0 && v < 64 && v == std::floor(v) && (static_cast<int>(v) & image_record_values_plus_one)) {
      std::printf("%s holds strain + 1: the reference is taken without the 1\n", names[k]);
      for (int i = 0; i < nx; i++)
        for (int j = 0; j < ny; j++) maps[k]->re[i][j] -= 1.0f;
    }
  }
  return true;
}

double real_pitch(const immagini& T, int axis) { return result_geometry::real_pitch_of_transform(T, axis); }

}  // namespace

// ---------------------------------------------------------------- "Calculation" and "Unaliased"

void Th_form::Button12Click(ui::Component*) { calculate(false, nullptr, nullptr); }

void Th_form::calc_unaliased(const float o1[2], const float o2[2]) { calculate(true, o1, o2); }

void Th_form::calculate(bool unaliased, const float o1[2], const float o2[2]) {
  gestore& archive = Form1->archive;
  deg_flag = degrot->Checked() ? 1 : 0;
  sum_flag = sum_opt->Checked() ? 1 : 0;
  const immagini& op1 = archive.get_arg(1);
  const immagini& op2 = archive.get_arg(2);
  if (op1.nx != op2.nx || op1.ny != op2.ny) {
    message("operands 1 and 2 must have the same size");
    return;
  }
  // A real operand is no masked transform: after a run it is the last result image, which would
  // be analysed as if it held a Bragg spot.
  if (op1.type != 2 || op2.type != 2) {
    message("operands 1 and 2 must be the masked transforms (complex images) of the lattice: nothing was calculated");
    return;
  }
  // Both fringe sets are taken on one pixel grid, whose pitch is operand 1's: transforms of
  // another calibration would give the second set's spacings in the wrong lengths.
  if (!operands_agree(op1, "operand 1", op2, "operand 2", agree_calibration)) return;
  const bool want_phase = checked(item_geophase) || (!unaliased && checked(item_displacement));
  const bool want_amp = checked(item_amplitude);
  const bool want_sum = checked(item_sum_amplitude);
  const int nx = op1.nx, ny = op1.ny;

  // What the steps below need is settled first, so that the fringe sets, the tensor and the maps
  // are made in one pass over the rows; the console lines, messages and hand-overs keep their order.
  // 2. direct vectors dual (with a minus sign) to the two g-vectors
  double g1[2] = {gvec1[0] / static_cast<double>(nx), gvec1[1] / static_cast<double>(ny)};
  double g2[2] = {gvec2[0] / static_cast<double>(nx), gvec2[1] / static_cast<double>(ny)};
  if (unaliased) {
    g1[0] += o1[0], g1[1] += o1[1];
    g2[0] += o2[0], g2[1] += o2[1];
  }
  const double den = g2[0] * g1[1] - g2[1] * g1[0];
  const bool independent = !(std::fabs(den) < 1e-16);
  const double a1[2] = {g2[1] / den, -g2[0] / den};
  const double a2[2] = {-g1[1] / den, g1[0] / den};
  // 7. frame angle (printed and shown below)
  const bool free_angle = !unaliased && freeang->Checked();
  double degrees = 0;
  if (free_angle) {
    // A free angle that is no number would turn every map by 0 (a word) or make them NaN ("nan").
    if (!take_number(rotang->Text(), real_field("Y axis Angle (degrees)", -3600, 3600), degrees)) return;
  }
  const double theta = free_angle ? degrees * (M_PI / 180) : physical_direction(yy, op1) + half_pi;
  // With "use reference" the reference files are read before anything is made: a missing or
  // mismatched file refuses the whole calculation. The maps then wait for the console lines of the
  // bases: the unit phasors are kept whole for a second pass.
  const bool reference_asked = !unaliased && useref->Checked();
  immagini refx, refy;
  if (reference_asked && !read_reference(refx, refy, nx, ny)) return;
  // The tensor is taken in the physical frame: a component d u_i / d x_j of the pixel frame is
  // multiplied by p_i / p_j (p the pixel pitch along the axis), which leaves square pixels alone.
  const double pitch[2] = {real_pitch(op1, 0), real_pitch(op1, 1)};
  const float xy_scale = static_cast<float>(pitch[0] / pitch[1]), yx_scale = static_cast<float>(pitch[1] / pitch[0]);
  const bool oblong = xy_scale != 1.0f;
  const bool one_pass = independent && !reference_asked;

  const bool item_xx = checked(item_exx), item_yy = checked(item_eyy);
  const bool later = checked(item_ex2ey2) || (!unaliased && checked(item_expey)) || checked(item_eteta);
  const bool need_xx = item_xx || later, need_yy = item_yy || later;
  const bool need_xy = !unaliased && checked(item_exy_eyx);
  const bool need_shear = checked(item_shear), need_rot = checked(item_rotation);

  // 1. both transforms
  fringe f[2];
  const float* spectrum[2] = {nullptr, nullptr};
  float scale[2] = {1.0f, 1.0f};
  const immagini* op[2] = {&op1, &op2};
  bool made[2] = {false, false};
  for (int k = 0; k < 2; k++) {
    made[k] = transform_operand(*op[k], f[k].H, k == 1, !one_pass, spectrum[k], scale[k]);
    if (!made[k]) break;
  }
  if (!made[0]) {
    message("the operands cannot be transformed");
    return;
  }
  const int sets = made[1] ? 2 : 1;

  // The fringe sets' maps and the tensor maps, made from the second operand's transform.
  immagini amp_sum;
  for (int k = 0; k < sets; k++) {
    if (want_phase) make_like_transform(f[k].G, *op[k], 1, k == 0 ? "geo phase 1" : "geo phase 2");
    if (want_amp) make_like_transform(f[k].A, *op[k], 1, k == 0 ? "amp1" : "amp2");
  }
  if (want_sum) make_like_transform(amp_sum, op1, 1, "amp1 + amp2");
  immagini Exx, Exy, Eyx, Eyy, R, shear;
  auto make_maps = [&] {
    if (need_xx) make_like_transform(Exx, op2, 1, "exx");
    if (need_yy) make_like_transform(Eyy, op2, 1, "eyy");
    if (need_xy) make_like_transform(Exy, op2, 1, "exy"), make_like_transform(Eyx, op2, 1, "eyx");
    if (need_rot) make_like_transform(R, op2, 1, "rot");
    if (need_shear) make_like_transform(shear, op2, 1, "shear");
  };

  // exp(i 2 pi (w0 i / nx + w1 j / ny)) as the product of a row and a column phasor, per set.
  const size_t row = static_cast<size_t>(ny);
  std::vector<float> wave_rows(4 * static_cast<size_t>(nx)), wave_columns(4 * row);
  const float* w[2] = {gvec1, gvec2};
  for (int k = 0; k < 2; k++) {
    const double two_pi = 6.283185307179586;
    for (int i = 0; i < nx; i++) {
      const double t = two_pi * (static_cast<double>(w[k][0]) * i / nx);
      wave_rows[(2 * k) * nx + i] = static_cast<float>(std::cos(t));
      wave_rows[(2 * k + 1) * nx + i] = static_cast<float>(std::sin(t));
    }
    for (int j = 0; j < ny; j++) {
      const double t = two_pi * (static_cast<double>(w[k][1]) * j / ny);
      wave_columns[(2 * k) * row + j] = static_cast<float>(std::cos(t));
      wave_columns[(2 * k + 1) * row + j] = static_cast<float>(std::sin(t));
    }
  }
  std::vector<float> mag(row);
  const row_kernels& K = row_loops();
  // The unit phasor of row i of set k into (hr, hi): the transform's row times the plane wave; its
  // phase, amplitude and the amplitude sum go to their maps.
  auto phasor_row = [&](int k, int i, float* hr, float* hi) {
    const float* cr = wave_columns.data() + (2 * k) * row;
    const float* ci = wave_columns.data() + (2 * k + 1) * row;
    const float ar = wave_rows[(2 * k) * nx + i], ai = wave_rows[(2 * k + 1) * nx + i];
    if (spectrum[k] != nullptr) {
      K.scaled_wave(hr, hi, spectrum[k] + 2 * static_cast<size_t>(i) * row, scale[k], cr, ci, ar, ai, ny);
    } else {
      if (hr != f[k].H.re[i]) {
        std::memcpy(hr, f[k].H.re[i], sizeof(float) * row);
        std::memcpy(hi, f[k].H.im[i], sizeof(float) * row);
      }
      K.wave(hr, hi, cr, ci, ar, ai, ny);
    }
    if (want_phase) {
      float* g = f[k].G.re[i];
      for (int j = 0; j < ny; j++) g[j] = static_cast<float>(atan2_safe(hi[j], hr[j]));
    }
    float* m = mag.data();
    K.unit_phasor(hr, hi, m, ny);
    if (want_amp) std::memcpy(f[k].A.re[i], m, sizeof(float) * row);
    if (want_sum) {
      float* t = amp_sum.re[i];
      if (k == 0)
        std::memcpy(t, m, sizeof(float) * row);
      else
        K.add(t, m, ny);
    }
  };

  // 3, 4, 5, 6, 8, 9. phase gradients, distortion tensor, reference, rotation (before the frame
  // turn), frame turn, and the divisions of the results for row i from the unit phasors of rows
  // i - 1 (p), i (u) and i + 1 (n, cyclic) of both sets; only the maps asked for are made. Exx and Eyy stay
  // undivided unless their own items are checked (items 7 to 9 read them so).
  const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
  const float b1x = static_cast<float>(a1[0]), b1y = static_cast<float>(a1[1]);
  const float b2x = static_cast<float>(a2[0]), b2y = static_cast<float>(a2[1]);
  const float rot_scale = deg_flag == 1 ? four_pi_deg_f : four_pi_f;
  // The plus-1 of "sum +1" is added here to the maps handed over in place (below) rather than in
  // a pass of its own; adding 1.0f in float rounds as adding 1.0 in double and rounding to float.
  const bool plus_one = !unaliased && sum_flag == 1;
  const bool plus_xx = sum_flag == 1 && !later, plus_yy = plus_xx;
  std::vector<float> work(row * 12);
  float* d1x = work.data();
  float* d1y = d1x + row;
  float* d2x = d1y + row;
  float* d2y = d2x + row;
  float* xx_ = d2y + row;
  float* xy_ = xx_ + row;
  float* yx_ = xy_ + row;
  float* yy_ = yx_ + row;
  float* txx = yy_ + row;
  float* txy = txx + row;
  float* tyx = txy + row;
  float* tyy = tyx + row;
  bool use_reference = false;
  auto tensor_row = [&](int i, const float* const p[2][2], const float* const u[2][2], const float* const n[2][2]) {
    K.slopes(p[0][0], p[0][1], u[0][0], u[0][1], n[0][0], n[0][1], d1x, d1y, ny);
    K.slopes(p[1][0], p[1][1], u[1][0], u[1][1], n[1][0], n[1][1], d2x, d2y, ny);
    K.distortion(d1x, d1y, d2x, d2y, b1x, b1y, b2x, b2y, xx_, xy_, yx_, yy_, ny);
    if (oblong)
      for (int j = 0; j < ny; j++) xy_[j] *= xy_scale, yx_[j] *= yx_scale;
    if (need_rot) K.rotation(R.re[i], xy_, yx_, rot_scale, ny);
    K.frame(xx_, xy_, yx_, yy_, c, s, txx, txy, tyx, tyy, ny);
    // The references are strains (the maps this calculation hands over): subtracted in the frame
    // the maps are made in, at the tensor's scale (-2 pi per unit of strain).
    if (use_reference) {
      const float* rx = refx.re[i];
      const float* ry = refy.re[i];
      for (int j = 0; j < ny; j++) {
        if (rx[j] != 0.0f) txx[j] += two_pi_f * rx[j];
        if (ry[j] != 0.0f) tyy[j] += two_pi_f * ry[j];
      }
    }
    if (need_shear) K.sum_divide(shear.re[i], txy, tyx, -two_pi_f, plus_one, ny);
    if (need_xy) {
      K.divide(Exy.re[i], txy, -two_pi_f, plus_one, ny);
      K.divide(Eyx.re[i], tyx, -two_pi_f, plus_one, ny);
    }
    if (need_xx) K.divide(Exx.re[i], txx, -two_pi_f, item_xx && plus_xx, ny);
    if (need_yy) K.divide(Eyy.re[i], tyy, -two_pi_f, item_yy && plus_yy, ny);
  };

  if (one_pass && sets == 2) {
    // Phasors of the rows in the order nx - 1, 0, 1, ..., nx - 2; row i's maps are made as soon as
    // its phasors and those of rows i - 1 and i + 1 are there. Rows 0 and nx - 1 keep a slot each (the first and the
    // last row need them), the rows between take turns in three.
    make_maps();
    std::vector<float> rings(2 * 5 * 2 * row);
    auto where = [&](int r) { return r == 0 ? 0 : r == nx - 1 ? 1 : 2 + r % 3; };
    auto slot = [&](int k, int r, int part) { return rings.data() + ((k * 5 + where(r)) * 2 + part) * row; };
    auto phasors = [&](int i) {
      for (int k = 0; k < 2; k++) phasor_row(k, i, slot(k, i, 0), slot(k, i, 1));
    };
    auto rows_of = [&](int r, const float* out[2][2]) {
      for (int k = 0; k < 2; k++) out[k][0] = slot(k, r, 0), out[k][1] = slot(k, r, 1);
    };
    if (nx > 1) phasors(nx - 1);
    phasors(0);
    for (int i = 0; i < nx; i++) {
      const int before = i == 0 ? nx - 1 : i - 1, after = i + 1 == nx ? 0 : i + 1;
      if (after > 0 && after < nx - 1) phasors(after);
      const float* p[2][2];
      const float* u[2][2];
      const float* n[2][2];
      rows_of(before, p);
      rows_of(i, u);
      rows_of(after, n);
      tensor_row(i, p, u, n);
    }
  } else if (!one_pass) {
    // The unit phasors stay in H: the maps are made after the reference is read, or only the
    // fringe sets' maps are made.
    for (int k = 0; k < sets; k++)
      for (int i = 0; i < nx; i++) phasor_row(k, i, f[k].H.re[i], f[k].H.im[i]);
  } else {
    // The second operand could not be transformed: the first set's maps only.
    std::vector<float> scratch(2 * row);
    for (int i = 0; i < nx; i++) phasor_row(0, i, scratch.data(), scratch.data() + row);
  }

  // Hand-over of the fringe sets' maps.
  for (int k = 0; k < sets; k++) {
    if (checked(item_geophase)) {
      if (!unaliased && checked(item_displacement))
        archive.add_image(f[k].G);  // read again for the displacement
      else
        archive.add_image(std::move(f[k].G));
    }
    if (checked(item_amplitude)) archive.add_image(std::move(f[k].A));
  }
  if (sets < 2) {
    message("the operands cannot be transformed");
    return;
  }
  if (want_sum) archive.add_image(std::move(amp_sum));

  std::printf("den=%f \n", den);
  if (!independent) {
    std::printf("error !! the two vectors are coincident\n");
    return;
  }
  std::printf("a1x=%f a1y=%f\n", a1[0], a1[1]);
  std::printf("a2x=%f a2y=%f\n", a2[0], a2[1]);
  use_reference = reference_asked;
  std::printf("teta=%f\n", theta);
  if (!free_angle) {
    // Every digit of the angle, so that checking "free angle" afterwards keeps this frame.
    rotang->SetText(value_text(theta * (180 / M_PI)));
  }
  if (!one_pass) {
    make_maps();
    for (int i = 0; i < nx; i++) {
      const int ip = i == 0 ? nx - 1 : i - 1, in = i + 1 == nx ? 0 : i + 1;
      const float* const p[2][2] = {{f[0].H.re[ip], f[0].H.im[ip]}, {f[1].H.re[ip], f[1].H.im[ip]}};
      const float* const u[2][2] = {{f[0].H.re[i], f[0].H.im[i]}, {f[1].H.re[i], f[1].H.im[i]}};
      const float* const n[2][2] = {{f[0].H.re[in], f[0].H.im[in]}, {f[1].H.re[in], f[1].H.im[in]}};
      tensor_row(i, p, u, n);
    }
  }

  // 9. results
  const int contrast = autoeqs->Checked() ? 1 : 0, colour = colors->Checked() ? 1 : 0;
  auto display = [&](immagini& im) {
    im.roi_centre();
    im.set_contrast_mode(contrast);
    im.set_colour_map(colour);
  };
  // The plus-1 image was made in place by the pixel pass unless a later result still reads the
  // image, which then hands over a copy plus 1.
  // A map handed over plus 1 says so in its header, so that a reference saved from it reads back
  // as the strain it holds.
  auto marked = [](immagini im, bool plus) {
    const float v = im.params[image_record_slot];
    int bits = v >= 0 && v < 64 && v == std::floor(v) ? static_cast<int>(v) : 0;
    bits = plus ? bits | image_record_values_plus_one : bits & ~image_record_values_plus_one;
    im.params[image_record_slot] = static_cast<float>(bits);
    return im;
  };
  // plus_in_place: the pixel pass added the 1 already.
  auto hand_over = [&](immagini& im, bool finish, bool read_later, bool plus_in_place) {
    if (finish) display(im);
    if (sum_flag == 1 && read_later)
      archive.add_image(marked(im.plus_constant(1.0), true));
    else if (read_later)
      archive.add_image(marked(im, false));
    else
      archive.add_image(marked(std::move(im), plus_in_place));
  };
  if (need_rot) {
    if (!unaliased) display(R);
    archive.add_image(std::move(R));
  }
  if (need_shear) {
    if (unaliased)
      archive.add_image(std::move(shear));
    else
      hand_over(shear, true, false, plus_one);
  }
  if (need_xy) {
    hand_over(Exy, true, false, plus_one);
    hand_over(Eyx, true, false, plus_one);
  }
  if (item_xx) hand_over(Exx, !unaliased, later, plus_xx);
  if (item_yy) hand_over(Eyy, !unaliased, later, plus_yy);
  // Items 7 to 9 from the strains exx and eyy (Exx and Eyy hold them without the plus 1 whenever
  // these items are asked), whichever other items are checked.
  auto strain_map = [&](const char* name, auto value) {
    immagini e = like(Exx, 1, name);
    for (int i = 0; i < nx; i++)
      for (int j = 0; j < ny; j++) e.re[i][j] = static_cast<float>(value(double(Exx.re[i][j]), double(Eyy.re[i][j])));
    return e;
  };
  if (checked(item_ex2ey2)) {
    immagini e = strain_map(unaliased ? "|e|" : "ex2+ey2", [](double x, double y) { return std::hypot(x, y); });
    if (!unaliased) e.set_contrast_mode(contrast);
    archive.add_image(std::move(e));
  }
  if (!unaliased && checked(item_expey))
    archive.add_image(strain_map("ex+ey", [](double x, double y) { return x + y; }));
  if (checked(item_eteta))
    archive.add_image(strain_map("eteta", [](double x, double y) { return std::atan2(x, y) * (180.0 / M_PI); }));
  if (!unaliased && checked(item_displacement)) {
    immagini U1, U2;
    U1.unwrap(f[0].G);
    U2.unwrap(f[1].G);
    // The displacement whose gradient is the tensor above: u_i = -(a1_i G1 + a2_i G2) / (2 pi)
    // pixels along axis i, times the pixel pitch in lengths, then turned into the frame.
    immagini re = like(U1, 1, "re"), im = like(U1, 1, "im");
    const int rows = std::min(U1.nx, U2.nx), cols = std::min(U1.ny, U2.ny);
    const double k0 = -pitch[0] / (2 * M_PI), k1 = -pitch[1] / (2 * M_PI);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) {
        const double p1 = U1.re[i][j], p2 = U2.re[i][j];
        const double u0 = k0 * (a1[0] * p1 + a2[0] * p2), u1 = k1 * (a1[1] * p1 + a2[1] * p2);
        re.re[i][j] = static_cast<float>(u0 * c + u1 * s);
        im.re[i][j] = static_cast<float>(-u0 * s + u1 * c);
      }
    immagini d;
    d.complex_from(re, im);
    d.set_name("displacement");
    archive.add_image(std::move(d));
  }
}

// ---------------------------------------------------------------- the variants on hidden buttons
//
// The variants work in the physical frame, as "Calculation" does: the phase slopes are taken per
// length, the g-vectors in reciprocal lengths, and the results are strains and rotations of the
// specimen whatever the pixels' shape. The axes X and Y of "set" (or of its coefficients) are
// directions in the specimen: a strain along an axis is the normal strain of that direction.

namespace {

// Phases of both fringe sets (no amplitudes), their four derivative images (radians per pixel),
// and the pixel pitch of the analysed image along each axis.
struct phase_pair {
  fringe f[2];
  immagini dx[2], dy[2];
  double pitch[2] = {1, 1};
  int n[2] = {1, 1};
};

bool build_pair(const float g1[2], const float g2[2], phase_pair& p) {
  gestore& archive = Form1->archive;
  const immagini& op1 = archive.get_arg(1);
  const immagini& op2 = archive.get_arg(2);
  if (op1.nx != op2.nx || op1.ny != op2.ny) {
    message("operands 1 and 2 must have the same size");
    return false;
  }
  p.pitch[0] = real_pitch(op1, 0);
  p.pitch[1] = real_pitch(op1, 1);
  p.n[0] = std::max(op1.nx, 1);
  p.n[1] = std::max(op1.ny, 1);
  if (!demodulate(op1, g1, true, false, nullptr, 1, p.f[0]) || !demodulate(op2, g2, true, false, nullptr, 2, p.f[1])) {
    message("the operands cannot be transformed");
    return false;
  }
  for (int k = 0; k < 2; k++) phase_slopes(p.f[k], p.dx[k], p.dy[k]);
  return true;
}

// a * A + b * B over the common size.
immagini combination(double a, const immagini& A, double b, const immagini& B) { return A.scaled(a).add(B.scaled(b)); }

immagini named(immagini im, const char* name) {
  im.set_name(name);
  return im;
}

// The direct vectors (pixels) dual, with a minus sign, to the g-vectors v1 and v2 (frequency
// indices on an nx x ny grid), as "Calculation" makes them; den is their determinant.
struct direct_basis {
  double a1[2] = {0, 0}, a2[2] = {0, 0};
  double den = 0;
  bool independent = false;
};

direct_basis dual_of(const float v1[2], const float v2[2], int nx, int ny) {
  direct_basis b;
  const double g1[2] = {v1[0] / static_cast<double>(nx), v1[1] / static_cast<double>(ny)};
  const double g2[2] = {v2[0] / static_cast<double>(nx), v2[1] / static_cast<double>(ny)};
  b.den = g2[0] * g1[1] - g2[1] * g1[0];
  b.independent = !(std::fabs(b.den) < 1e-16);
  if (!b.independent) return b;
  b.a1[0] = g2[1] / b.den, b.a1[1] = -g2[0] / b.den;
  b.a2[0] = -g1[1] / b.den, b.a2[1] = g1[0] / b.den;
  return b;
}

// The displacement gradient D[i][j] = dU_i / dX_j of the specimen (length per length; i, j = 0
// along the rows, 1 along the columns): the pixel tensor sum_k a_k,i dG_k / dx_j over -2 pi,
// times p_i / p_j for pixels of pitch p.
struct gradient {
  immagini d[2][2];
};

gradient gradient_of(const phase_pair& p, const direct_basis& b) {
  gradient D;
  const double* a[2] = {b.a1, b.a2};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      const immagini* slope = j == 0 ? p.dx : p.dy;
      const double f = p.pitch[i] / p.pitch[j] / -(2 * M_PI);
      D.d[i][j] = combination(a[0][i] * f, slope[0], a[1][i] * f, slope[1]);
    }
  return D;
}

// u . D . v pixel by pixel (u = v a unit direction: the normal strain along it).
immagini projected(const gradient& D, const double u[2], const double v[2], const char* name) {
  immagini r = like(D.d[0][0], 1, name);
  const int rows = std::min({D.d[0][0].nx, D.d[0][1].nx, D.d[1][0].nx, D.d[1][1].nx});
  const int cols = std::min({D.d[0][0].ny, D.d[0][1].ny, D.d[1][0].ny, D.d[1][1].ny});
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      const double d00 = D.d[0][0].re[i][j], d01 = D.d[0][1].re[i][j];
      const double d10 = D.d[1][0].re[i][j], d11 = D.d[1][1].re[i][j];
      r.re[i][j] = static_cast<float>(u[0] * (d00 * v[0] + d01 * v[1]) + u[1] * (d10 * v[0] + d11 * v[1]));
    }
  return r;
}

// The rotation of the specimen, (dU_y/dX - dU_x/dY) / 2 in radians, the same in every frame.
immagini rotation_of(const gradient& D) { return named(D.d[1][0].sub(D.d[0][1]).scaled(0.5), "rot"); }

// The unit direction in the specimen of the reciprocal vector v (frequency indices); false when v
// is zero.
bool specimen_direction(const float v[2], const phase_pair& p, double u[2]) {
  const double f0 = v[0] / (p.n[0] * p.pitch[0]), f1 = v[1] / (p.n[1] * p.pitch[1]);
  const double r = std::hypot(f0, f1);
  if (!(r > 0) || !std::isfinite(r)) return false;
  u[0] = f0 / r, u[1] = f1 / r;
  return true;
}

// The axes X and Y as unit directions in the specimen; a message and false while either is zero.
bool axis_directions(const float X[2], const float Y[2], const phase_pair& p, double V1[2], double V2[2]) {
  if (specimen_direction(X, p, V1) && specimen_direction(Y, p, V2)) return true;
  message("the axes are not set (set v1 and v2, then set): nothing was calculated");
  return false;
}

void print_axis_directions(const double V1[2], const double V2[2]) {
  std::printf("V1x=%f V1y=%f\n", V1[0], V1[1]);
  std::printf("V2x=%f V2y=%f\n", V2[0], V2[1]);
  std::printf("V1 angle to vertical=%f\n", 180 - atan2_safe(V1[1], V1[0]) * 57.29637504933854);
  std::printf("V2 angle to vertical=%f\n", 180 - atan2_safe(V2[1], V2[0]) * 57.29637504933854);
}

// The pair of phases of g1 and g2 and their direct basis, with the unit rows of the "set"
// coefficients (c1x, c2x, c1y, c2y) on the console, each line ended by `end`; false when a phase
// cannot be built or the g-vectors are parallel (said on the console).
bool pair_with_basis(const float g1[2], const float g2[2], const double c[4], const char* end, phase_pair& p,
                     direct_basis& b) {
  if (!build_pair(g1, g2, p)) return false;
  const double n1 = std::hypot(c[0], c[1]), n2 = std::hypot(c[2], c[3]);
  if (n1 > 0 && n2 > 0) {
    std::printf("a1x=%f a1y=%f%s", c[0] / n1, c[1] / n1, end);
    std::printf("a2x=%f a2y=%f%s", c[2] / n2, c[3] / n2, end);
  }
  b = dual_of(g1, g2, p.f[1].G.nx, p.f[1].G.ny);
  if (!b.independent) {
    std::printf("error !! the two vectors are coincident\n");
    return false;
  }
  return true;
}

}  // namespace

// "calc rot": rotation and the two strains along the image axes, without reference, frame turn or
// display settings.
void Th_form::Button7Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  gestore& archive = Form1->archive;
  if (checked(item_geophase))
    for (auto& f : p.f) archive.add_image(f.G);
  const direct_basis b = dual_of(gvec1, gvec2, p.f[1].G.nx, p.f[1].G.ny);
  std::printf("den=%f \n", b.den);
  if (!b.independent) {
    std::printf("error !! the two vectors are coincident\n");
    return;
  }
  std::printf("a1x=%f a1y=%f\n", b.a1[0], b.a1[1]);
  std::printf("a2x=%f a2y=%f\n", b.a2[0], b.a2[1]);
  const gradient D = gradient_of(p, b);
  archive.add_image(rotation_of(D));
  archive.add_image(named(D.d[0][0], "exx"));
  archive.add_image(named(D.d[1][1], "eyy"));
}

// "method2": rotation and the strains along the axes that the "set" coefficients make of the two
// g-vectors (X = c_v1x g1 + c_v2x g2, Y = c_v1y g1 + c_v2y g2).
void Th_form::Button9Click(ui::Component*) {
  phase_pair p;
  direct_basis b;
  const double c[4] = {c_v1x, c_v2x, c_v1y, c_v2y};
  if (!pair_with_basis(gvec1, gvec2, c, "", p, b)) return;
  float X[2], Y[2];
  for (int c = 0; c < 2; c++) {
    X[c] = static_cast<float>(c_v1x * gvec1[c] + c_v2x * gvec2[c]);
    Y[c] = static_cast<float>(c_v1y * gvec1[c] + c_v2y * gvec2[c]);
  }
  double V1[2], V2[2];
  if (!axis_directions(X, Y, p, V1, V2)) return;
  const gradient D = gradient_of(p, b);
  gestore& archive = Form1->archive;
  archive.add_image(rotation_of(D));
  archive.add_image(projected(D, V1, V1, "exx"));
  archive.add_image(projected(D, V2, V2, "eyy"));
}

// "method3": the phase slopes along the axes of "set" and the strains along them.
void Th_form::Button10Click(ui::Component*) {
  phase_pair p;
  if (!build_pair(gvec1, gvec2, p)) return;
  gestore& archive = Form1->archive;
  if (checked(item_geophase))
    for (auto& f : p.f) archive.add_image(f.G);
  std::printf("*******\n");
  const double den = c_v1x * c_v2y - c_v2x * c_v1y;
  if (den == 0) {
    std::printf("den==0\n");
    return;
  }
  const double b11 = c_v2y / den, b12 = -c_v2x / den, b21 = -c_v1y / den, b22 = c_v1x / den;
  std::printf("a1x=%f a1y=%f\n", b11, b21);
  std::printf("a2x=%f a2y=%f\n", b12, b22);
  const int nx = p.f[1].G.nx, ny = p.f[1].G.ny;
  std::printf("nx=%d ny=%d \n", nx, ny);
  const double aa = 2 * nx / std::hypot(xx[0], xx[1]), cc = 2 * ny / std::hypot(yy[0], yy[1]);
  std::printf("aa=%f cc=%f\n", aa, cc);
  const direct_basis b = dual_of(gvec1, gvec2, nx, ny);
  if (!b.independent) {
    std::printf("error !! the two vectors are coincident\n");
    return;
  }
  double V1[2], V2[2];
  if (!axis_directions(xx, yy, p, V1, V2)) return;
  print_axis_directions(V1, V2);
  // The phase slopes per length (radians per A when the image is calibrated in A) along the image
  // axes and along the axes X and Y.
  if (checked(item_geophase)) {
    const char* names[4] = {"dp1_dx", "dp1_dy", "dp2_dx", "dp2_dy"};
    const immagini* d[4] = {&p.dx[0], &p.dy[0], &p.dx[1], &p.dy[1]};
    immagini per_length[4];
    for (int k = 0; k < 4; k++) per_length[k] = named(d[k]->scaled(1 / p.pitch[k % 2]), names[k]);
    for (const immagini& im : per_length) archive.add_image(im);
    archive.add_image(named(combination(V1[0], per_length[0], V1[1], per_length[1]), "dp1_dX"));
    archive.add_image(named(combination(V2[0], per_length[0], V2[1], per_length[1]), "dp1_dY"));
    archive.add_image(named(combination(V1[0], per_length[2], V1[1], per_length[3]), "dp2_dX"));
    archive.add_image(named(combination(V2[0], per_length[2], V2[1], per_length[3]), "dp2_dY"));
  }
  const gradient D = gradient_of(p, b);
  archive.add_image(projected(D, V1, V1, "exx"));
  archive.add_image(projected(D, V2, V2, "eyy"));
}

// "method4": rotation and the strains along the axes of "set", "rot" first.
void Th_form::Button11Click(ui::Component*) {
  phase_pair p;
  direct_basis b;
  const double c[4] = {c_v1x, c_v2x, c_v1y, c_v2y};
  if (!pair_with_basis(gvec1, gvec2, c, "\n", p, b)) return;
  double V1[2], V2[2];
  if (!axis_directions(xx, yy, p, V1, V2)) return;
  print_axis_directions(V1, V2);
  const gradient D = gradient_of(p, b);
  gestore& archive = Form1->archive;
  archive.add_image(rotation_of(D));
  archive.add_image(projected(D, V1, V1, "exx"));
  archive.add_image(projected(D, V2, V2, "eyy"));
}
