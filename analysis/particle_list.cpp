// SPDX-License-Identifier: GPL-3.0-or-later
// Particle search by flood fill with an explicit stack, so that a particle may cover the whole image.
#include "analysis/particle_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/immagini.h"
#include "platform/ui/application.h"
#include "profile/profili.h"

void particle_list::clear() {
  particles.clear();
  fill_area = 0;
  fill_volume = 0;
}

void particle_list::append(int row, int column) {
  particle p;
  p.number = static_cast<float>(particles.size() + 1);
  p.seed_row = row;
  p.seed_column = column;
  particles.push_back(p);
}

void particle_list::flood(unsigned char* w, int nx, int ny, const immagini& I, int row, int column) {
  // Scan-line fill of the 4-connected particle through (row, column) of the row-major work mask
  // (ny columns): each run of set pixels along a row is cleared and summed at once, and seeds for
  // the runs that touch it in the rows above and below go onto an explicit stack, so that a
  // particle may cover the whole image. Pixels outside the intensity image are never taken. The
  // particle's first pixel in column order (row index fastest) is kept as its seed.
  const int rows = std::min(nx, I.nx), columns = std::min(ny, I.ny);
  if (row < 0 || column < 0 || row >= rows || column >= columns) return;
  const size_t width = static_cast<size_t>(ny);
  auto line = [w, width](int r) { return w + static_cast<size_t>(r) * width; };
  if (line(row)[column] == 0) return;
  stack.clear();
  stack.push_back({row, column});
  seed_row = row;
  seed_column = column;
  double volume = 0;
  long area = 0;
  while (!stack.empty()) {
    const pixel q = stack.back();
    stack.pop_back();
    const int r = q.row;
    unsigned char* cells = line(r);
    if (cells[q.column] == 0) continue;
    int left = q.column, right = q.column;
    while (left > 0 && cells[left - 1] != 0) left--;
    while (right + 1 < columns && cells[right + 1] != 0) right++;
    const float* values = I.re[r];
    double run = 0;
    for (int c = left; c <= right; c++) {
      cells[c] = 0;
      run += values[c];
    }
    volume += run;
    area += right - left + 1;
    if (left < seed_column || (left == seed_column && r < seed_row)) {
      seed_row = r;
      seed_column = left;
    }
    for (const int next : {r + 1, r - 1}) {
      if (next < 0 || next >= rows) continue;
      const unsigned char* other = line(next);
      for (int c = left; c <= right; c++)
        if (other[c] != 0 && (c == left || other[c - 1] == 0)) stack.push_back({next, c});
    }
  }
  fill_area += static_cast<int>(area);
  fill_volume += volume;
}

