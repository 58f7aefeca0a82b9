// SPDX-License-Identifier: GPL-3.0-or-later
// The maximum record and its refinements onto an image.
#include "analysis/maximas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <vector>

#include "image/immagini.h"
#include "image/render_values.h"
#include "profile/profili.h"

int maximas::refine_window = 1;

namespace {
const char param_names[maximas::param_count][15] = {
    "maxval        ", "fit pos 1     ", "fitpos2       ", "fit max int   ", "LD1           ",
    "LD2           ", "intersp int.  ", "              ", "areal int.    ", "              ",
    "cell min      ", "cell max      ", "cell contr    ", "              ", "              ",
    "              ", "              ", "              ", "              ", "              ",
    "fit A1        ", "fit x1        ", "fit s1        ", "fit A2        ", "fit x2        ",
    "fit s2        "};

int cut(double v) { return static_cast<int>(v); }
}  // namespace

const char* maximas::param_name(int k) { return k >= 0 && k < param_count ? param_names[k] : ""; }


maximas& maximas::operator=(const maximas& other) {
  pos = other.pos;
  for (int k = 0; k < param_count; k++) params[k] = other.params[k];
  return *this;
}

void maximas::set(int row, int column, double value) {
  pos = vettore(row, column);
  params[0] = value;
}

void maximas::pixel(int& row, int& column) const {
  row = cut(pos.x);
  column = cut(pos.y);
}

void maximas::save_position() {
  params[1] = pos.x;
  params[2] = pos.y;
}

// ---------------------------------------------------------------- spot centroid

bool maximas::spot_centroid(const sampler& value, int row, int column, int n, double& out_row, double& out_column) {
  if (n < 0) return false;
  if (n > 2048) n = 2048;  // a window of 4097 squared samples at most
  // The brightest sample within +-n of the start (the start itself on ties).
  int pr = row, pc = column;
  double peak = value(row, column);
  for (int i = row - n; i <= row + n; i++)
    for (int j = column - n; j <= column + n; j++) {
      const double v = value(i, j);
      if (std::isfinite(v) && (!std::isfinite(peak) || v > peak)) {
        peak = v;
        pr = i;
        pc = j;
      }
    }
  if (!std::isfinite(peak)) return false;
  const int side = 2 * n + 1;
  std::vector<double> window(static_cast<size_t>(side) * static_cast<size_t>(side));
  std::vector<double> present;
  present.reserve(window.size());
  for (int a = 0; a < side; a++)
    for (int b = 0; b < side; b++) {
      const double v = value(pr - n + a, pc - n + b);
      window[static_cast<size_t>(a * side + b)] = v;
      if (std::isfinite(v) || v == -HUGE_VAL) present.push_back(v);
    }
  auto middle = present.begin() + static_cast<std::ptrdiff_t>(present.size() / 2);
  std::nth_element(present.begin(), middle, present.end());
  double background = *middle;
  if (background == -HUGE_VAL) {
    // Mostly empty (the logarithms of a masked transform): the background is the faintest sample
    // that has a value, and a lone value is a spot of one pixel.
    background = peak;
    for (const double v : present)
      if (std::isfinite(v)) background = std::min(background, v);
    if (!(peak > background)) {
      out_row = pr;
      out_column = pc;
      return true;
    }
  }
  if (!(peak > background)) return false;
  const double level = background + 0.25 * (peak - background);
  // The samples above the level joined to the peak, each weighing what it stands above the level.
  std::vector<char> seen(window.size(), 0);
  std::vector<int> stack{n * side + n};
  seen[static_cast<size_t>(n * side + n)] = 1;
  double s_row = 0, s_column = 0, total = 0;
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    const int a = k / side, b = k % side;
    const double w = window[static_cast<size_t>(k)] - level;
    s_row += w * (pr - n + a);
    s_column += w * (pc - n + b);
    total += w;
    for (int da = -1; da <= 1; da++)
      for (int db = -1; db <= 1; db++) {
        const int a2 = a + da, b2 = b + db;
        if (a2 < 0 || b2 < 0 || a2 >= side || b2 >= side) continue;
        const int k2 = a2 * side + b2;
        if (seen[static_cast<size_t>(k2)] || !(window[static_cast<size_t>(k2)] > level)) continue;
        seen[static_cast<size_t>(k2)] = 1;
        stack.push_back(k2);
      }
  }
  if (!(total > 0)) return false;
  out_row = s_row / total;
  out_column = s_column / total;
  return true;
}

