// SPDX-License-Identifier: GPL-3.0-or-later
// Bloch-wave runs through the sibling tools, the STEM set of runs, its spectrum and its files.
#include "strain/bloch_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/data_files.h"
#include "foundation/text_utils.h"
#include "platform/os/process.h"
#include "platform/ui/application.h"
#include "profile/profili.h"
#include "sample/unitcell_cl.h"
#include "simulation/param_cl.h"

namespace {

void say(const std::string& text) { Application.message_box(text, "guarda", ui::mbOk); }

// Writes text as a file of the current folder; false when it cannot be written whole.
bool write_text(const char* name, const std::string& text) {
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) return false;
  bool good = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  good = std::fclose(f) == 0 && good;
  return good;
}

std::string fmt(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

std::string read_whole(const char* path, bool& ok) {
  std::ifstream f(path, std::ios::binary);
  ok = static_cast<bool>(f);
  std::ostringstream s;
  if (ok) s << f.rdbuf();
  return s.str();
}

template <class T>
void take(const char*& p, T* dst, size_t count) {
  std::memcpy(dst, p, count * sizeof(T));
  p += count * sizeof(T);
}

}  // namespace

// ---------------------------------------------------------------- tools and files

void remove_tool_file(const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(name, ec)) std::filesystem::remove(name, ec);
}

bool run_bloch_tool(const char* tool, const char* answers, const char* stdout_file) {
  // The tools' linear algebra starts its threads as it loads: one, unless the suite's thread
  // setting asks for more (idle threads of every core cost more than the solve itself).
  if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    const char* t = std::getenv("MARVITEL_SUITE_THREADS");
    // The setting as a whole count of at least 1; anything else gives one thread.
    int threads = 0;
    const bool usable = t != nullptr && read_number_token(t, threads) && threads >= 1 && threads <= 1024;
    setenv("OPENBLAS_NUM_THREADS", usable ? t : "1", 1);
  }
  const int status = os::run_program(os::sibling_tool_path(tool), {}, answers, stdout_file ? stdout_file : "");
  if (status == 0) return true;
  char text[200];
  if (status == os::run_busy)
    std::snprintf(text, sizeof text, "%s was not started: %s is still running", tool,
                  os::running_program().c_str());
  else if (status < 0)
    std::snprintf(text, sizeof text, "%s could not be started", tool);
  else if (stdout_file != nullptr && stdout_file[0] != '\0')
    std::snprintf(text, sizeof text, "%s failed (exit status %d); its output is in %s", tool, status, stdout_file);
  else
    std::snprintf(text, sizeof text, "%s failed (exit status %d)", tool, status);
  say(text);
  return false;
}

std::string bloch_wave_file_name(int number) {
  char name[32];
  if (number <= 9)
    std::snprintf(name, sizeof name, "%dxx000.wav", number);
  else if (number <= 99)
    std::snprintf(name, sizeof name, "%dx000.wav", number);
  else
    std::snprintf(name, sizeof name, "%d000.wav", number);
  return name;
}

bool write_bloch_crystal_input(const unitcell_cl& cell, const Param_cl& params) {
  std::string t = "proj\nBWCcel\n";
  const int G = cell.space_group;
  const std::string a = fmt("%f", cell.a * 0.1), b = fmt("%f", cell.b * 0.1), c = fmt("%f", cell.c * 0.1);
  if (G < 3)
    t += "1\n" + a + "," + b + "," + c + "," + fmt("%f", cell.alpha) + "," + fmt("%f", cell.beta) + "," +
         fmt("%f", cell.gamma) + "\n";
  else if (G <= 15)
    t += "2\n" + a + "," + b + "," + c + "," + fmt("%f", cell.beta) + "\n";
  else if (G <= 74)
    t += "3\n" + a + "," + b + "," + c + "\n";
  else if (G <= 142)
    t += "4\n" + a + "," + c + "\n";
  else if (G <= 167)
    t += "5\n" + a + "," + c + "\n";
  else if (G <= 194)
    t += "6\n" + a + "," + c + "\n";
  else if (G <= 230)
    t += "7\n" + a + "\n";
  t += std::to_string(G) + "\n";
  // The tool reads the Debye-Waller value of every species of a site, shared or not, a tenth of
  // its size and multiplies it back by 10.
  auto atom_line = [](const atom_& at) {
    return std::string(at.symbol) + "," + fmt("%f", at.x) + "," + fmt("%f", at.y) + "," + fmt("%f", at.z) + "," +
           fmt("%f", at.dw * 0.1) + "," + fmt("%f", at.occupancy) + "\n";
  };
  const int n = std::min<int>(cell.n_asym, static_cast<int>(cell.asym_atoms.size()));
  for (int i = 0; i < n; ++i) {
    const atom_& at = cell.asym_atoms[static_cast<size_t>(i)];
    t += atom_line(at);
    if (at.occupancy != 1.0)
      for (const atom_& alt : at.alternatives) t += atom_line(alt);
  }
  t += "*\n" + fmt("%f", params.get(18)) + "\n9,9,9\n";
  return write_text("input.inp", t);
}

