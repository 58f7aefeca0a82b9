// SPDX-License-Identifier: GPL-3.0-or-later
// The Fresnel propagator of one slice of the in-process multislice.
#include "simulation/propagatore.h"

#include <cmath>

#include "foundation/slice_numerics.h"
#include "image/fft_plans.h"
#include "image/fft_rows.h"
#include "simulation/probe_cl.h"

propagatore::propagatore(const probe_cl& probe, double dz_A) {
  probe.get_size(width_x, width_y);
  dz = dz_A;
  tx = probe.beam_tilt_x;
  ty = probe.beam_tilt_y;
  nx = probe.npx;
  ny = probe.npy;
  nfx_a = nfx_b = probe.nfx;
  // The factors start at zero; make must fill them before apply, and only for a probe with these
  // window counts.
  px_re = new float[nx]();
  px_im = new float[nx]();
  py_re = new float[ny]();
  py_im = new float[ny]();
}

propagatore::~propagatore() {
  delete[] px_re;
  delete[] px_im;
  delete[] py_re;
  delete[] py_im;
}

// Each axis gets angle = pi dz (lambda k^2 - 2 tan(tilt) k), so the x and y factors multiply to
// the full phase; e.g. dz 10 A, lambda 0.025 A, no tilt, kx 1/A gives angle 0.785 rad, so px = cos
// 0.785 - i sin 0.785.
void propagatore::make(const probe_cl& probe) {
  const float a = std::tan(static_cast<float>(tx));
  const float b = std::tan(static_cast<float>(ty));
  const float c = static_cast<float>(dz * 3.1415927);
  const float lambda = static_cast<float>(probe.lambda);
  for (int i = 0; i < nx; i++) {
    const float angle = c * (probe.kx2[i] * lambda - 2.0f * a * probe.kx[i]);
    px_re[i] = std::cos(angle);
    px_im[i] = -std::sin(angle);
  }
  for (int j = 0; j < ny; j++) {
    const float angle = c * (probe.ky2[j] * lambda - 2.0f * b * probe.ky[j]);
    py_re[j] = std::cos(angle);
    py_im[j] = -std::sin(angle);
  }
}

void propagatore::apply(probe_cl& probe) const {
  // On the threads of the wave's transforms, so that the step between them keeps their pace.
  fft_plans::parallel_rows(nx, ny, fft_rows::transform_threads(probe), [&](int i0, int i1) {
    // Each thread's rows [i0, i1) offset the row pointers, x factors and kx2, while the y factors
    // and ky2 are shared by all rows.
    propagate(probe.re + i0, probe.im + i0, px_re + i0, px_im + i0, py_re, py_im, probe.kx2 + i0, probe.ky2,
              static_cast<float>(probe.k2max), i1 - i0, ny);
  });
}