maximas::sampler maximas::shown_values(const immagini& image) {
  return [&image](int row, int column) -> double {
    const int nx = image.nx, ny = image.ny;
    if (row < 0 || column < 0 || row >= nx || column >= ny) return std::nan("");
    if (image.get_centred() == 1) {
      // The view draws stored pixel k at (k + n/2) mod n: view pixel v shows (v - n/2) mod n,
      // which for an odd size is not (v + n/2) mod n.
      row = (row + nx - nx / 2) % nx;
      column = (column + ny - ny / 2) % ny;
    }
    const float v = image.value_at(row, column);
    return image.log_display == 1 ? log_shown(v) : v;
  };
}

maximas::sampler maximas::region_moduli(const immagini& image, int log_flag) {
  return [&image, log_flag](int row, int column) -> double {
    const image_rect& R = image.roi();
    const bool clip = R.right > R.left && R.bottom > R.top;
    if (row < 0 || column < 0 || row >= image.nx || column >= image.ny) return std::nan("");
    if (clip && (row < R.top || row >= R.bottom || column < R.left || column >= R.right)) return std::nan("");
    const double w = image.modulus_at(row, column);
    if (log_flag != 1) return w;
    return w > 0 ? std::log(w) : -HUGE_VAL;
  };
}

// ---------------------------------------------------------------- refinements

vettore maximas::to_brightest(immagini& image, const vettore& start) {
  const sampler shown = shown_values(image);
  vettore best = start;
  double v = shown(cut(start.x), cut(start.y));
  for (int dx = -5; dx <= 5; dx++)
    for (int dy = -5; dy <= 5; dy++) {
      const vettore q = start + vettore(dx, dy);
      const double w = shown(cut(q.x), cut(q.y));
      if (std::isfinite(w) && (!std::isfinite(v) || w > v)) {
        best = q;
        v = w;
      }
    }
  pos = best;
  return best;
}

vettore maximas::centroid(immagini& image, float n) {
  double row = 0, column = 0;
  const int half = std::isfinite(n) && n > 0 ? static_cast<int>(n) : 0;
  if (spot_centroid(shown_values(image), cut(pos.x), cut(pos.y), half, row, column)) pos = vettore(row, column);
  save_position();
  return pos;
}

vettore maximas::centroid5(immagini& image) { return centroid(image, 5.0f); }

vettore maximas::centroid_units(const immagini& image, float h, int log_flag, bool* found) {
  const double z = image.get_zoom() > 0 ? image.get_zoom() : 1.0;
  pos = pos / z;
  double row = 0, column = 0;
  const int half = std::isfinite(h) && h > 0 ? static_cast<int>(h) : 0;
  const bool ok = spot_centroid(region_moduli(image, log_flag), cut(pos.x), cut(pos.y), half, row, column);
  if (ok) pos = vettore(row, column);
  if (found) *found = ok;
  save_position();
  return pos;
}

vettore maximas::ring_brightest(const immagini& image, float r) const {
  const float pi_approx = std::numbers::pi_v<float>;
  const int whole = cut(r);
  // A radius below 1 has no step: one sample at angle 0.
  const float step = whole > 0 ? pi_approx / static_cast<float>(4 * whole) : 2 * pi_approx;
  vettore best = pos;
  float v = -1000.0f;
  for (float t = 0; t < 2 * pi_approx; t += step) {
    const float x = std::cos(t) * r + static_cast<float>(pos.x);
    const float y = std::sin(t) * r + static_cast<float>(pos.y);
    const float w = image.value_at(cut(x), cut(y));
    if (w > v) {
      v = w;
      best = vettore(static_cast<double>(x), static_cast<double>(y));
    }
  }
  return best;
}