bool write_bloch_wave_input(int wave) {
  return write_text("input3.inp", "proj/ws\nnolt2000\ny\n128,128\n10\n1\n" + std::to_string(wave) + "\n*\n*\n*\n");
}

// ---------------------------------------------------------------- blochw

void blochw::set_zone(int u, int v, int w) { zone[0] = u, zone[1] = v, zone[2] = w; }
void blochw::set_clc(float x, float y, float z) { clc[0] = x, clc[1] = y, clc[2] = z; }

void blochw::reserve_beams(int n) {
  // The count asked for is the count run: a smaller one after a larger run is not kept at the larger.
  if (n == beams && allocated) return;
  release();
  beams = n;
  allocate();
}

void blochw::allocate() {
  const size_t N = beams > 0 ? static_cast<size_t>(beams) : 0;
  hkl.assign(3 * N, 0);
  excitation.assign(3 * N, 0.0);
  eigenvalue.assign(N, 0.0);
  beam_data.assign(6 * N, 0.0);
  matrix1.assign(N * N, 0.0);
  matrix2.assign(N * N, 0.0);
  allocated = true;
}

void blochw::release() {
  if (allocated) {
    hkl.clear(), excitation.clear(), eigenvalue.clear(), beam_data.clear(), matrix1.clear(), matrix2.clear();
    hkl.shrink_to_fit(), matrix1.shrink_to_fit(), matrix2.shrink_to_fit();
  }
  allocated = false;
}

bool blochw::write_run_input(const Param_cl& params) const {
  char t[512];
  std::snprintf(t, sizeof t, "proj\nBWCcel\n%f,0\n%d,%d,%d\n%f,%f,%f\n%d\n*\n", params.get(18), zone[0], zone[1], zone[2],
                clc[0], clc[1], clc[2], beams);
  return write_text("input2.inp", t);
}

int blochw::run(const unitcell_cl& cell, const Param_cl& params) {
  allocate();
  remove_tool_file("nolt2000.blo");
  if (!write_bloch_crystal_input(cell, params)) {
    say("input.inp cannot be written");
    return -1;
  }
  if (!run_bloch_tool("nolt1", "input.inp", "pippo")) return -1;
  if (!write_run_input(params)) {
    say("input2.inp cannot be written");
    return -1;
  }
  if (!run_bloch_tool("nolt2", "input2.inp", "pippo2")) return -1;
  return read_result();
}

int blochw::read_result(const char* path) {
  if (!check_file(path, 1)) return -1;
  bool ok = false;
  const std::string bytes = read_whole(path, ok);
  int32_t n = -1;
  if (ok && bytes.size() >= 15) std::memcpy(&n, bytes.data() + 11, 4);
  const uint64_t N = beams > 0 ? static_cast<uint64_t>(beams) : 0;
  if (!ok || n != beams || beams < 1 || bytes.size() != 143 + 108 * N + 16 * N * N) {
    char text[200];
    std::snprintf(text, sizeof text, "%s does not hold the %d beams asked for", path, beams);
    say(text);
    return -1;
  }
  if (!allocated) allocate();
  const char* p = bytes.data() + 143 + 16 * N;
  take(p, hkl.data(), 3 * N);
  take(p, beam_data.data(), 6 * N);
  take(p, excitation.data(), 3 * N);
  take(p, eigenvalue.data(), N);
  take(p, matrix1.data(), N * N);
  take(p, matrix2.data(), N * N);
  return 0;
}