// The mask is read from its real plane; a complex mask keeps its imaginary plane.
int particle_list::find(const immagini& M, const immagini& I) {
  const int nx = M.nx, ny = M.ny;
  const int rows = std::min(nx, I.nx), columns = std::min(ny, I.ny);
  // Work copy of the mask, row-major; pixels beyond the intensity image belong to no particle.
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  std::unique_ptr<unsigned char[]> work(new unsigned char[total + 8]);
  unsigned char* w = work.get();
  for (int i = 0; i < nx; i++) {
    const float* line = M.re[i];
    unsigned char* out = w + static_cast<size_t>(i) * static_cast<size_t>(ny);
    const int inside = i < rows ? columns : 0;
    // A float is zero when its bits other than the sign are; this form vectorises.
    for (int j = 0; j < inside; j++) {
      std::uint32_t bits;
      std::memcpy(&bits, line + j, sizeof bits);
      out[j] = static_cast<unsigned char>((bits & 0x7fffffffu) != 0);
    }
    for (int j = inside; j < ny; j++) out[j] = 0;
  }
  std::memset(w + total, 0, 8);
  clear();
  // Particles are filled in row order and then numbered in the order a scan by columns (row index
  // fastest) meets them, that is by their seeds.
  struct found_particle {
    int seed_row, seed_column, area;
    double volume;
  };
  std::vector<found_particle> found;
  for (size_t p = 0; p < total;) {
    // Eight empty pixels at a time.
    std::uint64_t eight;
    std::memcpy(&eight, w + p, sizeof eight);
    if (eight == 0) {
      p += 8;
      continue;
    }
    if (w[p] == 0) {
      p++;
      continue;
    }
    fill_area = 0;
    fill_volume = 0;
    flood(w, nx, ny, I, static_cast<int>(p / static_cast<size_t>(ny)), static_cast<int>(p % static_cast<size_t>(ny)));
    found.push_back({seed_row, seed_column, fill_area, fill_volume});
    p++;
  }
  std::sort(found.begin(), found.end(), [](const found_particle& a, const found_particle& b) {
    return a.seed_column != b.seed_column ? a.seed_column < b.seed_column : a.seed_row < b.seed_row;
  });
  FILE* out = std::fopen("stat.dat", "w");
  if (out == nullptr)
    ::Application.message_box("cannot write \"stat.dat\" in the current folder: the particles are only printed",
                              "guarda");
  const double unit = (I.nx > 0 ? I.size_x / I.nx : 0.0) * (I.ny > 0 ? I.size_y / I.ny : 0.0);
  particles.reserve(found.size());
  for (const found_particle& f : found) {
    const int number = static_cast<int>(particles.size());
    const float scaled = static_cast<float>(f.area * unit);
    const float volume = static_cast<float>(f.volume);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%d %d %f %f\n", number, f.area, scaled, volume);
    const size_t n = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof line - 1);
    if (out != nullptr) std::fwrite(line, 1, n, out);
    std::fwrite(line, 1, n, stdout);
    append(f.seed_row, f.seed_column);
    particle& q = particles.back();
    q.area = static_cast<float>(f.area);
    q.scaled_area = scaled;
    q.volume = volume;
  }
  if (out != nullptr && std::fclose(out) != 0)
    ::Application.message_box("\"stat.dat\" could not be written completely", "guarda");
  return get_count();
}

void particle_list::histogram(int k, profili& profile) const {
  const int n = get_count();
  auto measure = [k](const particle& p) {
    return k == 1 ? p.area : k == 2 ? p.scaled_area : p.volume;
  };
  if (n == 0) {
    // No particles: an empty histogram.
    std::printf("[%d] <q>=%f s=%f \n", k, 0.0, 0.0);
    return;
  }
  double sum = 0, largest = measure(particles.front()), smallest = largest;
  for (const particle& p : particles) {
    sum += measure(p);
    largest = std::max(largest, static_cast<double>(measure(p)));
    smallest = std::min(smallest, static_cast<double>(measure(p)));
  }
  const double q = sum / n;
  double var = 0;
  for (const particle& p : particles) var += (measure(p) - q) * (measure(p) - q);
  const double s = std::sqrt(var / n);
  std::printf("[%d] <q>=%f s=%f \n", k, q, s);
  // The bins span every particle, from the smallest measure to the largest: a window of two
  // deviations about the mean leaves out the largest particles of a skewed population.
  double low = smallest, high = largest;
  // Equal measures (s = 0) get a window of one unit around them.
  if (!(high > low)) {
    low = q - 0.5;
    high = q + 0.5;
  }
  const double w = (high - low) / 50;
  std::vector<int> counts(50, 0);
  for (const particle& p : particles) {
    const double v = measure(p);
    if (!(v >= low && v <= high)) continue;
    const int b = std::min(49, static_cast<int>((v - low) / w));
    counts[static_cast<size_t>(b)]++;
  }
  for (int b = 0; b < 50; b++) {
    const double x = low + (b + 0.5) * w;
    std::printf("N[%d] q=%d add %f %f \n", b, k, x, static_cast<double>(counts[static_cast<size_t>(b)]));
    profile.add_point(x, counts[static_cast<size_t>(b)]);
  }
}
