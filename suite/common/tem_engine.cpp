// SPDX-License-Identifier: GPL-3.0-or-later
// TEM image formation (coherent, defocus spread, illumination tilts) and the plane-wave stepper.
#include "suite/common/tem_engine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "foundation/large_pages.h"
#include "foundation/slice_numerics.h"
#include "image/fft_plans.h"
#include "image/immagini.h"
#include "simulation/potenziale.h"
#include "simulation/probe_cl.h"
#include "simulation/propagatore.h"
#include "suite/common/answers.h"
#include "suite/common/stem_engine.h"

// The per-term passes over the wave (intensity sum, defocus step) are vectorised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace suite {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Waves of the imager: zeroed, in 2 MiB pages from a megabyte on.
fftwf_complex* alloc_wave(size_t n) {
  auto* p = static_cast<fftwf_complex*>(large_block(sizeof(fftwf_complex) * n));
  std::memset(p, 0, sizeof(fftwf_complex) * n);
  return p;
}

void free_wave(fftwf_complex* p, size_t n) { release_large_block(p, sizeof(fftwf_complex) * n); }

// out += w |wk|^2 over n interleaved values.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void add_intensity(const float* __restrict wk,
                                                                              float* __restrict out, int n, float w) {
  for (int j = 0; j < n; j++) out[j] += w * (wk[2 * j] * wk[2 * j] + wk[2 * j + 1] * wk[2 * j + 1]);
}

// out += w |wk|^2, then wk = b (xr + i xi) f, over n interleaved values.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void add_intensity_and_step(
    float* __restrict wk, float* __restrict out, const float* __restrict b, const float* __restrict f, int n, float w,
    float xr, float xi) {
  for (int j = 0; j < n; j++) {
    out[j] += w * (wk[2 * j] * wk[2 * j] + wk[2 * j + 1] * wk[2 * j + 1]);
    const float qr = xr * f[2 * j] - xi * f[2 * j + 1], qi = xr * f[2 * j + 1] + xi * f[2 * j];
    const float br = b[2 * j], bi = b[2 * j + 1];
    wk[2 * j] = br * qr - bi * qi;
    wk[2 * j + 1] = br * qi + bi * qr;
  }
}

fftwf_plan plan_or_fail(int nx, int ny, int sign, int threads) {
  fftwf_plan p = fft_plans::plan_2d(nx, ny, sign, true, threads);
  if (p == nullptr) fail(not_written, "no transform of " + std::to_string(nx) + " x " + std::to_string(ny));
  return p;
}
}  // namespace

Param_cl cleared_table() {
  Param_cl P;
  for (int s : {39, 20, 27, 28, 32, 33, 105}) P.set(s, 0);
  for (int s = 70; s <= 85; s++) P.set(s, 0);
  return P;
}

void to_interleaved(const immagini& image, fftwf_complex* w) {
  const bool complex = image.type == 2 && image.im != nullptr;
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      fftwf_complex& v = w[static_cast<size_t>(i) * image.ny + j];
      v[0] = image.re[i][j];
      v[1] = complex ? image.im[i][j] : 0.f;
    }
}

void from_interleaved(const fftwf_complex* w, immagini& image) {
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      const fftwf_complex& v = w[static_cast<size_t>(i) * image.ny + j];
      image.re[i][j] = v[0];
      if (image.type == 2 && image.im != nullptr) image.im[i][j] = v[1];
    }
}

