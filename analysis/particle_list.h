// SPDX-License-Identifier: GPL-3.0-or-later
// Particles of a binary mask: the 4-connected groups of non-zero pixels, each measured by its
// area (in pixels and in the physical units of an intensity image) and by the sum of that image
// under it. The particles go to "stat.dat" and the console; histograms of the three measures
// become profiles.
#pragma once

#include <cstddef>
#include <vector>

class immagini;
class profili;

struct particle {
  float number = 0;       // 1 for the first particle found, then 2, 3, ...
  float area = 0;         // pixels
  float scaled_area = 0;  // area in the intensity image's physical units
  float volume = 0;       // sum of the intensity image's real values over the particle
  int seed_row = 0, seed_column = 0;
};

class particle_list {
 public:
  // Finds and measures every particle of mask M (its real plane; M is left as it is) over intensity image I,
  // writing one line per particle to "stat.dat" in the current folder and to the console. Returns
  // the number of particles; a "stat.dat" that cannot be written is reported and the particles are
  // still counted.
  int find(const immagini& M, const immagini& I);
  // 50-point histogram of measure k (1 area, 2 scaled area, 3 volume) appended to the profile.
  void histogram(int k, profili& profile) const;
  void append(int row, int column);
  void clear();
  int get_count() const { return static_cast<int>(particles.size()); }
  const particle& at(int i) const { return particles[static_cast<std::size_t>(i)]; }

 private:
  // Fills the particle through (row, column) of the row-major work mask w (nx rows, ny columns),
  // clearing it there, adding to the running area and volume and finding its seed.
  void flood(unsigned char* w, int nx, int ny, const immagini& I, int row, int column);

  std::vector<particle> particles;
  int fill_area = 0;
  double fill_volume = 0;
  int seed_row = 0, seed_column = 0;
  struct pixel {
    int row, column;
  };
  std::vector<pixel> stack;
};