profili maximas::cut_profile(const immagini& image, const vettore& a, const vettore& b) const {
  profili p;
  p.set_start_point(a.y, a.x);
  p.line_profile_sum(image, b.y, b.x, refine_window / 3 >= 4 ? 3 : 2);
  return p;
}

namespace {

// Least-squares quadric c0 + c1 x + c2 y + c3 x^2 + c4 y^2 + c5 x y of the 3 x 3 values L about
// the middle (x, y in {-1, 0, 1}, orthogonal sums); q = {c0, c1, c2, c3, c4, c5}.
void quadric_3x3(const double L[3][3], double q[6]) {
  double sx = 0, sy = 0, sxy = 0, mean = 0, qx = 0, qy = 0;
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      const int x = a - 1, y = b - 1;
      sx += x * L[a][b];
      sy += y * L[a][b];
      sxy += x * y * L[a][b];
      mean += L[a][b] / 9;
      qx += (x * x - 2.0 / 3) * L[a][b];
      qy += (y * y - 2.0 / 3) * L[a][b];
    }
  q[1] = sx / 6;
  q[2] = sy / 6;
  q[5] = sxy / 4;
  q[3] = qx / 2;
  q[4] = qy / 2;
  q[0] = mean - 2.0 / 3 * (q[3] + q[4]);
}

// The vertex (dx, dy) of a quadric and its value there; false when it is no maximum.
bool quadric_vertex(const double q[6], double& dx, double& dy, double& top) {
  const double det = 4 * q[3] * q[4] - q[5] * q[5];
  if (!(q[3] < 0 && q[4] < 0 && det > 0)) return false;
  dx = (-q[1] * 2 * q[4] + q[2] * q[5]) / det;
  dy = (-q[2] * 2 * q[3] + q[1] * q[5]) / det;
  top = q[0] + 0.5 * (q[1] * dx + q[2] * dy);
  return std::isfinite(dx) && std::isfinite(dy) && std::isfinite(top);
}