// ---------------------------------------------------------------- blochstem

void blochstem::set_probe(const immagini& image) {
  // The probe is drawn about the middle (nx/2, ny/2): that pixel goes to (0, 0) for the transform.
  immagini work;
  work.unswap_quadrants(image);
  work.fft_inplace_plus();
  probe.swap_quadrants(work);
  probe.copy_calibration(work);
  // The plane-wave amplitudes of the probe: the transform divided by the pixel count, so that a
  // uniform unit wave is one component of amplitude 1, as the plane-wave run takes it.
  const double pixels = static_cast<double>(probe.nx) * probe.ny;
  if (pixels > 0) probe.scale_inplace_d(1.0 / pixels);
  nx = probe.nx;
  ny = probe.ny;
  dkx = static_cast<float>(probe.pixel_size(0));
  dky = static_cast<float>(probe.pixel_size(1));
  // A point is a component above 1e-6 of the strongest one: the transform's rounding noise
  // (about 1e-7 of the peak in single precision) then adds no runs, whatever the probe's scale.
  float peak = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) peak = std::max(peak, probe.modulus_at(i, j));
  point_floor = 1e-6f * peak;
  point_count = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      if (probe.modulus_at(i, j) > point_floor) ++point_count;
  points.assign(static_cast<size_t>(point_count), blochw());
  unfinished = true;
  run_failed = false;
}

int blochstem::set_zone(int u, int v, int w, unitcell_cl& cell) {
  for (blochw& p : points) p.set_zone(u, v, w);
  cell.set_bases();
  cell.zone_reflections(u, v, w, 1.0f);
  have_g1 = false;
  const int n = static_cast<int>(cell.refls.size());
  if (n < 2) return -1;
  const vect3D G0 = unitcell_cl::reflection_vector(cell, 0);
  float c = 1;
  int l = 1;
  for (; l < n; ++l) {
    const vect3D Gl = unitcell_cl::reflection_vector(cell, l);
    c = static_cast<float>(dot(G0, Gl) / (G0.norm() * Gl.norm()));
    if (c * c < 1) break;
  }
  if (l >= n) return -1;
  second = l;
  g0_length = 1.0f / cell.refls[0].d_spacing;
  g1_length = 1.0f / cell.refls[static_cast<size_t>(l)].d_spacing;
  cos_angle = c;
  // The frame of the probe's (kx, ky) is right-handed about the zone axis, the beam direction:
  // g1 lies at +theta from g0 when (g0 x g1) points along the zone axis, at -theta otherwise.
  const vect3D G1 = unitcell_cl::reflection_vector(cell, l);
  const vect3D zone = cell.a_vec * double(u) + cell.b_vec * double(v) + cell.c_vec * double(w);
  const float sine = std::sqrt(std::max(0.0f, 1 - c * c));
  sin_angle = dot(cross(G0, G1), zone) < 0 ? -sine : sine;
  const refl& r0 = cell.refls[0];
  const refl& r1 = cell.refls[static_cast<size_t>(l)];
  g0_hkl[0] = r0.h, g0_hkl[1] = r0.k, g0_hkl[2] = r0.l;
  g1_hkl[0] = r1.h, g1_hkl[1] = r1.k, g1_hkl[2] = r1.l;
  have_g1 = true;
  return 0;
}

void blochstem::set_beams(int n) {
  beams = n;
  sums.assign(2 * static_cast<size_t>(n > 0 ? n : 0), 0.0);
  for (blochw& p : points) p.reserve_beams(n);
}

void blochstem::tilt_to_clc(float kx, float ky, float clc[3]) const {
  // (kx, ky) = a g0 + b g1 with g0 along x and g1 at the angle between them: the two reflections
  // need not be orthogonal (a hexagonal or a [111] zone).
  // sin_angle carries the side of g0 on which g1 lies.
  const float sine = sin_angle;
  const float b = sine != 0 ? ky / (g1_length * sine) : 0.0f;
  const float a = (kx - b * g1_length * cos_angle) / g0_length;
  for (int i = 0; i < 3; ++i) clc[i] = a * static_cast<float>(g0_hkl[i]) + b * static_cast<float>(g1_hkl[i]);
}

