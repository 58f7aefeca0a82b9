// SPDX-License-Identifier: GPL-3.0-or-later
// The projected potential: construction, reading the crystal-data file and the reciprocal-space builder.
#include "simulation/potenziale.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "foundation/alloc2d.h"
#include "foundation/fft_radix2.h"
#include "foundation/large_pages.h"
#include "foundation/random.h"
#include "foundation/scattering.h"
#include "foundation/slice_numerics.h"
#include "foundation/text_lines.h"
#include "foundation/text_utils.h"
#include "simulation/param_cl.h"

unsigned potenziale::fresh_thermal_seed() {
  // The count spaced by the golden ratio and mixed (a 32-bit finaliser), so that the seeds of two
  // potentials are far apart and a build's advance by one never reaches another's seed.
  static std::atomic<unsigned> count{20261214u};
  unsigned z = count.fetch_add(0x9E3779B9u);
  z = (z ^ (z >> 16)) * 0x7FEB352Du;
  z = (z ^ (z >> 15)) * 0x846CA68Bu;
  return z ^ (z >> 16);
}

namespace {
constexpr int kLine = 256;
constexpr int kMaxGrid = 16384;

// Grid count from slot 56: a whole count of 2 .. 16384. Another value (0, 1e9, 100.7) allocates
// the smallest grid and marks it refused, so that the build fails (as atompot refuses it) instead
// of running on a grid the slot does not give.
int grid_count(const Param_cl& table, bool* refused = nullptr) {
  const float v = table.get(56);
  const bool bad = !(v >= 2.f) || v > kMaxGrid || v != std::floor(v);
  if (refused != nullptr) *refused = bad;
  return bad ? 2 : static_cast<int>(v);
}

bool power_of_two(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// The next line of a crystal-data file into line; false at the end of the file or for a line
// longer than the format's 255 characters, after a console line.
bool next_content(potenziale::cell_lines& in, std::string& line, const char* path) {
  if (in.next >= in.lines.size()) {
    std::printf("error reading input file: %s ends after line %d\n", path, static_cast<int>(in.next));
    return false;
  }
  line = in.lines[in.next++];
  if (line.size() > kLine - 1) {
    std::printf("line longer than %d characters in input file: %s (line %d)\n", kLine - 1, path,
                static_cast<int>(in.next));
    return false;
  }
  return true;
}
}  // namespace

potenziale::potenziale() : immagini() {}

potenziale::potenziale(const Param_cl& table) : immagini(grid_count(table), grid_count(table), 2) {
  fields_from(table);
  set_name("pot");
}

potenziale::~potenziale() = default;

void potenziale::fields_from(const Param_cl& table) {
  T = table.get(0);
  thermal = table.get(132);
  nrep_x = std::max(1, static_cast<int>(table.get(50)));
  nrep_y = std::max(1, static_cast<int>(table.get(51)));
  nrep_z = 1;
  grid_nx = grid_ny = grid_count(table, &grid_refused_);
  slot56_ = table.get(56);
}

void potenziale::setup(const Param_cl& table) {
  fields_from(table);
  fresh_planes(grid_nx);
  set_name("pot");
}

void potenziale::fresh_planes(int n) {
  // The old planes go first and the map is empty until both new ones are had: an allocation that
  // is refused leaves no plane freed twice.
  if (re != nullptr) free2D<float>(nx, re);
  if (im != nullptr) free2D<float>(nx, im);
  re = im = nullptr;
  nx = ny = grid_nx = grid_ny = 0;
  rows_stored = 0;
  re = float2D<float>(n, n, "potenziale re");
  try {
    im = float2D<float>(n, n, "potenziale im");
  } catch (...) {
    free2D<float>(n, re);
    re = nullptr;
    throw;
  }
  for (int i = 0; i < n; i++) {
    std::fill(re[i], re[i] + n, 0.f);
    std::fill(im[i], im[i] + n, 0.f);
  }
  nx = ny = grid_nx = grid_ny = n;
  type = 2;
  rows_stored = 2 * n;
}

void potenziale::make_real() {
  if (im != nullptr) free2D<float>(nx, im);
  im = nullptr;
  type = 1;
  rows_stored = nx;
}

void potenziale::make_complex() {
  if (im == nullptr) {
    im = float2D<float>(nx, ny, "potenziale im");
    for (int i = 0; i < nx; i++) std::fill(im[i], im[i] + ny, 0.f);
  }
  type = 2;
  rows_stored = 2 * nx;
}


int potenziale::check_grid() const {
  if (grid_refused_) {
    std::printf("potential grid in slot 56 is %g: give a power of two from 2 to %d\n", slot56_, kMaxGrid);
    return -6;
  }
  if (power_of_two(nx) && power_of_two(ny)) return 0;
  std::printf("potential grid of %d x %d samples is not a power of two\n", nx, ny);
  return -6;
}

bool potenziale::open_cell(const char* path, cell_lines& in) {
  in.next = 0;
  return read_text_lines(path, in.lines);
}

int potenziale::read_head(cell_lines& f, const char* path, bool repeat, cell_head& head) {
  std::string line;
  if (!next_content(f, line, path)) return -7;
  double cell[3] = {0, 0, 0};
  if (read_number_tokens(line.c_str(), cell, 3) == 3) {
    head.width_x = cell[0];
    head.width_y = cell[1];
    c = cell[2];
  }
  if (read_number_tokens(line.c_str(), cell, 3) != 3 || !(head.width_x > 0) || !(head.width_y > 0)) {
    std::printf("bad cell line %d in %s: %s\n", static_cast<int>(f.next), path, line.c_str());
    return -7;
  }
  if (repeat && (nrep_x > 1 || nrep_y > 1)) {
    head.width_x *= nrep_x;
    head.width_y *= nrep_y;
  }
  if (!next_content(f, line, path)) return -7;
  int nsym = 0;
  double count = -1;
  if (read_number_tokens(line.c_str(), &count, 1) == 1 && count == std::floor(count) && count >= 0 && count <= max_atoms)
    nsym = static_cast<int>(count);
  else {
    std::printf("bad symmetry count in line %d of %s: %s\n", static_cast<int>(f.next), path, line.c_str());
    return -7;
  }
  head.sym.assign(4 * static_cast<size_t>(nsym), 0.f);
  for (int s = 0; s < nsym; s++) {
    if (!next_content(f, line, path)) return -7;
    float* r = &head.sym[4 * static_cast<size_t>(s)];
    double d[4] = {0, 0, 0, 0};
    const bool read = read_number_tokens(line.c_str(), d, 4) == 4 && std::fabs(d[0]) <= FLT_MAX && std::fabs(d[1]) <= FLT_MAX &&
                      std::fabs(d[2]) <= FLT_MAX && std::fabs(d[3]) <= FLT_MAX;
    for (int k = 0; k < 4; k++) r[k] = static_cast<float>(d[k]);
    if (!read) {
      std::printf("bad symmetry line %d in %s: %s\n", static_cast<int>(f.next), path, line.c_str());
      return -7;
    }
  }
  head.dmax = std::max(2 * head.width_x / nx, 2 * head.width_y / ny);
  std::printf("Maximum symmetrical resolution set to %g Angstroms\n", head.dmax);
  head.kmax2 = 1.0 / (head.dmax * head.dmax);
  return 0;
}

namespace {
void too_many_atoms(const char* maximum_format) {
  std::printf("Too many atoms\n");
  std::printf(maximum_format, potenziale::max_atoms);
}
}  // namespace

int potenziale::read_block(cell_lines& f, const char* path, const cell_head& head, int& Z, double& weighted,
                           int code_images, int code_after) {
  std::string line;
  // An empty line where an element header is expected ends the list; so does the end of the file
  // (a last empty line without its line end is no line).
  if (f.next >= f.lines.size()) return 0;
  if (!next_content(f, line, path)) return -7;
  if (line.empty()) return 0;
  const int header_line = static_cast<int>(f.next);
  double z = 0;
  if (read_number_tokens(line.c_str(), &z, 1) != 1 || z != std::floor(z) || std::fabs(z) > 1e6) {
    std::printf("bad element header in line %d of %s: %s\n", header_line, path, line.c_str());
    return -7;
  }
  Z = static_cast<int>(z);
  // Only an empty line closes the list: a number outside the table (0 included, what an unknown
  // symbol becomes) is an error, so that the later elements of the cell are never dropped.
  if (Z < 1 || Z > 103) {
    std::printf("unknown atomic number %d in line %d of %s\n", Z, header_line, path);
    return -7;
  }
  const int nsym = static_cast<int>(head.sym.size() / 4);
  n_atoms = 0;
  weighted = 0;
  atom_x.resize(max_atoms);
  atom_y.resize(max_atoms);
  atom_occ.resize(max_atoms);
  for (;;) {
    if (!next_content(f, line, path)) return -7;
    // A blank line closes the block; a short line that holds a character is a cut atom line.
    if (line.find_first_not_of(" \t") == std::string::npos) break;
    double a[4] = {0, 0, 0, 0};
    const bool read = read_number_tokens(line.c_str(), a, 4) == 4;
    const float occ = static_cast<float>(a[0]), x = static_cast<float>(a[1]), y = static_cast<float>(a[2]),
                rms = static_cast<float>(a[3]);
    if (!read || !std::isfinite(occ) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(rms)) {
      std::printf("bad atom line %d in %s: %s\n", static_cast<int>(f.next), path, line.c_str());
      return -7;
    }
    // An occupancy is a share of the site: a negative one made a negative atom.
    if (!(occ >= 0 && occ <= 1)) {
      std::printf("occupancy %g in line %d of %s is not from 0 to 1: %s\n", occ, static_cast<int>(f.next), path,
                  line.c_str());
      return -7;
    }
    if (n_atoms + 1 > max_atoms) {
      too_many_atoms("  Maximum allowed = %d\n");
      return code_after;
    }
    const int first = n_atoms;
    atom_x[n_atoms] = x;
    atom_y[n_atoms] = y;
    atom_occ[n_atoms++] = occ;
    for (int s = 0; s < nsym; s++) {
      if (n_atoms + 1 > max_atoms) {
        too_many_atoms("  Maximum allowed = %d\n");
        return code_images;
      }
      const float* r = &head.sym[4 * static_cast<size_t>(s)];
      atom_x[n_atoms] = r[0] * x + r[1];
      atom_y[n_atoms] = r[2] * y + r[3];
      if (!std::isfinite(atom_x[n_atoms]) || !std::isfinite(atom_y[n_atoms])) {
        std::printf("symmetry record %d takes the atom of line %d of %s beyond any position: %s\n", s + 1,
                    static_cast<int>(f.next), path, line.c_str());
        return -7;
      }
      atom_occ[n_atoms++] = occ;
    }
    for (int a = first; a < n_atoms; a++) {
      atom_x[a] /= static_cast<float>(nrep_x);
      atom_y[a] /= static_cast<float>(nrep_y);
    }
    weighted += (nsym + 1) * static_cast<double>(occ) * nrep_x * nrep_y;
    // The rms displacement is kept per atom through its images: store it in a parallel list.
    rms_of_.resize(static_cast<size_t>(n_atoms));
    for (int a = first; a < n_atoms; a++) rms_of_[static_cast<size_t>(a)] = rms;
  }
  return 1;
}

int potenziale::replicate(int code) {
  if (static_cast<long long>(n_atoms) * nrep_x * nrep_y > max_atoms) {
    too_many_atoms("  maximum allowed = %d\n");
    return code;
  }
  rms_of_.resize(static_cast<size_t>(n_atoms) * nrep_x * nrep_y);
  const int base = n_atoms;
  for (int i = 1; i < nrep_x; i++)
    for (int a = 0; a < base; a++) {
      atom_x[n_atoms] = atom_x[a] + static_cast<float>(i) / nrep_x;
      atom_y[n_atoms] = atom_y[a];
      atom_occ[n_atoms] = atom_occ[a];
      rms_of_[static_cast<size_t>(n_atoms++)] = rms_of_[static_cast<size_t>(a)];
    }
  const int row = n_atoms;
  for (int j = 1; j < nrep_y; j++)
    for (int a = 0; a < row; a++) {
      atom_x[n_atoms] = atom_x[a];
      atom_y[n_atoms] = atom_y[a] + static_cast<float>(j) / nrep_y;
      atom_occ[n_atoms] = atom_occ[a];
      rms_of_[static_cast<size_t>(n_atoms++)] = rms_of_[static_cast<size_t>(a)];
    }
  nrx = nry = 1;
  return 0;
}

void potenziale::displace(const cell_head& head, unsigned& state) {
  const double scale = std::sqrt(T / 300.0);
  // The displaced fractional coordinates are wrapped into the cell in double precision: the
  // structure factor is periodic, and a displacement of many cells (an rms of 1e9 A) would
  // otherwise leave a float with no fraction at all and every phase meaningless.
  auto wrapped = [](double u) {
    const double f = u - std::floor(u);
    return static_cast<float>(std::isfinite(f) && f < 1 ? f : 0.0);
  };
  for (int a = 0; a < n_atoms; a++) {
    const double rms = rms_of_[static_cast<size_t>(a)];
    atom_x[a] = wrapped(atom_x[a] + rand_gauss(&state) * rms * scale / head.width_x);
    atom_y[a] = wrapped(atom_y[a] + rand_gauss(&state) * rms * scale / head.width_y);
  }
}

void potenziale::release_atoms() {
  std::vector<float>().swap(atom_x);
  std::vector<float>().swap(atom_y);
  std::vector<float>().swap(atom_occ);
  std::vector<float>().swap(rms_of_);
}

namespace {

// sum_j exp(2 pi i (j / n) k) over the n replicas along one axis.
void replica_sum(int n, float k, double& r, double& i) {
  const double two_pi = 8.0 * std::atan(1.0);
  r = i = 0;
  for (int j = 0; j < n; j++) {
    r += std::cos(two_pi * j / n * k);
    i += std::sin(two_pi * j / n * k);
  }
}

// sr/si[j * half + k] += sum_a (wr_a,j + i wi_a,j)(er_a,k + i ei_a,k) over the na atoms of the
// tables, for k below count[j]: one complex multiply-add per atom and frequency.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void multiply_add_tables(
    int na, int half, int cols, const int* count, const double* xr, const double* xi, const double* yr,
    const double* yi, double* sre, double* sim) {
  for (int j = 0; j < cols; j++) {
    const int n = count[j];
    if (n <= 0) continue;
    double* __restrict sr = sre + static_cast<size_t>(j) * half;
    double* __restrict si = sim + static_cast<size_t>(j) * half;
    for (int a = 0; a < na; a++) {
      const double wr = yr[static_cast<size_t>(a) * cols + j], wi = yi[static_cast<size_t>(a) * cols + j];
      const double* __restrict er = xr + static_cast<size_t>(a) * half;
      const double* __restrict ei = xi + static_cast<size_t>(a) * half;
      for (int k = 0; k < n; k++) {
        sr[k] += wr * er[k] - wi * ei[k];
        si[k] += wr * ei[k] + wi * er[k];
      }
    }
  }
}

// The sums of a build, kept by the thread for its next one while they are not too large: a stack
// of slices builds potential after potential of one size, and reusing memory costs far less than
// having fresh memory faulted in.
struct build_workspace {
  large_vector<double> sums;  // real parts, then imaginary parts (one block: fewer 2 MiB pages)
  std::vector<double> fe_table;
  void release_if_large() {
    constexpr size_t kept_bytes = size_t{64} << 20;
    if ((sums.capacity() + fe_table.capacity()) * sizeof(double) <= kept_bytes) return;
    large_vector<double>().swap(sums);
    std::vector<double>().swap(fe_table);
  }
};

build_workspace& workspace() {
  thread_local build_workspace w;
  return w;
}

}  // namespace