// Solves the n x n system A d = b (n <= 7) by elimination with partial pivoting.
bool solve_small(double A[7][7], double b[7], int n, double d[7]) {
  for (int c = 0; c < n; c++) {
    int pivot = c;
    for (int r = c + 1; r < n; r++)
      if (std::fabs(A[r][c]) > std::fabs(A[pivot][c])) pivot = r;
    if (!(std::fabs(A[pivot][c]) > 1e-300)) return false;
    if (pivot != c) {
      for (int k = 0; k < n; k++) std::swap(A[c][k], A[pivot][k]);
      std::swap(b[c], b[pivot]);
    }
    for (int r = c + 1; r < n; r++) {
      const double f = A[r][c] / A[c][c];
      for (int k = c; k < n; k++) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int r = n - 1; r >= 0; r--) {
    double t = b[r];
    for (int k = r + 1; k < n; k++) t -= A[r][k] * d[k];
    d[r] = t / A[r][r];
    if (!std::isfinite(d[r])) return false;
  }
  return true;
}

// Weighted least-squares quadric (as quadric_3x3) of the values L at the pixels in use of a 5 x 5
// window (x, y in -2..2), weights w; false when they do not fix one.
bool quadric_masked(const double L[5][5], const double w[5][5], const bool use[5][5], double q[6]) {
  double A[7][7] = {}, b[7] = {};
  for (int a = 0; a < 5; a++)
    for (int c = 0; c < 5; c++) {
      if (!use[a][c]) continue;
      const double x = a - 2, y = c - 2;
      const double f[6] = {1, x, y, x * x, y * y, x * y};
      for (int k = 0; k < 6; k++) {
        b[k] += w[a][c] * f[k] * L[a][c];
        for (int l = 0; l < 6; l++) A[k][l] += w[a][c] * f[k] * f[l];
      }
    }
  double d[7];
  if (!solve_small(A, b, 6, d)) return false;
  for (int k = 0; k < 6; k++) q[k] = d[k];
  return true;
}

// A Gaussian of any width, elongation and tilt on a flat background, B + exp(quadric), fitted to
// the 5 x 5 values v about the middle (x, y in -2..2) that are in use, by damped Gauss-Newton steps
// (Levenberg-Marquardt); p = {c0, c1, c2, c3, c4, c5, B} holds the start and the result.
bool fit_gaussian_on_background(const double v[5][5], const bool use[5][5], double p[7]) {
  auto sse_of = [&](const double* t) {
    double s = 0;
    for (int a = 0; a < 5; a++)
      for (int b = 0; b < 5; b++) {
        if (!use[a][b]) continue;
        const double x = a - 2, y = b - 2;
        const double m = t[6] + std::exp(t[0] + t[1] * x + t[2] * y + t[3] * x * x + t[4] * y * y + t[5] * x * y);
        s += (v[a][b] - m) * (v[a][b] - m);
      }
    return s;
  };
  double sse = sse_of(p), lambda = 1e-3;
  if (!std::isfinite(sse)) return false;
  for (int iteration = 0; iteration < 200 && sse > 0; iteration++) {
    double JJ[7][7] = {}, Jr[7] = {};
    for (int a = 0; a < 5; a++)
      for (int b = 0; b < 5; b++) {
        if (!use[a][b]) continue;
        const double x = a - 2, y = b - 2;
        const double e = std::exp(p[0] + p[1] * x + p[2] * y + p[3] * x * x + p[4] * y * y + p[5] * x * y);
        const double J[7] = {e, x * e, y * e, x * x * e, y * y * e, x * y * e, 1.0};
        const double r = v[a][b] - (p[6] + e);
        for (int k = 0; k < 7; k++) {
          Jr[k] += J[k] * r;
          for (int l = 0; l < 7; l++) JJ[k][l] += J[k] * J[l];
        }
      }
    bool improved = false;
    while (lambda < 1e12) {
      double A[7][7], rhs[7], d[7], trial[7];
      for (int k = 0; k < 7; k++) {
        for (int l = 0; l < 7; l++) A[k][l] = JJ[k][l];
        A[k][k] += lambda * (JJ[k][k] > 0 ? JJ[k][k] : 1.0);
        rhs[k] = Jr[k];
      }
      if (solve_small(A, rhs, 7, d)) {
        for (int k = 0; k < 7; k++) trial[k] = p[k] + d[k];
        const double s = sse_of(trial);
        if (std::isfinite(s) && s < sse) {
          const bool settled = sse - s <= 1e-14 * sse;
          for (int k = 0; k < 7; k++) p[k] = trial[k];
          sse = s;
          lambda = std::max(lambda / 3, 1e-12);
          improved = !settled;
          break;
        }
      }
      lambda *= 4;
    }
    if (!improved) break;
  }
  for (int k = 0; k < 7; k++)
    if (!std::isfinite(p[k])) return false;
  return true;
}

}  // namespace

