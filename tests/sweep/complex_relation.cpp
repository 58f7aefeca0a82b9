// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sweep/complex_relation.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "tests/sweep/command_sweep.h"
#include "tests/sweep/net_a.h"

namespace sweep::complex_relation {

namespace {

// Counts the images of one archive list: list 0 is archive.count(), and any other list is what
// count_all() holds beyond list 0.
int list_count(TForm1& f, int list) { return list == 0 ? f.archive.count() : f.archive.count_all() - f.archive.count(); }

// Packs an image into a byte string: nx, ny and type, then row by row the real row and, for a type
// 2 image with an imaginary plane, its row. The string is only compared for equality, so any
// change to size, type or a single float's bits makes two snapshots differ. A NaN left in place
// compares equal, since bytes are compared and not values.
std::string planes_of(const immagini& a) {
  std::string s;
  s.append(reinterpret_cast<const char*>(&a.nx), sizeof a.nx);
  s.append(reinterpret_cast<const char*>(&a.ny), sizeof a.ny);
  s.append(reinterpret_cast<const char*>(&a.type), sizeof a.type);
  for (int i = 0; i < a.nx; i++) {
    if (a.re) s.append(reinterpret_cast<const char*>(a.re[i]), sizeof(float) * a.ny);
    if (a.type == 2 && a.im) s.append(reinterpret_cast<const char*>(a.im[i]), sizeof(float) * a.ny);
  }
  return s;
}

// Writes the raw bytes of v in the machine's own layout, so only load in a build with the same
// sizes and byte order reads the file back.
template <class T>
void put(std::ofstream& o, const T& v) {
  o.write(reinterpret_cast<const char*>(&v), sizeof v);
}
// A string is stored as a 64-bit length followed by its bytes, with no terminator.
void put_text(std::ofstream& o, const std::string& s) {
  put(o, static_cast<std::uint64_t>(s.size()));
  o.write(s.data(), static_cast<std::streamsize>(s.size()));
}
// False when the stream ends before sizeof v bytes arrive; the caller then stops reading.
template <class T>
bool get(std::ifstream& in, T& v) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}
// Reads what put_text wrote. A length above 2^28 (268,435,456) bytes is taken as a broken file and
// fails without allocating.
bool get_text(std::ifstream& in, std::string& s) {
  std::uint64_t n = 0;
  if (!get(in, n) || n > (std::uint64_t{1} << 28)) return false;
  s.resize(n);
  return static_cast<bool>(in.read(s.data(), static_cast<std::streamsize>(n)));
}

// One image as save wrote it. Records are paired by position between runs, so their order is the
// order of list 0 then list 1.
struct image_rec {
  int list = 0;
  bool existed = false;  // an operand (or an image there before the run)
  bool changed = false;  // changed by the run
  int nx = 0, ny = 0, type = 1;
  std::vector<float> re, im;  // row by row; im empty for a real image
};

struct curve_rec {
  std::vector<double> x, y;
};

// One run's results file. `loaded` is set only when every section was read, so a partly read file
// is never compared.
struct results {
  bool loaded = false;
  bool added = false, told = false;
  std::vector<std::string> messages;
  std::string console;
  std::vector<image_rec> images;
  std::vector<curve_rec> curves;
  std::uint64_t curves_before = 0;  // the curves there before the run
};

// Reads the sections in the order save writes them: added, told, the messages, the console, the
// images, curves_before, then the curves. On any short read it returns what it has so far, with
// loaded still false.
results load(const std::string& file) {
  results r;
  std::ifstream in(file, std::ios::binary);
  if (!in) return r;
  std::uint64_t n = 0;
  if (!get(in, r.added) || !get(in, r.told) || !get(in, n)) return r;
  for (std::uint64_t k = 0; k < n; k++) {
    std::string m;
    if (!get_text(in, m)) return r;
    r.messages.push_back(m);
  }
  if (!get_text(in, r.console) || !get(in, n)) return r;
  for (std::uint64_t k = 0; k < n; k++) {
    image_rec a;
    if (!get(in, a.list) || !get(in, a.existed) || !get(in, a.changed) || !get(in, a.nx) || !get(in, a.ny) ||
        !get(in, a.type))
      return r;
    // save writes nx rows of ny floats back to back, so the whole plane arrives in one read of
    // nx*ny floats.
    const size_t count = static_cast<size_t>(a.nx) * static_cast<size_t>(a.ny);
    a.re.resize(count);
    if (!in.read(reinterpret_cast<char*>(a.re.data()), static_cast<std::streamsize>(count * sizeof(float)))) return r;
    // An imaginary plane follows only for type 2, which save writes only when the image had one.
    if (a.type == 2) {
      a.im.resize(count);
      if (!in.read(reinterpret_cast<char*>(a.im.data()), static_cast<std::streamsize>(count * sizeof(float)))) return r;
    }
    r.images.push_back(std::move(a));
  }
  if (!get(in, r.curves_before) || !get(in, n)) return r;
  for (std::uint64_t k = 0; k < n; k++) {
    curve_rec c;
    std::uint64_t len = 0;
    // More than 2^24 points in one curve is taken as a broken file.
    if (!get(in, len) || len > (std::uint64_t{1} << 24)) return r;
    c.x.resize(len);
    c.y.resize(len);
    for (std::uint64_t p = 0; p < len; p++)
      if (!get(in, c.x[p]) || !get(in, c.y[p])) return r;
    r.curves.push_back(std::move(c));
  }
  // Set last, so true means the whole file was read.
  r.loaded = true;
  return r;
}

// Whether two planes agree: within `rel` of the larger magnitude of the reference plane (NaN where
// both hold NaN). A missing plane is a plane of zeros.
bool planes_agree(const std::vector<float>& a, const std::vector<float>& b, size_t n, double rel) {
  // The scale comes from the reference plane `a` alone, ignoring NaN and infinities, so the
  // tolerance does not depend on which run went wrong.
  double scale = 0;
  for (size_t k = 0; k < n; k++) {
    const double v = k < a.size() ? a[k] : 0.0;
    if (std::isfinite(v)) scale = std::max(scale, std::fabs(v));
  }
  // Example: rel 1e-3 and a largest |a| of 200 give a tolerance of 0.2. An all-zero reference
  // plane uses the 1e-3 floor, giving 1e-6. The 1e-30 keeps the tolerance above zero even when rel
  // is 0.
  const double tol = rel * std::max(scale, 1e-3) + 1e-30;
  for (size_t k = 0; k < n; k++) {
    const double x = k < a.size() ? a[k] : 0.0, y = k < b.size() ? b[k] : 0.0;
    // A NaN on one side only fails the next test, because any comparison with NaN is false and the
    // negation turns that into a failure.
    if (std::isnan(x) && std::isnan(y)) continue;
    if (!(std::fabs(x - y) <= tol)) return false;
  }
  return true;
}

// The type is not compared. A real image's empty imaginary plane reads as zeros, so it agrees with
// a complex one whose imaginary plane lies within the tolerance of zero.
bool images_agree(const image_rec& a, const image_rec& b, double rel) {
  if (a.nx != b.nx || a.ny != b.ny) return false;
  const size_t n = static_cast<size_t>(a.nx) * static_cast<size_t>(a.ny);
  return planes_agree(a.re, b.re, n, rel) && planes_agree(a.im, b.im, n, rel);
}

// The tolerance is relative to each point of `a`, with a floor of 1e-3. Example: u = 500 and rel
// 1e-3 allow 0.5. Only the x lengths are compared, since load sizes x and y alike.
bool curves_agree(const curve_rec& a, const curve_rec& b, double rel) {
  if (a.x.size() != b.x.size()) return false;
  for (size_t k = 0; k < a.x.size(); k++)
    for (auto [u, v] : {std::pair{a.x[k], b.x[k]}, std::pair{a.y[k], b.y[k]}}) {
      if (std::isnan(u) && std::isnan(v)) continue;
      if (!(std::fabs(u - v) <= rel * std::max(1e-3, std::fabs(u)) + 1e-30)) return false;
    }
  return true;
}

// What a run gave: the images it added or changed, and every curve.
std::vector<const image_rec*> given(const results& r) {
  std::vector<const image_rec*> out;
  for (const image_rec& a : r.images)
    if (!a.existed || a.changed) out.push_back(&a);
  return out;
}

// The first difference between what two runs gave, or empty when they agree within `rel`.
std::string difference(const results& a, const results& b, double rel) {
  const std::vector<const image_rec*> ga = given(a), gb = given(b);
  if (ga.size() != gb.size())
    return std::to_string(ga.size()) + " images added or changed against " + std::to_string(gb.size());
  for (size_t k = 0; k < ga.size(); k++) {
    if (ga[k]->nx != gb[k]->nx || ga[k]->ny != gb[k]->ny)
      return "image " + std::to_string(k + 1) + " of " + std::to_string(ga[k]->nx) + " x " + std::to_string(ga[k]->ny) +
             " against " + std::to_string(gb[k]->nx) + " x " + std::to_string(gb[k]->ny);
    if (!images_agree(*ga[k], *gb[k], rel)) return "image " + std::to_string(k + 1) + " holds other values";
  }
  if (a.curves.size() != b.curves.size())
    return std::to_string(a.curves.size()) + " curves against " + std::to_string(b.curves.size());
  for (size_t k = 0; k < a.curves.size(); k++)
    if (!curves_agree(a.curves[k], b.curves[k], rel)) return "curve " + std::to_string(k + 1) + " holds other points";
  return "";
}

// Used to tell printed numbers from plain text when only the console carries a result.
bool has_digit(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A refusal of complex input that says which plane the command reads (or that it reads real
// images only, or the modulus, intensity or phase).
bool names_plane(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) {
    std::string l = m;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (l.find("complex") == std::string::npos) continue;
    for (const char* w : {"real", "imaginary", "plane", "modulus", "intensity", "phase", "amplitude"})
      if (l.find(w) != std::string::npos) return true;
  }
  return false;
}

// Appended to a fault as " (first message)", or nothing when the run showed no message.
std::string first_message(const results& r) { return r.messages.empty() ? std::string() : " (" + r.messages.front() + ")"; }

// Commands the relation holds otherwise, with the reason.
enum class holds {
  nothing,        // its result does not come from the operand's values: no relation
  wave_or_phase,  // a real operand is a phase and a complex one a wave exp(i phase): with the
                  // imaginary plane at zero the wave's phase is 0 or pi, not the real run's phase
  plane_named,    // reads the plane its name or the display's component names (the real one here)
};
// How the relation holds for a command, with the reason, which is kept only in the table.
struct excuse {
  holds how;
  const char* why;
};
// Looked up in faults by the full menu path. `nothing` skips every check. `wave_or_phase` skips
// only the zero-versus-real comparison. `plane_named` skips the checks that the imaginary plane
// makes a difference.
const std::map<std::string, excuse>& excused() {
  static const std::map<std::string, excuse> rows = {
      {"Main > Tools > Spec_curves > Random", {holds::nothing, "new random values on arg1's grid: it reads no pixel"}},
      {"Main > Tools > Trasform > Unwrap", {holds::wave_or_phase, "unwraps a real phase, or the phase of a wave"}},
      {"Main > Special > Quarv > Unwrap", {holds::wave_or_phase, "unwraps a real phase, or the phase of a wave"}},
      {"Main > Special > Quarv > Unwrap2", {holds::wave_or_phase, "a real phase, or the phase of a wave, in [0, 2 pi)"}},
      {"Main > Special > TIE -> > CalcM1", {holds::wave_or_phase, "the magnetisation of a real phase or of a wave's phase"}},
      {"Main > Operations > Complex > uw", {holds::wave_or_phase, "unwraps a real phase, or the phase of a wave"}},
      {"Main > Operations > Differential > Phase_der > Deriva x phase", {holds::wave_or_phase, "derivative of a real phase or of a wave's phase"}},
      {"Main > Operations > Differential > Phase_der > Deriva y phase", {holds::wave_or_phase, "derivative of a real phase or of a wave's phase"}},
      {"Main > Operations > Differential > Phase_der > Gradient phase", {holds::wave_or_phase, "gradient of a real phase or of a wave's phase"}},
      {"Main > Operations > Differential > Phase_der > Laplacian phase", {holds::wave_or_phase, "Laplacian of a real phase or of a wave's phase"}},
      {"Main > Operations > Complex > op Re(x1)", {holds::plane_named, "the real plane, as its name says"}},
      {"Main > Operations > Complex > exp(i*Re(x1))", {holds::plane_named, "the real plane, as its name says"}},
      {"Main > Image > statistics", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Maxima > grid1 > Repair grid", {holds::nothing, "works on the maxima list: it prints what the list holds"}},
      {"Main > Tools > Trasform > single electron",
       {holds::wave_or_phase, "a complex image is a wave whose intensity |z|^2 is the probability, a real one the probability"}},
      {"Main > Tools > Normalize > extract > x profile", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Normalize > extract > y profile", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Profiles > sector_teta_profile", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Profiles > Histo > diff histog", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Profiles > teta_profile", {holds::plane_named, "the component the display shows"}},
      {"Main > Tools > Profiles > Histo > histogram", {holds::plane_named, "the component the display shows"}},
      {"Main > Image > details", {holds::nothing, "prints the image's size and header: it reads no pixel"}},
      {"Main > Special > TIE -> > add_dipoles", {holds::nothing, "a ring of dipoles on arg1's grid: it reads no pixel"}},
      {"Main > Image > aberrations", {holds::nothing, "prints the header's aberrations: it reads no pixel"}},
      {"Main > Image > set param", {holds::nothing, "sets a header value: it reads no pixel"}},
      {"Main > Image > export3D > to 3DIMage", {holds::nothing, "hands the image on whole: the relation does not see the stack"}},
      {"Window image catalogue > 3D > create from stack ", {holds::nothing, "hands the images on whole: the relation does not see the stack"}},
      {"Window image catalogue > Image > Custom > gaiuss series", {holds::nothing, "gaussians on arg1's grid: it reads no pixel"}},
      {"Window image catalogue > Image > Custom > round gauss series", {holds::nothing, "gaussians on arg1's grid: it reads no pixel"}},
      {"Window image catalogue > Image > Custom > vortex series", {holds::nothing, "gaussians on arg1's grid: it reads no pixel"}},
      {"Window analysis_win > 3>2", {holds::nothing, "works on the maxima list's links: it reads no pixel"}},
      {"Window quarv method > set", {holds::nothing, "reads arg1's size and pixel size: no pixel"}},
      {"Window quarv method > TEST", {holds::nothing, "reads the operands' sizes and pixel sizes: no pixel"}},
  };
  return rows;
}

// Menus whose commands make a pattern on arg1's grid and read none of its pixels (a reader among
// them differs with the plane, so the relation still sees it): the plane check skips them.
bool pattern_on_grid(const std::string& path) { return path.rfind("Main > Tools > Spec_curves > ", 0) == 0; }

// Commands whose fault this relation sees and that is not mended yet. faults does not consult this
// table; known_fault returns the reason.
const std::map<std::string, const char*>& parked() {
  static const std::map<std::string, const char*> rows = {
      {"Main > Tools > Trasform > gaussian blur", "blurs the real plane of a complex image and drops the imaginary one"},
      {"Main > Operations > Fourier math > convolute",
       "two real operands give a real image, two complex ones with zero imaginary planes a complex image"},
      {"Main > Tools > Normalize > Gain curve > get gain curve", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Normalize > Gain curve > prompted gain curve", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Normalize > norm sides > Norm profiles (x sides)", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Background > Explicit  > calc backgr. (x known)", "prints a background of the real plane of a complex image without a word"},
      {"Main > Tools > Background > Subtract > Interpolate rect ", "interpolates the real plane of a complex image without a word"},
      {"Main > Operations > Fourier math > InverseLaplace", "with the imaginary plane at zero it gives other than on the real operand"},
      {"Main > Tools > Maxima > grid1 > create Grid xcor", "with the imaginary plane at zero it gives other than on the real operand"},
      {"Main > Special > Propaga > pro4interact", "with the imaginary plane at zero it gives other than on the real operand"},
      {"Main > Special > Propaga > Test", "turns a complex operand into a real image without a word"},
      {"Main > Special > FIB > Export _FIB_US", "refuses a complex image without saying which plane it reads"},
      {"Main > Special > FIB > Export_to_FIB", "refuses a complex image without saying which plane it reads"},
      {"Main > Special > FIB > expFIB", "refuses a complex image without saying which plane it reads"},
      {"Main > Special > find direct", "reads the real plane of a complex image without a word"},
      {"Window dipole > Button1", "reads the real plane of a complex image without a word: mended with the dipole window's own work"},
      {"Main > Special > find xy from arg12", "reads the real plane of a complex image without a word"},
      {"Main > Special > tomo > radon_trasform", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Background > Explicit  > calc background", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Normalize > Gain curve > check N", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Normalize > norm sides > Rect interp (x sides)", "reads the real plane of a complex image without a word"},
      {"Main > Tools > Profiles > Histo > Histogram2", "reads the real plane of a complex image without a word"},
  };
  return rows;
}

}  // namespace

// Records both list sizes, the curve count and a byte snapshot of every image before the command
// runs. stdout is flushed so earlier buffered text lies before the offset taken here. lseek on
// descriptor 1 gives an offset only when stdout is a seekable file; otherwise it is -1 and save
// records no console.
results_watch::results_watch(TForm1& f) : images_{list_count(f, 0), list_count(f, 1)}, curves_(f.profiles.get_count()) {
  for (int list = 0; list < 2; list++)
    for (int i = 0; i < images_[list]; i++) before_[list].push_back(planes_of(f.archive.get_image_in(i, list)));
  std::fflush(stdout);
  console_at_ = static_cast<long>(lseek(1, 0, SEEK_CUR));
}

void results_watch::save(TForm1& f, bool added, bool told, const std::vector<std::string>& messages,
                         const std::string& file) const {
  // Flushes so everything the run printed through stdio is in the file before it is read back.
  std::fflush(stdout);
  std::string console;
  if (console_at_ >= 0) {
    const off_t end = lseek(1, 0, SEEK_CUR);
    // Takes at most 2^18 (262,144) bytes, counted from where the run began.
    const long n = std::min<long>(static_cast<long>(end) - console_at_, 1L << 18);
    if (n > 0) {
      console.resize(static_cast<size_t>(n));
      // pread leaves stdout's offset alone, so later output still goes to the end. A failed read
      // gives an empty console.
      const ssize_t got = pread(1, console.data(), static_cast<size_t>(n), console_at_);
      console.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
  }
  // The layout written here must stay in step with load, field for field.
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  put(o, added);
  put(o, told);
  put(o, static_cast<std::uint64_t>(messages.size()));
  for (const std::string& m : messages) put_text(o, m);
  put_text(o, console);
  // Lists every image of both lists as they are now, so images the run added are included.
  std::vector<std::pair<int, int>> images;
  for (int list = 0; list < 2; list++)
    for (int i = 0; i < list_count(f, list); i++) images.emplace_back(list, i);
  put(o, static_cast<std::uint64_t>(images.size()));
  for (const auto& [list, i] : images) {
    const immagini& a = f.archive.get_image_in(i, list);
    // An image counts as existing by position: its index is below its list's size when the watch
    // was built.
    const bool existed = i < images_[list];
    // Changed means it existed and either has no snapshot at that index or its bytes now differ
    // from the snapshot.
    const bool changed = existed && (static_cast<size_t>(i) >= before_[list].size() || planes_of(a) != before_[list][i]);
    // Written as complex only when the imaginary plane is present, so load reads an imaginary
    // block exactly when one follows.
    const int type = a.type == 2 && a.im ? 2 : 1;
    put(o, list);
    put(o, existed);
    put(o, changed);
    put(o, a.nx);
    put(o, a.ny);
    put(o, type);
    // Rows go out back to back, which is the single nx*ny block that load reads.
    for (int r = 0; r < a.nx; r++) o.write(reinterpret_cast<const char*>(a.re[r]), static_cast<std::streamsize>(sizeof(float) * a.ny));
    if (type == 2)
      for (int r = 0; r < a.nx; r++) o.write(reinterpret_cast<const char*>(a.im[r]), static_cast<std::streamsize>(sizeof(float) * a.ny));
  }
  // The curve count before the run goes first, then the current count and each curve's length
  // followed by its x, y pairs.
  put(o, static_cast<std::uint64_t>(curves_));
  put(o, static_cast<std::uint64_t>(f.profiles.get_count()));
  for (int i = 0; i < f.profiles.get_count(); i++) {
    const profili& p = f.profiles.get_item(i);
    put(o, static_cast<std::uint64_t>(p.get_len()));
    for (int k = 0; k < p.get_len(); k++) {
      put(o, p.get_x(k));
      put(o, p.get_y(k));
    }
  }
}

// Only operands 1 to 3 are touched, and real ones or ones without an imaginary plane are skipped.
// Sizes and types stay as they were.
void zero_imaginary_planes(TForm1& f) {
  for (int k = 1; k <= 3; k++) {
    immagini& a = f.archive.get_arg(k);
    if (a.type != 2 || a.im == nullptr) continue;
    for (int i = 0; i < a.nx; i++) std::fill(a.im[i], a.im[i] + a.ny, 0.0f);
  }
}

// The process id keeps concurrent sweeps apart, and the tag keeps the three runs apart. Example:
// tag "zero" gives marvitel-complex-<pid>-zero.bin in the temporary directory.
std::string results_file(const std::string& tag) {
  return (std::filesystem::temp_directory_path() /
          ("marvitel-complex-" + std::to_string(getpid()) + "-" + tag + ".bin"))
      .string();
}

// Matches whole record lines exactly; a line that only contains "read arg1" does not count.
bool reads_image_operand(const std::vector<std::string>& record_lines) {
  return std::any_of(record_lines.begin(), record_lines.end(), [](const std::string& l) {
    return l == "read arg1" || l == "read arg2" || l == "read arg3";
  });
}

std::vector<std::string> faults(const row& r, const std::string& real_file, const std::string& zero_file,
                                const std::string& plane_file) {
  results real = load(real_file), zero = load(zero_file), plane = load(plane_file);
  // The files are removed as soon as they are loaded, even when a load failed, so a later row
  // never reads them.
  for (const std::string& f : {real_file, zero_file, plane_file}) std::remove(f.c_str());
  std::vector<std::string> out;
  const std::string path = r.path;
  if (!real.loaded || !zero.loaded || !plane.loaded) return out;  // a run that ended early: its own faults say why
  const auto excuse = excused().find(path);
  // For a command whose result does not come from the operand's values there is nothing to relate.
  if (excuse != excused().end() && excuse->second.how == holds::nothing) return out;
  const bool phase_or_wave = excuse != excused().end() && excuse->second.how == holds::wave_or_phase;
  // The question whether to overwrite a file the sweep's earlier run wrote is no refusal.
  for (results* x : {&real, &zero, &plane}) {
    // `told` is recomputed from the messages that remain, so an overwrite question alone no longer
    // counts as telling.
    std::erase_if(x->messages, [](const std::string& m) { return m.find("already exists") != std::string::npos; });
    x->told = !x->messages.empty();
  }
  // Whether a run refused is left to net_a::refused, given the path and what the run showed.
  const auto refused = [&](const results& x) { return net_a::refused(path, x.told, x.added, x.messages); };
  // Nothing to relate where the real operands are refused.
  if (refused(real)) return out;
  const std::string tag = "complex relation: ";
  // A refusal of complex input says which plane the command reads.
  for (const results* x : {&zero, &plane})
    if (refused(*x) && !names_plane(x->messages))
      out.push_back(tag + "refused complex operands" + (x == &zero ? " with the imaginary plane at zero" : "") +
                    " without saying which plane it reads" + first_message(*x));
  // A refusal that names no plane is reported on its own, without the comparisons below.
  if (!out.empty()) return out;
  // The zero run refused while naming its plane, so there is no result to compare.
  if (refused(zero)) return out;
  // With the plane at zero: what the real operands give.
  if (const std::string d = phase_or_wave ? std::string() : difference(real, zero, 1e-3); !d.empty())
    out.push_back(tag + "with the imaginary plane all zero it gives other than the real operands: " + d);
  // The plane run either refused, reads a named plane, or makes a pattern without reading pixels,
  // so a result equal to the zero run proves nothing.
  if (refused(plane) || (excuse != excused().end() && excuse->second.how == holds::plane_named) || pattern_on_grid(path))
    return out;
  // With the plane set: something else. Console-only results are held by what the run printed.
  const bool gave_nothing = given(plane).empty() && given(zero).empty() && plane.curves.size() == plane.curves_before &&
                            zero.curves.size() == zero.curves_before;
  // Reports a fault when the zero and plane runs agree within 1e-6 and either they gave images or
  // curves, or they gave nothing but printed the same text holding a digit. Example: both printing
  // "mean 3.2". Identical text without digits, such as "done", is not taken as a result.
  if (difference(zero, plane, 1e-6).empty() && (!gave_nothing || (has_digit(plane.console) && plane.console == zero.console)))
    out.push_back(tag + std::string(gave_nothing ? "printed" : "gave") +
                  " with the imaginary plane what it gives with the plane at zero: the imaginary plane is not read, "
                  "and no message says which plane it reads");
  // A rearrangement keeps both planes.
  using k = result_geometry::kind;
  // These kinds of r.gives move or cut pixels without computing new ones, so a complex operand
  // should stay complex.
  const bool rearranges = (r.gives.kind == k::same && !r.gives.centre_kept) || r.gives.kind == k::transposed ||
                          r.gives.kind == k::cropped;
  // At most one such fault is reported, however many real images the run gave.
  if (rearranges)
    for (const image_rec* a : given(plane))
      if (a->type != 2) {
        out.push_back(tag + "rearranged a complex operand into a real image: the imaginary plane is dropped");
        break;
      }
  return out;
}

// nullptr when the path is not parked.
const char* known_fault(const std::string& path) {
  auto it = parked().find(path);
  return it == parked().end() ? nullptr : it->second;
}

}  // namespace sweep::complex_relation

#include <gtest/gtest.h>

#include "tests/sweep/window_sweep.h"

namespace sweep::complex_relation {
namespace {

// Every row the relation holds otherwise or parks names a row of the tables.
TEST(ComplexRelationCheck, EveryNoteNamesARow) {
  // Gathers the paths of both sweep tables. Every key of excused and parked must be one of them,
  // so a renamed menu path fails here instead of never matching.
  std::set<std::string> paths;
  for (const row& r : table()) paths.insert(r.path);
  for (const row& r : window_table()) paths.insert(r.path);
  for (const auto& [path, why] : excused()) EXPECT_TRUE(paths.count(path)) << path;
  for (const auto& [path, why] : parked()) EXPECT_TRUE(paths.count(path)) << path;
}

}  // namespace
}  // namespace sweep::complex_relation