bool blochstem::usable() const {
  if (run_failed) {
    say("no Bloch-wave STEM set: the last STEM run failed");
    return false;
  }
  if (unfinished || point_count < 1 || points.empty()) {
    say("no Bloch-wave STEM set: the probe has no point above 1e-6 of its peak or nothing was run or loaded");
    return false;
  }
  return true;
}

void blochstem::discard_after_failure() {
  points.clear();
  point_count = 0;
  sums.assign(sums.size(), 0.0);
  unfinished = false;
  run_failed = true;
}

int blochstem::run_points(const unitcell_cl& cell, const Param_cl& params) {
  if (!have_g1) {
    say("the zone has no second reflection: no Bloch-wave STEM set");
    return -1;
  }
  int p = 0;
  const int ci = nx / 2, cj = ny / 2;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      if (!(probe.modulus_at(i, j) > point_floor) || p >= point_count) continue;
      const float kx = static_cast<float>(i - ci) * dkx, ky = static_cast<float>(j - cj) * dky;
      float clc[3];
      tilt_to_clc(kx, ky, clc);
      blochw& run = points[static_cast<size_t>(p)];
      run.set_clc(clc[0], clc[1], clc[2]);
      if (run.run(cell, params) != 0) {
        remove_tool_file("proj.lst");
        remove_tool_file("BWCcel.ug");
        discard_after_failure();
        return -1;
      }
      run.phase = static_cast<float>(std::atan2(probe.pixel_clamped(i, j, 1), probe.pixel_clamped(i, j, 0)));
      run.amplitude = static_cast<float>(probe.modulus_at(i, j));
      ++p;
    }
    remove_tool_file("proj.lst");
  }
  remove_tool_file("proj.lst");
  remove_tool_file("BWCcel.ug");
  std::printf("Punti nella probe: %d\n", p);
  unfinished = false;
  run_failed = false;
  return 0;
}

void blochstem::sum_excitations() {
  sums.assign(2 * static_cast<size_t>(beams > 0 ? beams : 0), 0.0);
  for (int i = 0; i < beams; ++i)
    for (const blochw& p : points) {
      if (i >= p.beams || p.excitation.size() < 3 * static_cast<size_t>(i) + 2) continue;
      // The probe component psi(k) = |psi| e^{i phase} times the excitation alpha_j(k).
      const double t = p.phase, A = p.amplitude, re = p.excitation[3 * static_cast<size_t>(i)],
                   im = p.excitation[3 * static_cast<size_t>(i) + 1];
      sums[2 * static_cast<size_t>(i)] += A * (std::cos(t) * re - std::sin(t) * im);
      sums[2 * static_cast<size_t>(i) + 1] += A * (std::sin(t) * re + std::cos(t) * im);
    }
}

int blochstem::save(const char* path) const {
  if (!usable()) return -1;
  std::string out;
  auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  put(&point_count, 4);
  put(&beams, 4);
  put(points[0].zone, 12);
  const size_t N = static_cast<size_t>(beams);
  for (const blochw& p : points) {
    if (p.beams != beams || !p.allocated) {
      say("the Bloch-wave STEM set is not complete");
      return -1;
    }
    put(p.clc, 12);
    put(&p.phase, 4);
    put(p.hkl.data(), 12 * N);
    put(p.beam_data.data(), 48 * N);
    put(p.excitation.data(), 24 * N);
    put(p.eigenvalue.data(), 8 * N);
    put(p.matrix1.data(), 8 * N * N);
    put(p.matrix2.data(), 8 * N * N);
  }
  // The probe amplitudes of the points follow the points (a set without them weighs each by 1).
  for (const blochw& p : points) put(&p.amplitude, 4);
  std::FILE* f = std::fopen(path, "wb");
  bool good = f != nullptr && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f != nullptr) good = std::fclose(f) == 0 && good;
  if (!good) {
    say(std::string("cannot write ") + path);
    return -1;
  }
  return 0;
}