int maximas::fit_position(const immagini& image, int weighting) {
  (void)weighting;
  // A Gaussian peak on a flat local background, B + exp(quadric), fitted by least squares to the
  // 5 x 5 pixels about the pixel nearest the position (those of them inside the image, near the
  // border): a sampled Gaussian of any width, elongation or tilt is such a surface exactly, so the
  // quadric's vertex is the peak's position and the model's value there, background plus exp of
  // the quadric's top, the peak's value (a height above a fitted background would not be one: the
  // background of a peak that is no Gaussian, a cosine or a Lorentzian, is fitted below the data).
  // The fit starts from the quadric of the logarithms of the middle pixels less the window's
  // lowest value. Where that fit fails, the quadric of the 3 x 3 logarithms alone (exact for a peak
  // without background) is taken; where a sample is not above 0 the parabola is fitted to the
  // values. A complex image is fitted on its modulus, the value its picture shows.
  double column = pos.y, row = pos.x, peak = 0;
  const int r0 = static_cast<int>(std::lround(pos.x)), c0 = static_cast<int>(std::lround(pos.y));
  bool fitted = false;
  const bool complex_image = image.type == 2 && image.im != nullptr;
  auto value = [&](int r, int c) -> double { return complex_image ? image.modulus_at(r, c) : image.re[r][c]; };
  auto finite_window = [&](int h) {
    if (image.re == nullptr || r0 < h || c0 < h || r0 + h >= image.nx || c0 + h >= image.ny) return false;
    for (int a = -h; a <= h; a++)
      for (int b = -h; b <= h; b++)
        if (!std::isfinite(value(r0 + a, c0 + b))) return false;
    return true;
  };
  double dx = 0, dy = 0, top = 0;
  if (image.re != nullptr && r0 >= 0 && c0 >= 0 && r0 < image.nx && c0 < image.ny) {
    double v[5][5] = {}, low = value(r0, c0), high = low;
    bool use[5][5] = {};
    int used = 0;
    bool row_used[5] = {}, column_used[5] = {};
    for (int a = 0; a < 5; a++)
      for (int b = 0; b < 5; b++) {
        const int r = r0 + a - 2, c = c0 + b - 2;
        if (r < 0 || c < 0 || r >= image.nx || c >= image.ny) continue;
        v[a][b] = value(r, c);
        if (!std::isfinite(v[a][b])) continue;
        use[a][b] = row_used[a] = column_used[b] = true;
        used++;
        low = std::min(low, v[a][b]);
        high = std::max(high, v[a][b]);
      }
    int rows_used = 0, columns_used = 0;
    for (int k = 0; k < 5; k++) rows_used += row_used[k], columns_used += column_used[k];
    // Seven parameters need more than seven pixels over three rows and three columns at least.
    if (used > 7 && rows_used >= 3 && columns_used >= 3 && high > low && std::isfinite(low)) {
      const double background = low - 1e-3 * (high - low);
      double L[5][5] = {}, p[7];
      for (int a = 0; a < 5; a++)
        for (int b = 0; b < 5; b++)
          if (use[a][b]) L[a][b] = std::log(v[a][b] - background);
      // The start: the quadric of the 3 x 3 middle logarithms, or of all those in use where the
      // middle reaches past the border.
      bool middle = true;
      for (int a = 1; a < 4; a++)
        for (int b = 1; b < 4; b++) middle = middle && use[a][b];
      bool started = middle;
      if (middle) {
        double M[3][3];
        for (int a = 0; a < 3; a++)
          for (int b = 0; b < 3; b++) M[a][b] = L[a + 1][b + 1];
        quadric_3x3(M, p);
      } else {
        // The logarithms weighed by the squared heights, so that the faint pixels, whose logarithms
        // the background's estimate sways most, count least.
        double w[5][5] = {};
        for (int a = 0; a < 5; a++)
          for (int b = 0; b < 5; b++)
            if (use[a][b]) w[a][b] = (v[a][b] - background) * (v[a][b] - background);
        started = quadric_masked(L, w, use, p);
      }
      if (started) {
        p[6] = background;
        if (quadric_vertex(p, dx, dy, top) && fit_gaussian_on_background(v, use, p) &&
            quadric_vertex(p, dx, dy, top)) {
          peak = p[6] + std::exp(top);
          fitted = std::isfinite(peak);
        }
      }
    }
  }
  if (!fitted && finite_window(1)) {
    double v[3][3];
    bool positive = true;
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
        v[a][b] = value(r0 + a - 1, c0 + b - 1);
        if (!(v[a][b] > 0)) positive = false;
      }
    double L[3][3], q[6];
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) L[a][b] = positive ? std::log(v[a][b]) : v[a][b];
    quadric_3x3(L, q);
    if (quadric_vertex(q, dx, dy, top)) {
      peak = positive ? std::exp(top) : top;
      fitted = true;
    }
  }
  if (fitted) {
    row = r0 + dx;
    column = c0 + dy;
    std::printf("correction dx=%f\n", column - pos.y);
    std::printf("correction dy=%f\n", row - pos.x);
  }
  // A vertex more than a pixel beyond the middle pixel is not trusted: that coordinate stays.
  params[1] = fitted && std::fabs(row - r0) <= 1.0 ? row : pos.x;
  params[2] = fitted && std::fabs(column - c0) <= 1.0 ? column : pos.y;
  params[3] = peak;
  pos = vettore(params[1], params[2]);
  return 1;
}
