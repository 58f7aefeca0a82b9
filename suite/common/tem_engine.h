// SPDX-License-Identifier: GPL-3.0-or-later
// TEM image formation and plane-wave multislice for the suite's TEM programs.
//
// Reciprocal waves are held in the normalisation of the multislice kernel: the unscaled
// negative-exponent transform gives the real-space wave, so a unit plane wave is 1 at k = 0. The
// lens multiplies by the aperture and exp(-i chi), chi = 2 pi W / lambda with W of
// lens_aberrations.h (the phase every probe builder and the transfer images use).
#pragma once

#include <fftw3.h>

#include <memory>
#include <utility>
#include <vector>

#include "simulation/lens_aberrations.h"
#include "simulation/multislice_kernel.h"
#include "simulation/param_cl.h"

class immagini;
class potenziale;

namespace suite {

struct tem_lens {
  lens_aberrations lens;
  double aperture_mrad = 0;  // objective aperture semi-angle; 0: none
  double shx = 0, shy = 0;   // aperture centre, 1/angstrom
};

// Partial coherence: a Gaussian defocus spread (sampled over +-2.5 sigma in steps of `step`, 0
// giving sigma / 5) and a disc of illumination tilts.
struct tem_coherence {
  double spread = 0;             // sigma, angstrom
  double step = 0;               // angstrom
  double illumination_mrad = 0;  // semi-angle
};

// The illumination tilts (1/angstrom) of a disc of radius k_ill: as many points as rings one
// reciprocal pixel dk apart would hold (about 2 pi j on ring j, at most 64 in all), laid so that
// each stands for an equal share of the disc's area (equal weights); the centre alone when the
// disc is narrower than dk.
std::vector<std::pair<double, double>> illumination_tilts(double k_ill, double dk);

// The defocus offsets and Gaussian weights (summing to 1) of a spread.
void defocus_samples(const tem_coherence& c, std::vector<double>& offsets, std::vector<double>& weights);

// Images of one wave under a lens. The transforms run on `threads` FFTW threads.
class tem_imager {
 public:
  tem_imager(int nx, int ny, double size_x, double size_y, double kev, int threads = 1);
  ~tem_imager();
  tem_imager(const tem_imager&) = delete;
  tem_imager& operator=(const tem_imager&) = delete;

  // A real-space wave of nx x ny (real or complex).
  void load_real(const immagini& wave);
  // A reciprocal wave in the kernel's normalisation.
  void load_reciprocal(const fftwf_complex* w);

  // |F-[Psi A exp(-i chi)]|^2 summed over defocus offsets and illumination tilts (each term uses
  // Psi(k) T(k + k_t)), row i of nx, column j of ny at out[i * ny + j].
  std::vector<float> image(const tem_lens& lens, const tem_coherence& coherence);
  // The real-space wave.
  void real_wave(immagini& out) const;

  int nx() const { return nx_; }
  int ny() const { return ny_; }

 private:
  void accumulate(const tem_lens& lens, double ktx, double kty, const std::vector<double>& offsets,
                  const std::vector<double>& weights, double tilt_weight, std::vector<float>& sum);

  int nx_, ny_;
  double lambda_;
  std::vector<float> kx_, ky_, kx2_, ky2_;
  fftwf_complex* psi_ = nullptr;
  fftwf_complex* base_ = nullptr;
  fftwf_complex* work_ = nullptr;
  fftwf_plan forward_ = nullptr, backward_ = nullptr;
};

// A plane-wave or probe multislice run on the grid of the transmissions: the table holds the
// optics (18 kV, 54/55 samples, 52/53 extents, 30/31 propagator tilt in mrad).
class tem_multislice {
 public:
  tem_multislice(const Param_cl& table, double dz);
  ~tem_multislice();

  int rows() const;
  int cols() const;
  // The wave (kernel normalisation), modifiable before the run.
  fftwf_complex* wave();
  // A unit plane wave.
  void plane_wave();
  // A real-space wave of the grid's size into the wave.
  void load_real(const immagini& wave);
  // Steps through the transmissions named by slices.
  void run(const std::vector<multislice::grid>& transmissions, const std::vector<int>& slices);
  // The real-space wave. keep_wave false: the wave is transformed where it is (no copy) and left
  // in real space, for a caller that is done with the run.
  void real_wave(immagini& out, bool keep_wave = true);

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// Transmission grids of real slice potentials for the table's probe window: exp(i lambda gamma V)
// band-limited as potenziale::transmission makes it (mode 1), transformed by FFTW on one thread;
// the potentials are left as they are.
std::vector<multislice::grid> transmission_grids(const Param_cl& table, std::vector<std::unique_ptr<potenziale>>& pots);

// A private parameter table: the defaults with every optics slot that the answers may lack
// cleared (C5, spread, coma, aperture shift, higher orders, 105).
Param_cl cleared_table();

// Copies the planes of a complex image into an interleaved buffer and back.
void to_interleaved(const immagini& image, fftwf_complex* w);
void from_interleaved(const fftwf_complex* w, immagini& image);

}  // namespace suite
