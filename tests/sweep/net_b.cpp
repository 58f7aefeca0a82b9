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

std::string params_bytes(TForm1& f) {
  std::string s;
  for (int k = 0; k < Param_cl::n_slots; k++) {
    const float v = f.param_table.get(k);
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return s;
}

std::string options_bytes(TForm1& f) {
  return std::string(reinterpret_cast<const char*>(&f.options), sizeof f.options);
}

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// The slots whose bytes differ, as "slot 8: 0.5 -> 0, ...".
std::string slot_changes(const std::string& before, const std::string& after) {
  std::string out;
  for (size_t k = 0; (k + 1) * sizeof(float) <= before.size() && (k + 1) * sizeof(float) <= after.size(); k++) {
    if (std::memcmp(before.data() + k * sizeof(float), after.data() + k * sizeof(float), sizeof(float)) == 0) continue;
    float x, y;
    std::memcpy(&x, before.data() + k * sizeof(float), sizeof x);
    std::memcpy(&y, after.data() + k * sizeof(float), sizeof y);
    out += (out.empty() ? "slot " : ", slot ") + std::to_string(k) + ": " + number(x) + " -> " + number(y);
  }
  return out;
}

// The options that hold real numbers, by name.
std::vector<std::pair<const char*, double>> real_options(const option_block& o) {
  return {{"tol_set", o.tol_set}, {"DFx", o.DFx},     {"DFy", o.DFy},     {"CTFA", o.CTFA},
          {"limx0", o.limx0},     {"limxf", o.limxf}, {"limy0", o.limy0}, {"limyf", o.limyf},
          {"limz0", o.limz0},     {"limzf", o.limzf}};
}

// FNV-1a over bytes.
void mix(std::uint64_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

// An image's pixels and calibration (not its region, nor its display state).
void mix_image(std::uint64_t& h, const immagini& a) {
  mix(h, &a.nx, sizeof a.nx);
  mix(h, &a.ny, sizeof a.ny);
  mix(h, &a.type, sizeof a.type);
  for (int i = 0; i < a.nx; i++) {
    if (a.re) mix(h, a.re[i], sizeof(float) * static_cast<size_t>(a.ny));
    if (a.type == 2 && a.im) mix(h, a.im[i], sizeof(float) * static_cast<size_t>(a.ny));
  }
  mix(h, &a.size_x, sizeof a.size_x);
  mix(h, &a.size_y, sizeof a.size_y);
  mix(h, a.unit_x, std::strlen(a.unit_x));
  mix(h, a.unit_y, std::strlen(a.unit_y));
  mix(h, a.centre, sizeof a.centre);
}

// "nx x ny, mean m" of an image, to name what two results hold.
std::string image_summary(const immagini& a) {
  double s = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) s += a.re[i][j];
  const double n = static_cast<double>(a.nx) * a.ny;
  return std::to_string(a.nx) + "x" + std::to_string(a.ny) + ":mean=" + number(n > 0 ? s / n : 0);
}

int list_count(TForm1& f, int list) { return list == 0 ? f.archive.count() : f.archive.count_all() - f.archive.count(); }

// np.interp of the points (xs, ys), xs rising, at x.
double interp(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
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

std::string value_of(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

}  // namespace

watch::watch(TForm1& f)
    : images1_(list_count(f, 0)),
      images2_(list_count(f, 1)),
      curves_(f.profiles.get_count()),
      params_(params_bytes(f)),
      options_(options_bytes(f)) {}

void watch::after(TForm1& f, const char* typed, bool added, bool told, const std::vector<std::string>& record,
                  std::vector<std::string>& faults, std::string& lines) const {
  // Every slot the run stored, and every real option when it changed them, is a finite number.
  for (const std::string& line : record)
    if (line.rfind("wrote slot ", 0) == 0) {
      const int k = std::stoi(line.substr(11));
      const float v = f.param_table.get(k);
      if (!std::isfinite(v)) faults.push_back("stored " + number(v) + " in slot " + std::to_string(k));
    }
  if (std::find(record.begin(), record.end(), "wrote options") != record.end())
    for (const auto& [name, v] : real_options(f.options))
      if (!std::isfinite(v)) faults.push_back("stored " + number(v) + " in the option " + name);
  // A text that is no number a command can use ("-1" and "0" may be) is refused or taken for
  // nothing: the table and the options stay as they were.
  if (typed != nullptr && std::strcmp(typed, "-1") != 0 && std::strcmp(typed, "0") != 0) {
    const std::string params = params_bytes(f);
    if (params != params_) faults.push_back("took the typed text into the parameter table (" + slot_changes(params_, params) + ")");
    if (options_bytes(f) != options_) faults.push_back("took the typed text into the options");
  }
  // What the parent compares between runs: a refusal, the digest of every image, curve and
  // store, the images and curve points the run added.
  std::ostringstream o;
  o << "netb refused " << (told && !added ? 1 : 0) << "\n";
  std::uint64_t h = 1469598103934665603ull;
  std::string added_images;
  for (int list = 0; list < 2; list++) {
    const int n = list_count(f, list), from = list == 0 ? images1_ : images2_;
    for (int i = 0; i < n; i++) {
      const immagini& a = f.archive.get_image_in(i, list);
      mix_image(h, a);
      if (i >= from) added_images += " " + image_summary(a);
    }
  }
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

void put_on_arg1_grid(TForm1& f) {
  if (profchooser == nullptr) return;
  const int n = f.profiles.get_count();
  if (profchooser->arg1 < 0 || profchooser->arg1 >= n || profchooser->arg2 < 0 || profchooser->arg2 >= n) return;
  const profili c1 = f.profiles.get_item(profchooser->arg1);
  const profili c2 = f.profiles.get_item(profchooser->arg2);
  std::vector<std::pair<double, double>> b;
  for (int k = 0; k < c2.get_len(); k++) b.emplace_back(c2.get_x(k), c2.get_y(k));
  if (b.empty()) return;
  std::sort(b.begin(), b.end());
  std::vector<double> bx, by;
  for (const auto& [x, y] : b) bx.push_back(x), by.push_back(y);
  profili a, c;
  for (int k = 0; k < c1.get_len(); k++) {
    const double x = c1.get_x(k);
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

std::vector<std::string> region_none_faults(const std::vector<std::string>& none, const std::vector<std::string>& whole) {
  const bool refused_none = value_of(none, "refused") == "1", refused_whole = value_of(whole, "refused") == "1";
  if (refused_none && refused_whole) return {};
  auto what = [](const std::vector<std::string>& lines, bool refused) {
    if (refused) return std::string("a refusal");
    const std::string images = value_of(lines, "images");
    return images.empty() ? std::string("no image") : "images" + images;
  };
  if (refused_none != refused_whole || value_of(none, "digest") != value_of(whole, "digest"))
    return {"no region set ({0,0,0,0}) gave " + what(none, refused_none) + ", the region on the whole image " +
            what(whole, refused_whole) + ": the two must agree bit for bit"};
  return {};
}

std::vector<std::pair<int, float>> many_digit_slots(TForm1& f, const std::vector<int>& slots, int variant) {
  const double factor = variant == 0 ? 1.0000123456789 : 0.99987654321;
  std::vector<std::pair<int, float>> out;
  for (int k : slots) {
    const float v = f.param_table.get(k);
    if (!std::isfinite(v) || v == std::round(v)) continue;
    const float w = static_cast<float>(v * factor);
    if (w != v && std::none_of(out.begin(), out.end(), [k](const auto& s) { return s.first == k; })) out.emplace_back(k, w);
  }
  return out;
}

}  // namespace sweep::net_b