int blochstem::load(const char* path) {
  bool ok = false;
  const std::string bytes = read_whole(path, ok);
  if (!ok) {
    say(std::string("cannot open ") + path);
    return -1;
  }
  int32_t P = -1, N = -1;
  if (bytes.size() >= 20) {
    std::memcpy(&P, bytes.data(), 4);
    std::memcpy(&N, bytes.data() + 4, 4);
  }
  const uint64_t p64 = P > 0 ? static_cast<uint64_t>(P) : 0, n64 = N > 0 ? static_cast<uint64_t>(N) : 0;
  // Sizes are checked against the file before anything is allocated.
  const uint64_t base = p64 <= bytes.size() && n64 <= 100000 ? 20 + p64 * (16 + 92 * n64 + 16 * n64 * n64) : 0;
  const bool with_amplitudes = base > 0 && bytes.size() == base + 4 * p64;
  if (bytes.size() >= 20 && P == 0) {
    say(std::string(path) + " holds no probe point: the set held is kept");
    return -1;
  }
  if (bytes.size() < 20 || P < 0 || N < 1 || n64 > 100000 || p64 > bytes.size() ||
      (bytes.size() != base && !with_amplitudes)) {
    say(std::string(path) + " is not a Bloch-wave STEM set (its sizes disagree with its length)");
    return -1;
  }
  std::vector<blochw> fresh(static_cast<size_t>(P));
  const char* p = bytes.data() + 20;
  if (P > 0) std::memcpy(fresh[0].zone, bytes.data() + 8, 12);
  const size_t n = static_cast<size_t>(N);
  for (blochw& run : fresh) {
    run.reserve_beams(N);
    take(p, run.clc, 3);
    take(p, &run.phase, 1);
    take(p, run.hkl.data(), 3 * n);
    take(p, run.beam_data.data(), 6 * n);
    take(p, run.excitation.data(), 3 * n);
    take(p, run.eigenvalue.data(), n);
    take(p, run.matrix1.data(), n * n);
    take(p, run.matrix2.data(), n * n);
  }
  if (with_amplitudes)
    for (blochw& run : fresh) take(p, &run.amplitude, 1);
  points = std::move(fresh);
  point_count = P;
  set_beams(N);
  unfinished = false;
  run_failed = false;
  return 0;
}

int blochstem::spectrum_at(profili& out, float x, float y, float z, const unitcell_cl& cell) const {
  if (!usable()) return -1;
  const double emin = -250.0, emax = points[0].eigenvalue.empty() ? emin + 10 : points[0].eigenvalue[0] + 10.0;
  const double w = (emax - emin) / 150;
  std::vector<double> re(150, 0.0), im(150, 0.0);
  for (const blochw& p : points) {
    const vect3D K = cell.a_star * double(p.clc[0]) + cell.b_star * double(p.clc[1]) + cell.c_star * double(p.clc[2]);
    // The plane wave exp(i K.r) of the point's Laue-circle centre (the reciprocal basis holds the
    // 2 pi: K is an angular wave vector in 1/A, r in A).
    const double t = p.phase + (K.x * x + K.y * y + K.z * z);
    for (int i = 0; i < p.beams && static_cast<size_t>(i) < p.eigenvalue.size(); ++i) {
      const double e = p.eigenvalue[static_cast<size_t>(i)];
      // Eigenvalues at or above the top of the window fall outside every bin.
      if (!(e > emin) || !(e < emax) || !(w > 0)) continue;
      const int bin = static_cast<int>(std::floor((e - emin) / w));
      if (bin < 0 || bin >= 150) continue;
      const double a = p.excitation[3 * static_cast<size_t>(i)], b = p.excitation[3 * static_cast<size_t>(i) + 1];
      re[static_cast<size_t>(bin)] += p.amplitude * (std::cos(t) * a - std::sin(t) * b);
      im[static_cast<size_t>(bin)] += p.amplitude * (std::sin(t) * a + std::cos(t) * b);
    }
  }
  for (int b = 0; b < 150; ++b)
    out.add_point(b * w + emin, std::sqrt(re[static_cast<size_t>(b)] * re[static_cast<size_t>(b)] +
                                          im[static_cast<size_t>(b)] * im[static_cast<size_t>(b)]) /
                                    point_count);
  return 0;
}

blochw& bloch_run() {
  static blochw run;
  return run;
}

blochstem& bloch_stem() {
  static blochstem set;
  return set;
}