void potenziale::replica_factors(int count_x, int count_y, std::vector<double>& fx, std::vector<double>& fy) const {
  fx.resize(2 * static_cast<size_t>(count_x));
  fy.resize(2 * static_cast<size_t>(count_y));
  for (int k = 0; k < count_x; k++) replica_sum(nrx, static_cast<float>(k), fx[2 * k], fx[2 * k + 1]);
  for (int j = 0; j < count_y; j++) {
    const int k = j < count_y / 2 ? j : j - count_y;
    replica_sum(nry, static_cast<float>(k), fy[2 * j], fy[2 * j + 1]);
  }
}

void potenziale::accumulate_structure_factors(int half, int cols, const int* count, double* sre, double* sim) const {
  const double two_pi = 8.0 * std::atan(1.0);
  constexpr int chunk = 64;  // atoms whose tables are held at once
  int width = 0;             // the frequencies along x that any column needs
  for (int j = 0; j < cols; j++) width = std::max(width, std::min(count[j], half));
  std::vector<double> xr(static_cast<size_t>(chunk) * half), xi(xr.size());
  std::vector<double> yr(static_cast<size_t>(chunk) * cols), yi(yr.size());
  for (int a0 = 0; a0 < n_atoms; a0 += chunk) {
    const int na = std::min(chunk, n_atoms - a0);
    for (int a = 0; a < na; a++) {
      const double x = atom_x[a0 + a], y = atom_y[a0 + a], occ = atom_occ[a0 + a];
      for (int k = 0; k < width; k++) {
        const double p = two_pi * x * k;
        xr[static_cast<size_t>(a) * half + k] = std::cos(p);
        xi[static_cast<size_t>(a) * half + k] = std::sin(p);
      }
      for (int j = 0; j < cols; j++) {
        const double p = two_pi * y * (j < cols / 2 ? j : j - cols);
        yr[static_cast<size_t>(a) * cols + j] = occ * std::cos(p);
        yi[static_cast<size_t>(a) * cols + j] = occ * std::sin(p);
      }
    }
    multiply_add_tables(na, half, cols, count, xr.data(), xi.data(), yr.data(), yi.data(), sre, sim);
  }
}

