// SPDX-License-Identifier: GPL-3.0-or-later
// Sine transform and the radix-2 FFTs (decimation in time after a bit-reversal permutation).
// Butterflies and sums round to single precision, so results carry single-precision rounding.
#include "foundation/sine_transform.h"

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/least_squares.h"

void complex_fft(double* data, int nn, int isign) {
  if (nn < 2) return;
  // The bit reversal below pairs indices of a power-of-two length only; any other length would
  // send it past the end of the data.
  if ((nn & (nn - 1)) != 0) {
    numerical_error("complex_fft: the length must be a power of two");
    return;
  }
  // Bit-reversal permutation of the complex values (0-based index i, 1-based storage 2i+1, 2i+2).
  for (int i = 0, j = 0; i < nn; ++i) {
    if (j > i) {
      std::swap(data[2 * i + 1], data[2 * j + 1]);
      std::swap(data[2 * i + 2], data[2 * j + 2]);
    }
    int bit = nn >> 1;
    while (bit >= 1 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  // Combine transforms of length half into transforms of length 2 half.
  for (int half = 1; half < nn; half <<= 1) {
    const double theta = isign * (6.28318530717959 / (2 * half));
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s, wpi = std::sin(theta);  // w advances by exp(i theta) - 1
    double wr = 1.0, wi = 0.0;
    for (int m = 0; m < half; ++m) {
      for (int i = m; i < nn; i += 2 * half) {
        const int a = 2 * i + 1, b = 2 * (i + half) + 1;
        const float tr = static_cast<float>(wr * data[b] - wi * data[b + 1]);
        const float ti = static_cast<float>(wr * data[b + 1] + wi * data[b]);
        data[b] = data[a] - tr;
        data[b + 1] = data[a + 1] - ti;
        data[a] += tr;
        data[a + 1] += ti;
      }
      const double w_old = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + w_old * wpi + wi;
    }
  }
}

void real_fft(double* data, int n, int isign) {
  if (n < 2) return;
  if ((n & (n - 1)) != 0) {
    numerical_error("real_fft: the length must be a power of two");
    return;
  }
  std::vector<double> c(2 * n + 1, 0.0);
  const int h = n / 2;
  if (isign == 1) {
    for (int j = 0; j < n; ++j) c[2 * j + 1] = data[j + 1];
    complex_fft(c.data(), n, 1);
    data[1] = static_cast<float>(c[1]);
    data[2] = static_cast<float>(c[2 * h + 1]);
    for (int k = 1; k < h; ++k) {
      data[2 * k + 1] = static_cast<float>(c[2 * k + 1]);
      data[2 * k + 2] = static_cast<float>(c[2 * k + 2]);
    }
    return;
  }
  // Rebuild the Hermitian spectrum from its packed half, then transform back.
  c[1] = data[1];
  c[2 * h + 1] = data[2];
  for (int k = 1; k < h; ++k) {
    c[2 * k + 1] = data[2 * k + 1];
    c[2 * k + 2] = data[2 * k + 2];
    c[2 * (n - k) + 1] = data[2 * k + 1];
    c[2 * (n - k) + 2] = -data[2 * k + 2];
  }
  complex_fft(c.data(), n, -1);
  for (int j = 0; j < n; ++j) data[j + 1] = static_cast<float>(0.5 * c[2 * j + 1]);
}

void sine_transform(double* y, int n) {
  if (n < 1) return;
  std::vector<double> f(y + 1, y + n + 1);
  f[0] = 0.0;
  // sin(pi m / n) for m = 0 .. 2n-1: every product j k lands on one of these, so the sums need
  // no further sine and work for any n; they are accumulated in double.
  std::vector<double> table(2 * static_cast<size_t>(n));
  for (size_t m = 0; m < table.size(); ++m) table[m] = std::sin(3.14159265358979323846 * static_cast<double>(m) / n);
  const long long period = 2LL * n;
  for (int k = 0; k < n; ++k) {
    double sum = 0.0;
    long long m = 0;
    for (int j = 1; j < n; ++j) {
      m += k;
      if (m >= period) m -= period;
      sum += f[j] * table[static_cast<size_t>(m)];
    }
    y[k + 1] = sum;
  }
}
