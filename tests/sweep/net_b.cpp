// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the command sweep on what a run stores and what it gives (see net_b.h).
#include "tests/sweep/net_b.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "mainwindow/form1.h"
#include "profiletools/profchooser.h"

namespace sweep::net_b {
namespace {

// Packs each slot's float in slot order as raw bytes, so snapshots compare slot by slot with
// memcmp; a NaN left unchanged compares equal bytewise, where == would call it changed.
std::string params_bytes(TForm1& f) {
  std::string s;
  for (int k = 0; k < Param_cl::n_slots; k++) {
    const float v = f.param_table.get(k);
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return s;
}

// The whole option block as raw bytes, padding included; used only to see whether it changed and
// to hash it, never to read values.
std::string options_bytes(TForm1& f) {
  return std::string(reinterpret_cast<const char*>(&f.options()), sizeof(option_block));
}

// %.9g gives enough digits to tell any two floats apart, so before and after texts differ whenever
// the stored floats do.
std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// The options that hold real numbers, by name.
std::vector<std::pair<const char*, double>> real_options(const option_block& o) {
  // Only these ten fields are checked for finiteness in after; other options are not.
  return {{"tol_set", o.tol_set}, {"DFx", o.DFx},     {"DFy", o.DFy},     {"CTFA", o.CTFA},
          {"limx0", o.limx0},     {"limxf", o.limxf}, {"limy0", o.limy0}, {"limyf", o.limyf},
          {"limz0", o.limz0},     {"limzf", o.limzf}};
}

// FNV-1a over bytes.
void mix(std::uint64_t& h, const void* data, size_t n) {
  // The caller seeds h; bytes go in one at a time, so a digest depends on the order items are
  // mixed.
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

// An image's pixels and calibration (not its region, nor its display state).
void mix_image(std::uint64_t& h, const immagini& a) {
  // Shape and type go in first, so equal pixel bytes in different shapes give different digests.
  mix(h, &a.nx, sizeof a.nx);
  mix(h, &a.ny, sizeof a.ny);
  mix(h, &a.type, sizeof a.type);
  for (int i = 0; i < a.nx; i++) {
    // Each a.re[i] is read as ny contiguous floats, one row at a time.
    if (a.re) mix(h, a.re[i], sizeof(float) * static_cast<size_t>(a.ny));
    // The imaginary plane counts only for a complex image (type 2), as in make_signed.
    if (a.type == 2 && a.im) mix(h, a.im[i], sizeof(float) * static_cast<size_t>(a.ny));
  }
  // The extents' values and pixel-unit states (not their bytes, which hold padding).
  for (const axis_extent* e : {&a.size_x, &a.size_y}) {
    const double v = e->value();
    const bool pixels = e->in_pixels();
    mix(h, &v, sizeof v);
    mix(h, &pixels, sizeof pixels);
  }
  // strlen stops at the terminator, so bytes past the unit's text stay out of the digest.
  mix(h, a.unit_x, std::strlen(a.unit_x));
  mix(h, a.unit_y, std::strlen(a.unit_y));
  mix(h, a.centre, sizeof a.centre);
}

// "nx x ny, mean m" of an image, to name what two results hold.
std::string image_summary(const immagini& a) {
  // Only the real plane is averaged; an empty image reports mean 0.
  double s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += a.re[i][j];
  const double n = static_cast<double>(a.nx) * a.ny;
  return std::to_string(a.nx) + "x" + std::to_string(a.ny) + ":mean=" + number(n > 0 ? s / n : 0);
}

// Commands that work on a drawn region only: with none drawn they refuse, saying so, where the
// region on the whole image is a region like any other.
struct region_row {
  const char* path;
  const char* why;
};
// Read by region_none_faults: a listed row that refuses with a message when no region is set is
// not a fault, even if it works on the whole-image region. Paths compare exactly, trailing spaces
// included.
const std::vector<region_row>& region_needed() {
  static const std::vector<region_row> rows = {
      {"Main > Edit > crop", "crops to the drawn rectangle"},
      {"Main > Edit > select  > numerical", "shows the drawn rectangle's numbers to edit"},
      {"Main > Tools > Background > Subtract > Interpolate rect ", "fits the background around the drawn selection"},
      {"Main > Tools > Background > Subtract > line by line parabolic", "fits the background around the drawn selection"},
      {"Main > Tools > Normalize > norm sides > Norm profiles (x sides)", "divides by the level beside the drawn selection"},
      {"Main > Tools > Normalize > norm sides > Rect interp (x sides)", "interpolates across the drawn selection"},
      {"Main > Tools > Profiles > Histo > histogram", "the histogram of the drawn region"},
      {"Main > Tools > Profiles > Histo > diff histog", "the histogram of the drawn region"},
      {"Main > Tools > Profiles > f1 vs f2", "pairs the pixels of the drawn regions"},
      {"Main > Tools > Profiles > max_along_y ", "a profile across the drawn region"},
      {"Main > Tools > Profiles > sum_along_x", "a profile across the drawn region"},
      {"Main > Tools > Profiles > sum_along_x_masked", "a profile across the drawn region"},
      {"Main > Tools > Profiles > sum_along_y", "a profile across the drawn region"},
      {"Main > Tools > Profiles > sum_comp_along_y", "a profile across the drawn region"},
      {"Main > Tools > Spec_curves > Morva3 > add cosine interf", "the drawn disc is the interference's support"},
      {"Window image catalogue > Image > Crop", "crops the chosen images to the drawn rectangle"},
      {"Window image catalogue > Image > Background > subtract ref area", "the drawn rectangle is the reference area"},
      {"Window image catalogue > Image > Normalize > To ref area", "the drawn rectangle is the reference area"},
      {"Window image catalogue > Image > repeat average > along x", "averages the repeats of the drawn cell"},
      {"Window image catalogue > Image > repeat average > along y", "averages the repeats of the drawn cell"},
      {"Window image catalogue > Union > align/scale > by rect (stretch ok)", "aligns on the rectangle drawn on arg2"},
      {"Window image catalogue > Union > align/scale > by rect2 (stretch)", "aligns on the rectangle drawn on arg2"},
      {"Window image catalogue > Union > align/scale > By rect 3 (no scale)", "aligns on the rectangle drawn on arg2"},
      {"Window image catalogue > Union > align/scale > By rect and magnfication", "aligns on the rectangle drawn on arg2"},
      {"Window image catalogue > Union > align/scale > By rect4", "aligns on the rectangle drawn on arg2"},
      {"Window image catalogue > Union > align/scale > Extended ", "aligns on the rectangle drawn on arg2"},
      {"Window quarv method > set v1 and v2 ", "the drawn region is around the spot that gives v1 and v2"},
  };
  return rows;
}

// Fields that take a text of any kind (a name), or the one text `only` of the bad ones, by row and
// field as the sweep numbers them.
struct text_field {
  const char* path;
  const char* field;
  const char* why;
  // nullptr exempts every typed text; otherwise only this exact text is, e.g. "1e40" in field 2 of
  // mtf_vs foc, while other texts there are still checked.
  const char* only = nullptr;
};
// Field names are compared exactly with what typed_faults receives, so "field 1" and "window field
// 1" are distinct.
const std::vector<text_field>& text_fields() {
  static const std::vector<text_field> fields = {
      {"Main > Extra > Options", "field 1", "the remote script's name (script_para), a text of any kind"},
      {"Window Options > Ok", "window field 1", "the remote script's name (script_para), a text of any kind"},
      // A step past the span of a sweep gives its first point only, as the spread series' own
      // defaults (step 10 up to 0.1) do: the slots then hold that point's values.
      {"Workbench > Simulation > probe_2d > mtf_vs foc", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_def_astig teta", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_def_apshift", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_def_apshift", "field 3", "the shift step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_def_sprd", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_coma", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_3fastig", "field 2", "the defocus step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_tetang", "field 2", "the angle step of a sweep", "1e40"},
      {"Workbench > Simulation > probe_2d > mtf_vs_tlt", "field 2", "the tilt step of a sweep", "1e40"},
  };
  return fields;
}

// List 0 is archive.count(); list 1 is what count_all() holds beyond it.
int list_count(TForm1& f, int list) { return list == 0 ? f.archive.count() : f.archive.count_all() - f.archive.count(); }

// np.interp of the points (xs, ys), xs rising, at x.
double interp(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  // Outside the span the end value is returned, as numpy.interp does by default. xs must be
  // non-empty and rising; upper_bound gives xs[k] > x >= xs[k-1], so the denominator is never 0.
  // E.g. xs {0, 2}, ys {10, 30}, x 0.5: k 1, t 0.25, result 15.
  if (x <= xs.front()) return ys.front();
  if (x >= xs.back()) return ys.back();
  const size_t k = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  const double t = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
  return ys[k - 1] + t * (ys[k] - ys[k - 1]);
}

struct point {
  int curve;
  double x, y;
};

// Reads lines starting "point ", e.g. "point 0 1.5 2" -> curve 0, x 1.5, y 2; a line whose three
// values do not all parse is dropped.
std::vector<point> points_of(const std::vector<std::string>& lines) {
  std::vector<point> out;
  for (const std::string& line : lines) {
    if (line.rfind("point ", 0) != 0) continue;
    point p{};
    std::istringstream in(line.substr(6));
    if (in >> p.curve >> p.x >> p.y) out.push_back(p);
  }
  return out;
}

// The first line starting with key and a space wins and its rest is returned; an absent key gives
// "", which callers treat as an empty value.
std::string value_of(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

}  // namespace

// Snapshots both image counts, the curve count and the raw slot and option bytes; after compares
// against them, so the watch must be made before the command runs.
watch::watch(TForm1& f)
    : images1_(list_count(f, 0)),
      images2_(list_count(f, 1)),
      curves_(f.profiles.get_count()),
      params_(params_bytes(f)),
      options_(options_bytes(f)) {}

void watch::after(TForm1& f, const char* typed, bool added, const std::vector<std::string>& messages,
                  const std::vector<std::string>& record, std::vector<std::string>& faults, std::string& lines) const {
  // Any message shown counts as told, whatever its words.
  const bool told = !messages.empty();
  // Every slot the run stored, and every real option when it changed them, is a finite number.
  for (const std::string& line : record)
    if (line.rfind("wrote slot ", 0) == 0) {
      // The slot number follows "wrote slot " (11 characters); stoi reads its leading digits.
      const int k = std::stoi(line.substr(11));
      const float v = f.param_table.get(k);
      if (!std::isfinite(v)) faults.push_back("stored " + number(v) + " in slot " + std::to_string(k));
    }
  // Options are checked only when the record says the run wrote them.
  if (std::find(record.begin(), record.end(), "wrote options") != record.end())
    for (const auto& [name, v] : real_options(f.options()))
      if (!std::isfinite(v)) faults.push_back("stored " + number(v) + " in the option " + name);
  // The slots the run changed and the options it left, for the parent to hold a run with a typed
  // text against the run without one.
  std::ostringstream o;
  // The tag marks typed runs so the parent can tell their lines from the plain run's.
  const std::string tag = typed == nullptr ? std::string("netb") : "netb typed \"" + std::string(typed) + "\"";
  const std::string params_now = params_bytes(f), options_now = options_bytes(f);
  // Walks whole floats only; the bound keeps the last read inside the snapshot.
  for (size_t k = 0; (k + 1) * sizeof(float) <= params_now.size(); k++) {
    // Bytewise, so a slot holding the same NaN as before counts as unchanged.
    if (std::memcmp(params_now.data() + k * sizeof(float), params_.data() + k * sizeof(float), sizeof(float)) == 0) continue;
    float before, after;
    std::memcpy(&before, params_.data() + k * sizeof(float), sizeof before);
    std::memcpy(&after, params_now.data() + k * sizeof(float), sizeof after);
    o << tag << " slot " << k << " " << number(before) << " " << number(after) << "\n";
  }
  if (options_now != options_) {
    // 64-bit FNV-1a offset basis; options that changed are reported by digest, not by field.
    std::uint64_t h = 1469598103934665603ull;
    mix(h, options_now.data(), options_now.size());
    o << tag << " options " << std::hex << h << std::dec << "\n";
  }
  // A typed run stops here: only its slot and option changes go back, for typed_faults to hold
  // against the plain run.
  if (typed != nullptr) {
    lines += o.str();
    return;
  }
  // What the parent compares between runs: a refusal and its message, the digest of every image,
  // curve and store, the images and curve points the run added.
  for (const std::string& m : messages) o << "netb message " << m << "\n";
  // Here any message with nothing added counts, without the notice exemptions of net_a::refused.
  o << "netb refused " << (told && !added ? 1 : 0) << "\n";
  std::uint64_t h = 1469598103934665603ull;
  std::string added_images;
  for (int list = 0; list < 2; list++) {
    const int n = list_count(f, list), from = list == 0 ? images1_ : images2_;
    for (int i = 0; i < n; i++) {
      const immagini& a = f.archive.get_image_in(i, list);
      mix_image(h, a);
      // Images at or past the count taken by the constructor are reported as added, with their
      // summaries.
      if (i >= from) added_images += " " + image_summary(a);
    }
  }
  // Only curve points enter the digest; names do not.
  for (int i = 0; i < f.profiles.get_count(); i++) {
    const profili& p = f.profiles.get_item(i);
    for (int k = 0; k < p.get_len(); k++) {
      const double xy[2] = {p.get_x(k), p.get_y(k)};
      mix(h, xy, sizeof xy);
    }
  }
  const std::string params = params_bytes(f), options = options_bytes(f);
  mix(h, params.data(), params.size());
  mix(h, options.data(), options.size());
  o << "netb digest " << std::hex << h << std::dec << "\n";
  o << "netb images" << added_images << "\n";
  int written = 0;
  // At most 5000 points in all are written across the added curves; indices are counted from the
  // first added curve, and %.17g lets each double be read back exactly.
  for (int i = curves_; i < f.profiles.get_count() && written < 5000; i++) {
    const profili& p = f.profiles.get_item(i);
    for (int k = 0; k < p.get_len() && written < 5000; k++, written++) {
      char b[120];
      std::snprintf(b, sizeof b, "netb point %d %.17g %.17g\n", i - curves_, p.get_x(k), p.get_y(k));
      o << b;
    }
  }
  lines += o.str();
}

// Trims arg1 to arg2's x span and resamples arg2 at arg1's kept x, so both curves share one grid;
// nothing changes with no chooser, an index out of range, or an empty arg2.
void put_on_arg1_grid(TForm1& f) {
  if (profchooser == nullptr) return;
  const int n = f.profiles.get_count();
  if (profchooser->arg1 < 0 || profchooser->arg1 >= n || profchooser->arg2 < 0 || profchooser->arg2 >= n) return;
  // Copies are taken, so writing one curve back does not alter what the other is built from.
  const profili c1 = f.profiles.get_item(profchooser->arg1);
  const profili c2 = f.profiles.get_item(profchooser->arg2);
  std::vector<std::pair<double, double>> b;
  for (int k = 0; k < c2.get_len(); k++) b.emplace_back(c2.get_x(k), c2.get_y(k));
  if (b.empty()) return;
  // Sorted by x, then y, because interp needs rising xs.
  std::sort(b.begin(), b.end());
  std::vector<double> bx, by;
  for (const auto& [x, y] : b) bx.push_back(x), by.push_back(y);
  profili a, c;
  for (int k = 0; k < c1.get_len(); k++) {
    const double x = c1.get_x(k);
    // Points of arg1 outside arg2's span are dropped rather than extrapolated.
    if (x < bx.front() || x > bx.back()) continue;
    a.add_point(x, c1.get_y(k));
    c.add_point(x, interp(bx, by, x));
  }
  a.set_name(c1.name_text());
  c.set_name(c2.name_text());
  f.profiles.get_item(profchooser->arg1) = a;
  f.profiles.get_item(profchooser->arg2) = c;
}

std::vector<std::string> curve_rule_faults(const std::vector<std::string>& run, const std::vector<std::string>& one_grid) {
  std::vector<std::string> out;
  const std::vector<point> got = points_of(run), want = points_of(one_grid);
  std::map<int, bool> named;  // one fault per curve
  for (const point& p : got) {
    if (named[p.curve]) continue;
    const point* match = nullptr;
    for (const point& q : want)
      if (q.curve == p.curve && std::fabs(q.x - p.x) <= 1e-9 * (1 + std::fabs(p.x))) match = &q;
    if (match == nullptr) {
      out.push_back("added a curve with a point at x = " + number(p.x) + ", where the curves put on arg1's x give none");
      named[p.curve] = true;
    } else if (!(std::fabs(match->y - p.y) <= 1e-6 * std::max(1.0, std::fabs(match->y)))) {
      out.push_back("added a curve whose y at x = " + number(p.x) + " is " + number(p.y) + ", where arg2 read at arg1's x (numpy.interp) gives " +
                    number(match->y));
      named[p.curve] = true;
    }
  }
  return out;
}

std::vector<std::string> typed_faults(const std::string& path, const std::string& field,
                                      const std::vector<std::string>& plain, const std::vector<std::string>& typed) {
  std::vector<std::string> out;
  std::map<std::string, std::string> stored;  // slot -> value the run without a typed text left
  std::string options;
  for (const std::string& line : plain) {
    std::istringstream in(line);
    std::string kind, k, before, after;
    in >> kind;
    // Records what the plain run left in each slot, as formatted text, and its options digest.
    if (kind == "slot" && in >> k >> before >> after) stored[k] = after;
    if (kind == "options") in >> options;
  }
  for (const std::string& line : typed) {
    if (line.rfind("typed \"", 0) != 0) continue;
    const size_t close = line.find('"', 7);
    if (close == std::string::npos) continue;
    const std::string text = line.substr(7, close - 7);
    // The texts "-1" and "0" are never reported.
    if (text == "-1" || text == "0") continue;
    const auto& fields = text_fields();
    if (std::any_of(fields.begin(), fields.end(), [&](const text_field& t) {
          return path == t.path && field == t.field && (t.only == nullptr || text == t.only);
        }))
      continue;
    std::istringstream in(line.substr(close + 1));
    std::string kind, k, before, after;
    in >> kind;
    // A typed run's slot change is a fault unless the plain run left the very same text in that
    // slot.
    if (kind == "slot" && in >> k >> before >> after && (!stored.count(k) || stored[k] != after))
      out.push_back("\"" + text + "\": took the typed text into the parameter table (slot " + k + ": " + before + " -> " + after +
                    (stored.count(k) ? ", where the run without it stores " + stored[k] : ", which the run without it keeps") + ")");
    std::string digest;
    // A differing options digest means the typed text reached the options.
    if (kind == "options" && in >> digest && digest != options)
      out.push_back("\"" + text + "\": took the typed text into the options, which the run without it leave otherwise");
  }
  return out;
}

std::vector<std::string> region_none_faults(const std::string& path, const std::vector<std::string>& none,
                                            const std::vector<std::string>& whole) {
  const bool refused_none = value_of(none, "refused") == "1", refused_whole = value_of(whole, "refused") == "1";
  // Refusing in both cases agrees, whatever the messages.
  if (refused_none && refused_whole) return {};
  // A listed row may refuse with a message when no region is set, whatever the whole-image run
  // did.
  if (refused_none && !value_of(none, "message").empty())
    for (const region_row& n : region_needed())
      if (path == n.path) return {};
  auto what = [](const std::vector<std::string>& lines, bool refused) {
    if (refused) return "a refusal (" + value_of(lines, "message") + ")";
    const std::string images = value_of(lines, "images");
    return images.empty() ? std::string("no image") : "images" + images;
  };
  // Otherwise both must refuse or both act, and their digests must match; a mismatch gives one
  // line quoting what each gave.
  if (refused_none != refused_whole || value_of(none, "digest") != value_of(whole, "digest"))
    return {"no region set ({0,0,0,0}) gave " + what(none, refused_none) + ", the region on the whole image " +
            what(whole, refused_whole) + ": the two must agree bit for bit"};
  return {};
}

bool series_read(const std::string& path, const std::string& fault) {
  static const char* const series[] = {"Main > Special > Stem_get_focus > FFT_method",
                                       "Main > Special > Stem_get_focus > STEM_defocus"};
  const bool listed = std::any_of(std::begin(series), std::end(series), [&](const char* p) { return path == p; });
  // Only the two listed rows, and only faults beginning with a read of arg2 or arg3, count.
  return listed && (fault.rfind("declaration: reads arg2,", 0) == 0 || fault.rfind("declaration: reads arg3,", 0) == 0);
}

// Slots holding whole counts or switches; many_digit_choices never gives them many-digit values.
const char* whole_slot(int k) {
  switch (k) {
    case 3: return "the count of TDS runs (a spin edit)";
    case 35: return "the count of TDS configurations (a spin edit)";
    case 50: case 51: return "the cell repeats along x and y (spin edits)";
    case 54: case 55: return "the probe grid in pixels";
    case 56: return "the image grid in pixels";
    case 132: return "TDS on or off (a check box)";
    case 150: return "the count of detectors (a check box per detector)";
    default: return nullptr;
  }
}

// Commands whose own need is past the sweep's headroom, in MB, with the reason.
struct memory_row {
  const char* path;
  int mb;
  const char* why;
};
const std::vector<memory_row>& memory_rows() {
  static const std::vector<memory_row> rows = {
      {"Main > Special > Analyitic > inc_plan->EVL", 256,
       "it fills its fixed displacement grid of 801 x 401 x 6 nodes (0.118 GB), whatever the operands, and takes a "
       "grid only where it fills at most half the memory left"},
  };
  return rows;
}

// {0, nullptr} when the path is not listed.
std::pair<int, const char*> memory_need(const std::string& path) {
  for (const memory_row& n : memory_rows())
    if (path == n.path) return {n.mb, n.why};
  return {0, nullptr};
}

std::vector<std::string> memory_need_paths() {
  std::vector<std::string> out;
  for (const memory_row& n : memory_rows()) out.push_back(n.path);
  return out;
}

// Variant 0 scales up slightly, any other variant scales down.
double many_digit_factor(int variant) { return variant == 0 ? 1.0000123456789 : 0.99987654321; }

// Each slot once, skipping non-finite and whole slots. A nonzero v gets v * factor rounded to
// float, kept only if the float differs, e.g. 1 becomes about 1.0000123 in variant 0; a zero slot
// gets the fixed list instead, since scaling 0 gives 0.
std::vector<many_digit_choice> many_digit_choices(TForm1& f, const std::vector<int>& slots, int variant) {
  const double factor = many_digit_factor(variant);
  const std::vector<double> for_zero = variant == 0 ? std::vector<double>{0.123456789, 1.23456789, 12.3456789, 123.456789, 0.00123456789}
                                                    : std::vector<double>{0.000123456, 0.0123456, 1.23456, 123.456};
  std::vector<many_digit_choice> out;
  for (int k : slots) {
    if (std::any_of(out.begin(), out.end(), [k](const many_digit_choice& c) { return c.slot == k; })) continue;
    const float v = f.param_table.get(k);
    if (!std::isfinite(v) || whole_slot(k) != nullptr) continue;
    many_digit_choice c{k, {}};
    if (v != 0) {
      const float w = static_cast<float>(v * factor);
      if (w != v) c.values.push_back(w);
    } else {
      for (double z : for_zero) c.values.push_back(static_cast<float>(z));
    }
    // A slot whose scaled value rounds back to itself offers nothing and is left out.
    if (!c.values.empty()) out.push_back(c);
  }
  return out;
}

}  // namespace sweep::net_b