std::vector<std::pair<double, double>> illumination_tilts(double k_ill, double dk) {
  std::vector<std::pair<double, double>> t{{0.0, 0.0}};
  if (!(k_ill > 0) || !(dk > 0)) return t;
  auto count = [](int rings) {
    int n = 1;
    for (int j = 1; j <= rings; j++) n += std::max(1, static_cast<int>(std::lround(2 * kPi * j)));
    return n;
  };
  int rings = static_cast<int>(std::floor(k_ill / dk + 1e-9));
  if (rings < 1) return t;
  while (rings > 1 && count(rings) > 64) rings--;
  // As many points as the rings one pixel apart would hold (at most 64), each standing for an
  // equal share of the disc's area, so that they take equal weights: point p at the radius that
  // holds (p + 1/2) shares within it, turned by the golden angle from the one before. (Rings of
  // equal-weight points put 39 % of the weight on the rim, so the image jumped from 1 to 0.61
  // as the disc crossed the objective aperture.)
  const int n = count(rings);
  const double golden = kPi * (3 - std::sqrt(5.0));
  t.clear();
  for (int p = 0; p < n; p++) {
    const double r = k_ill * std::sqrt((p + 0.5) / n), a = golden * p;
    t.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return t;
}

void defocus_samples(const tem_coherence& c, std::vector<double>& offsets, std::vector<double>& weights) {
  offsets.assign(1, 0.0);
  weights.assign(1, 1.0);
  if (!(c.spread > 0)) return;
  const double step = c.step > 0 ? c.step : c.spread / 5;
  const int M = std::min(1000, static_cast<int>(std::floor(2.5 * c.spread / step + 1e-9)));
  offsets.clear();
  weights.clear();
  double total = 0;
  for (int m = -M; m <= M; m++) {
    const double d = m * step;
    offsets.push_back(d);
    weights.push_back(std::exp(-d * d / (2 * c.spread * c.spread)));
    total += weights.back();
  }
  for (double& w : weights) w /= total;
}

tem_imager::tem_imager(int nx, int ny, double size_x, double size_y, double kev, int threads)
    : nx_(nx), ny_(ny), lambda_(wavelength(kev)) {
  kx_.resize(static_cast<size_t>(nx));
  kx2_.resize(static_cast<size_t>(nx));
  ky_.resize(static_cast<size_t>(ny));
  ky2_.resize(static_cast<size_t>(ny));
  std::vector<float> pos(static_cast<size_t>(std::max(nx, ny)));
  freq_axis(kx_.data(), kx2_.data(), pos.data(), nx, static_cast<float>(size_x));
  freq_axis(ky_.data(), ky2_.data(), pos.data(), ny, static_cast<float>(size_y));
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  psi_ = alloc_wave(n);
  base_ = alloc_wave(n);
  work_ = alloc_wave(n);
  forward_ = plan_or_fail(nx, ny, FFTW_FORWARD, threads);
  backward_ = plan_or_fail(nx, ny, FFTW_BACKWARD, threads);
}

tem_imager::~tem_imager() {
  const size_t n = static_cast<size_t>(nx_) * static_cast<size_t>(ny_);
  free_wave(psi_, n);
  free_wave(base_, n);
  free_wave(work_, n);
}

void tem_imager::load_real(const immagini& wave) {
  to_interleaved(wave, psi_);
  fftwf_execute_dft(backward_, psi_, psi_);
  const float scale = 1.0f / (static_cast<float>(nx_) * static_cast<float>(ny_));
  float* p = reinterpret_cast<float*>(psi_);
  for (size_t k = 0; k < 2 * static_cast<size_t>(nx_) * ny_; k++) p[k] *= scale;
}

void tem_imager::load_reciprocal(const fftwf_complex* w) {
  std::memcpy(psi_, w, sizeof(fftwf_complex) * static_cast<size_t>(nx_) * ny_);
}

void tem_imager::real_wave(immagini& out) const {
  const size_t n = static_cast<size_t>(nx_) * ny_;
  std::memcpy(work_, psi_, sizeof(fftwf_complex) * n);
  fftwf_execute_dft(forward_, work_, work_);
  from_interleaved(work_, out);
}

void tem_imager::accumulate(const tem_lens& lens, double ktx, double kty, const std::vector<double>& offsets,
                            const std::vector<double>& weights, double tilt_weight, std::vector<float>& sum) {
  const size_t n = static_cast<size_t>(nx_) * ny_;
  const double to_phase = 2 * kPi / lambda_;
  const double k_ap = lens.aperture_mrad > 0 ? lens.aperture_mrad * 1e-3 / lambda_ : -1;
  const double k_ap2 = k_ap * k_ap;
  const double step = offsets.size() > 1 ? offsets[1] - offsets[0] : 0.0;
  // exp(-i chi) at the first defocus offset; each later offset multiplies by q = exp(i pi lambda step k^2),
  // the change of exp(-i chi) with the defocus (W holds -df theta^2 / 2).
  const double first = offsets.front();
  std::vector<double> thy(static_cast<size_t>(ny_)), extra(static_cast<size_t>(ny_));
  std::vector<float> c(static_cast<size_t>(ny_)), ms(static_cast<size_t>(ny_));
  for (int i = 0; i < nx_; i++) {
    const double kx = kx_[static_cast<size_t>(i)] + ktx;
    for (int j = 0; j < ny_; j++) {
      const double ky = ky_[static_cast<size_t>(j)] + kty;
      thy[static_cast<size_t>(j)] = lambda_ * ky;
      extra[static_cast<size_t>(j)] = -kPi * lambda_ * first * (kx * kx + ky * ky);
    }
    lens_phase_factors(lens.lens, to_phase, lambda_ * kx, thy.data(), extra.data(), ny_, c.data(), ms.data());
    fftwf_complex* b = base_ + static_cast<size_t>(i) * ny_;
    const fftwf_complex* s = psi_ + static_cast<size_t>(i) * ny_;
    for (int j = 0; j < ny_; j++) {
      const double ky = ky_[static_cast<size_t>(j)] + kty;
      bool pass = true;
      if (k_ap > 0) {
        const double ax = kx - lens.shx, ay = ky - lens.shy;
        pass = ax * ax + ay * ay <= k_ap2;
      }
      if (!pass) {
        b[j][0] = b[j][1] = 0.f;
      } else {
        // exp(-i chi) = cos chi - i sin chi = c + i ms
        const float tr = c[static_cast<size_t>(j)], ti = ms[static_cast<size_t>(j)];
        b[j][0] = s[j][0] * tr - s[j][1] * ti;
        b[j][1] = s[j][0] * ti + s[j][1] * tr;
      }
    }
  }
  // The defocus step factor is separable, exp(i a (kx + ktx)^2) exp(i a (ky + kty)^2), so the factor
  // of offset m is the product of two 1-D tables raised to the power m. Each pass adds the intensity
  // of the transformed term and, in the same sweep, forms the next term from the base wave.
  const double a = kPi * lambda_ * step;
  std::vector<std::complex<double>> sx(static_cast<size_t>(nx_)), sy(static_cast<size_t>(ny_));
  std::vector<std::complex<double>> px(static_cast<size_t>(nx_), 1.0), py(static_cast<size_t>(ny_), 1.0);
  for (int i = 0; i < nx_; i++) {
    const double k = kx_[static_cast<size_t>(i)] + ktx;
    sx[static_cast<size_t>(i)] = std::polar(1.0, a * k * k);
  }
  for (int j = 0; j < ny_; j++) {
    const double k = ky_[static_cast<size_t>(j)] + kty;
    sy[static_cast<size_t>(j)] = std::polar(1.0, a * k * k);
  }
  std::vector<float> fy(2 * static_cast<size_t>(ny_));
  std::memcpy(work_, base_, sizeof(fftwf_complex) * n);
  for (size_t m = 0; m < offsets.size(); m++) {
    fftwf_execute_dft(forward_, work_, work_);
    const float w = static_cast<float>(weights[m] * tilt_weight);
    const bool next = m + 1 < offsets.size();
    if (next) {
      for (size_t i = 0; i < px.size(); i++) px[i] *= sx[i];
      for (size_t j = 0; j < py.size(); j++) {
        py[j] *= sy[j];
        fy[2 * j] = static_cast<float>(py[j].real()), fy[2 * j + 1] = static_cast<float>(py[j].imag());
      }
    }
    for (int i = 0; i < nx_; i++) {
      float* wk = reinterpret_cast<float*>(work_ + static_cast<size_t>(i) * ny_);
      float* out = sum.data() + static_cast<size_t>(i) * ny_;
      if (!next) {
        add_intensity(wk, out, ny_, w);
        continue;
      }
      const float* b = reinterpret_cast<const float*>(base_ + static_cast<size_t>(i) * ny_);
      add_intensity_and_step(wk, out, b, fy.data(), ny_, w, static_cast<float>(px[static_cast<size_t>(i)].real()),
                             static_cast<float>(px[static_cast<size_t>(i)].imag()));
    }
  }
}

std::vector<float> tem_imager::image(const tem_lens& lens, const tem_coherence& coherence) {
  std::vector<double> offsets, weights;
  defocus_samples(coherence, offsets, weights);
  const double dk = std::min(std::fabs(kx_.size() > 1 ? kx_[1] : 1.f), std::fabs(ky_.size() > 1 ? ky_[1] : 1.f));
  const auto tilts = illumination_tilts(coherence.illumination_mrad * 1e-3 / lambda_, dk);
  std::vector<float> sum(static_cast<size_t>(nx_) * ny_, 0.f);
  for (const auto& t : tilts) accumulate(lens, t.first, t.second, offsets, weights, 1.0 / tilts.size(), sum);
  return sum;
}

// ---------------------------------------------------------------- plane-wave stepper

struct tem_multislice::impl {
  std::unique_ptr<probe_cl> probe;
  std::unique_ptr<propagatore> prop;
  std::unique_ptr<multislice::kernel> kernel;
  std::unique_ptr<multislice::wave> w;
};

tem_multislice::tem_multislice(const Param_cl& table, double dz) : p_(std::make_unique<impl>()) {
  p_->probe = std::make_unique<probe_cl>(table);
  p_->prop = std::make_unique<propagatore>(*p_->probe, dz);
  p_->prop->make(*p_->probe);
  // The kernel measures its block plans with FFTW's own calls: with the wisdom file read first
  // and written after, a later run finds them planned.
  fft_plans::load_wisdom();
  p_->kernel = std::make_unique<multislice::kernel>(*p_->probe, *p_->prop);
  fft_plans::save_wisdom();
  p_->w = std::make_unique<multislice::wave>(p_->kernel->size());
}

tem_multislice::~tem_multislice() = default;

int tem_multislice::rows() const { return p_->kernel->rows(); }
int tem_multislice::cols() const { return p_->kernel->cols(); }
fftwf_complex* tem_multislice::wave() { return p_->w->data(); }

void tem_multislice::plane_wave() {
  std::memset(wave(), 0, sizeof(fftwf_complex) * p_->kernel->size());
  wave()[0][0] = 1.f;
}

void tem_multislice::load_real(const immagini& image) {
  fftwf_complex* w = wave();
  to_interleaved(image, w);
  p_->kernel->to_reciprocal(w);
  const float scale = 1.0f / static_cast<float>(p_->kernel->size());
  float* f = reinterpret_cast<float*>(w);
  for (size_t k = 0; k < 2 * p_->kernel->size(); k++) f[k] *= scale;
}

void tem_multislice::run(const std::vector<multislice::grid>& transmissions, const std::vector<int>& slices) {
  // Every step leaves the wave band-limited, so the steps after the first skip the rows that are
  // known to be zero.
  bool band_limited = false;
  for (int s : slices) {
    p_->kernel->step(wave(), transmissions[static_cast<size_t>(s)], 0, 0, band_limited);
    band_limited = true;
  }
}

void tem_multislice::real_wave(immagini& out, bool keep_wave) {
  if (!keep_wave) {
    p_->kernel->to_real(wave());
    from_interleaved(wave(), out);
    return;
  }
  multislice::wave copy(p_->kernel->size());
  std::memcpy(copy.data(), wave(), sizeof(fftwf_complex) * p_->kernel->size());
  p_->kernel->to_real(copy.data());
  from_interleaved(copy.data(), out);
}

namespace {

// The transmission function of one slice potential as a grid: exp(i lambda gamma V), band-limited
// to the probe's limit on the potential's own frequency axes (what potenziale::transmission makes
// in mode 1), with the transforms done by FFTW on the grid's own values. The potential is unchanged.
multislice::grid transmission_grid(const probe_cl& probe, const potenziale& pot) {
  const int nx = pot.nx, ny = pot.ny;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  multislice::grid g;
  g.rows = nx;
  g.cols = ny;
  g.data.resize(2 * n);
  auto* w = reinterpret_cast<fftwf_complex*>(g.data.data());
  const double b = probe.lambda * probe.gamma;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) {
      const float phase = static_cast<float>(b * pot.re[i][j]);
      fftwf_complex& v = w[static_cast<size_t>(i) * ny + j];
      v[0] = std::cos(phase);
      v[1] = std::sin(phase);
    }
  fftwf_execute_dft(plan_or_fail(nx, ny, FFTW_BACKWARD, 1), w, w);
  double wx, wy;
  pot.get_size(wx, wy);
  std::vector<float> kx(static_cast<size_t>(nx)), ky(static_cast<size_t>(ny)), k2(static_cast<size_t>(std::max(nx, ny))),
      pos(k2.size());
  freq_axis(kx.data(), k2.data(), pos.data(), nx, static_cast<float>(wx));
  freq_axis(ky.data(), k2.data(), pos.data(), ny, static_cast<float>(wy));
  const float k2max = static_cast<float>(probe.k2max);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      if (kx[static_cast<size_t>(i)] * kx[static_cast<size_t>(i)] + ky[static_cast<size_t>(j)] * ky[static_cast<size_t>(j)] >=
          k2max)
        w[static_cast<size_t>(i) * ny + j][0] = w[static_cast<size_t>(i) * ny + j][1] = 0.f;
  fftwf_execute_dft(plan_or_fail(nx, ny, FFTW_FORWARD, 1), w, w);
  const float scale = static_cast<float>(1.0 / static_cast<double>(n));
  for (float& v : g.data) v *= scale;
  return g;
}

}  // namespace

std::vector<multislice::grid> transmission_grids(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& pots) {
  probe_cl probe(table);
  std::vector<multislice::grid> g;
  for (const auto& p : pots) {
    if (!power_of_two(p->nx) || !power_of_two(p->ny))
      fail(unsupported, "grid of " + std::to_string(p->nx) + " x " + std::to_string(p->ny) + " samples is not a power of two");
    g.push_back(transmission_grid(probe, *p));
  }
  return g;
}

}  // namespace suite