void potenziale::structure_factor(float kx, float ky, double* sre, double* sim) const {
  const double two_pi = 8.0 * std::atan(1.0);
  // The replica sums do not depend on the atom: sum_j exp(i 2 pi (j / n) k).
  double rx = 0, ix = 0, ry = 0, iy = 0;
  for (int j = 0; j < nrx; j++) {
    rx += std::cos(two_pi * j / nrx * kx);
    ix += std::sin(two_pi * j / nrx * kx);
  }
  for (int j = 0; j < nry; j++) {
    ry += std::cos(two_pi * j / nry * ky);
    iy += std::sin(two_pi * j / nry * ky);
  }
  double ar = 0, ai = 0;
  for (int a = 0; a < n_atoms; a++) {
    const double p = two_pi * (atom_x[a] * static_cast<double>(kx) + atom_y[a] * static_cast<double>(ky));
    ar += atom_occ[a] * std::cos(p);
    ai += atom_occ[a] * std::sin(p);
  }
  // (rx + i ix)(ry + i iy)(ar + i ai)
  const double pr = rx * ry - ix * iy, pi = rx * iy + ix * ry;
  *sre = pr * ar - pi * ai;
  *sim = pr * ai + pi * ar;
}

int potenziale::build_reciprocal(const char* path, int /*kind*/) {
  if (const int g = check_grid(); g != 0) return g;
  cell_lines f;
  if (!open_cell(path, f)) {
    std::printf(" can't open crystal data input file: %s\n", std::strerror(errno));
    return -5;
  }
  cell_head head;
  int status = read_head(f, path, true, head);
  const int rows = nx, cols = ny;
  // The half spectrum, two rows per frequency along x (rows + 2), then the potential, on the rows
  // of the object's own planes (the real plane's, then two of the imaginary plane's): the
  // transform leaves the potential in place.
  std::vector<float*> pix_rows;
  float** pix = nullptr;
  unsigned state = thermal_seed++;
  build_workspace& work = workspace();
  std::vector<double>& fe_table = work.fe_table;
  if (status == 0) {
    make_complex();
    for (int i = 0; i < rows; i++) pix_rows.push_back(re[i]);
    pix_rows.push_back(im[0]);
    pix_rows.push_back(im[1]);
    for (float* row : pix_rows) std::fill(row, row + cols, 0.f);
    pix = pix_rows.data();
    set_size(head.width_x, head.width_y);
    std::printf("\n");
  }
  const double A = static_cast<double>(rows) * cols / (head.width_x * head.width_y);
  while (status == 0) {
    int Z = 0;
    double weighted = 0;
    const int got = read_block(f, path, head, Z, weighted, -1, -2);
    if (got <= 0) {
      status = got;
      break;
    }
    if (thermal != 1.f) {
      nrx = nrep_x;
      nry = nrep_y;
    } else {
      if ((status = replicate(-3)) != 0) break;
      displace(head, state);
    }
    // Structure factors of the block on the half spectrum, from separable per-atom exponential
    // tables: one complex multiply-add per atom and frequency. Only the frequencies inside the
    // band are summed: for column j those with ix below count[j].
    // The Nyquist lines (ix = rows / 2, iy = -cols / 2) are left empty: a real image cannot hold
    // their complex values, and a half-filled line would change the image's integral.
    const int half = rows / 2 + 1;
    std::vector<int> count(static_cast<size_t>(cols), 0);
    for (int j = 0; j < cols; j++) {
      const int iy = j < cols / 2 ? j : j - cols;
      if (cols > 1 && j == cols / 2) continue;
      int n = 0;
      while (n < rows / 2 &&
             n * n / (head.width_x * head.width_x) + iy * iy / (head.width_y * head.width_y) <= head.kmax2)
        n++;
      count[static_cast<size_t>(j)] = n;
    }
    const size_t spectrum = static_cast<size_t>(half) * cols;
    work.sums.assign(2 * spectrum, 0.0);
    const double* sum_re = work.sums.data();
    const double* sum_im = work.sums.data() + spectrum;
    accumulate_structure_factors(half, cols, count.data(), work.sums.data(), work.sums.data() + spectrum);
    // The replica sums factor into one table per axis.
    std::vector<double> fx, fy;
    replica_factors(rows / 2, cols, fx, fy);
    // f_e depends on iy through iy^2 only: one table over ix and |iy| serves both signs.
    const int half_y = cols / 2 + 1;
    fe_table.assign(static_cast<size_t>(half_y) * half, 0.0);
    for (int a = 0; a < half_y && status == 0; a++)
      for (int ix = 0; ix < count[static_cast<size_t>(a)]; ix++) {
        const double q2 = ix * ix / (head.width_x * head.width_x) + a * a / (head.width_y * head.width_y);
        double fe = fe_of_q2(Z, q2);
        if (fe == -1) {
          std::printf("eroore \1n");
          fe = fe_of_q2(Z, q2);
          if (fe == -1) {
            status = -1;
            break;
          }
        }
        fe_table[static_cast<size_t>(a) * half + ix] = fe;
      }
    for (int j = 0; j < cols && status == 0; j++) {
      const int iy = j < cols / 2 ? j : j - cols;
      const double* fe_row = fe_table.data() + static_cast<size_t>(iy < 0 ? -iy : iy) * half;
      const double ry = fy[2 * static_cast<size_t>(j)], iyr = fy[2 * static_cast<size_t>(j) + 1];
      for (int ix = 0; ix < count[static_cast<size_t>(j)]; ix++) {
        const double fe = fe_row[ix];
        // (rx + i ix)(ry + i iy), the replica factor of (ix, iy)
        const double rx = fx[2 * static_cast<size_t>(ix)], ixr = fx[2 * static_cast<size_t>(ix) + 1];
        const double pr = rx * ry - ixr * iyr, pi = rx * iyr + ixr * ry;
        const double ar = sum_re[static_cast<size_t>(j) * half + ix], ai = sum_im[static_cast<size_t>(j) * half + ix];
        pix[2 * ix][j] += static_cast<float>((pr * ar - pi * ai) * A * fe);
        pix[2 * ix + 1][j] += static_cast<float>((pr * ai + pi * ar) * A * fe);
      }
    }
  }
  release_atoms();
  work.release_if_large();
  if (status == 0 && fft2D_real(pix, rows, cols, -1) != 0) status = -6;
  if (status == 0) {
    float hi = re[0][0], lo = re[0][0];
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) hi = std::max(hi, re[i][j]), lo = std::min(lo, re[i][j]);
    make_real();
    std::fill(params, params + 64, 0.f);
    params[1] = hi;
    params[3] = lo;
    params[7] = static_cast<float>(c);
    params[8] = static_cast<float>(head.dmax);
    params[14] = static_cast<float>(head.width_x / rows);
    params[15] = static_cast<float>(head.width_y / cols);
  }
  return status;
}
