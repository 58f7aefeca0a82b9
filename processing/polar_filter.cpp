// SPDX-License-Identifier: GPL-3.0-or-later
#include "processing/polar_filter.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/alloc2d.h"
#include "image/fft_plans.h"
#include "image/immagini.h"

int filter_polar_rows(immagini& P, int f, int d) {
  const int rows = P.nx - 2, c = P.ny;
  if (rows < 1 || c < 1) return 0;
  // Every filtered row through one buffer and one cached plan per direction.
  fftwf_plan plus = fft_plans::plan_rows(rows, c, FFTW_BACKWARD, 2);
  fftwf_plan minus = fft_plans::plan_rows(rows, c, FFTW_FORWARD, 2);
  fftwf_complex* data = fft_plans::work_buffer(static_cast<size_t>(rows) * static_cast<size_t>(c));
  if (plus == nullptr || minus == nullptr || data == nullptr) return -1;
  if (P.type != 2 || P.im == nullptr) {
    P.im = float2D<float>(P.nx, c, "im");
    for (int i = 0; i < P.nx; i++) std::memset(P.im[i], 0, sizeof(float) * static_cast<size_t>(c));
    P.type = 2;
    P.rows_stored = 2 * P.nx;
  }
  // The kept band: the columns whose angular frequency lies within d of f, counted around the
  // row (a negative f is the column c + f, and a band that crosses column 0 continues at the end).
  std::vector<unsigned char> keep(static_cast<size_t>(c), 0);
  if (d >= 0) {
    const long span = std::min<long>(d, c / 2);
    for (long k = -span; k <= span; k++) {
      long col = (static_cast<long>(f) + k) % c;
      if (col < 0) col += c;
      keep[static_cast<size_t>(col)] = 1;
    }
  }
  float* buffer = reinterpret_cast<float*>(data);
  const size_t stride = 2 * static_cast<size_t>(c);
  for (int r = 0; r < rows; r++) {
    float* row = buffer + r * stride;
    const float* re = P.re[r];
    const float* im = P.im[r];
    for (int j = 0; j < c; j++) {
      row[2 * j] = re[j];
      row[2 * j + 1] = im[j];
    }
  }
  fftwf_execute_dft(plus, data, data);
  for (int r = 0; r < rows; r++) {
    float* row = buffer + r * stride;
    for (int j = 0; j < c; j++)
      if (!keep[j]) row[2 * j] = row[2 * j + 1] = 0.0f;
  }
  fftwf_execute_dft(minus, data, data);
  const float scale = 1.0f / static_cast<float>(c);
  for (int r = 0; r < rows; r++) {
    const float* row = buffer + r * stride;
    float* out_re = P.re[r];
    float* out_im = P.im[r];
    for (int j = 0; j < c; j++) {
      out_re[j] = row[2 * j] * scale;
      out_im[j] = row[2 * j + 1] * scale;
    }
  }
  return 0;
}
