// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep over every command a user can start from the menus of the main window and of the
// profile workbench. Each command runs in a child process forked from a main window holding the
// standard operands, once per operand variant (standard, complex, operands that disagree, 1 x 1,
// all zero, constant, regions, curves over other x) and once per typed field of its first dialog
// with "abc", "1e40", "nan", "-1", an empty text and "0". After each run the child checks what the
// command left behind:
//   - the program goes on: no signal, no uncaught exception, under an address-space limit;
//   - a refusal (a message and nothing added) leaves every store bit-identical;
//   - every store the command's row does not name is left bit-identical (Ok without an edit
//     changes nothing);
//   - what it adds is finite, not empty, and carries the calibration its row declares;
//   - two operands that disagree are refused unless the row combines that disagreement, and what
//     it then adds still carries the calibration the row declares;
//   - what the command read and wrote over all its runs (the accessors' record) agrees with the
//     row's declaration;
//   - a degenerate operand gives no 1 x 1 or non-finite result;
//   - no more than a few thousand console lines, no run past a minute.
// Every command is its own test case (CommandSweep.<path>), and CommandSweep.TableHoldsEveryCommand
// fails when a menu holds a command that the table does not list.
#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"
#include "profiletools/profchooser.h"
#include "foundation/access_record.h"
#include "foundation/random.h"
#include "tests/support/sanitizer.h"
#include "tests/sweep/calibration_relation.h"
#include "tests/sweep/command_sweep.h"
#include "tests/sweep/header_operands.h"
#include "tests/sweep/readout_check.h"
#include "tests/sweep/net_a.h"
#include "tests/sweep/net_b.h"
#include "tests/sweep/window_sweep.h"

namespace sweep {
namespace {

// ---- the menus ----

struct leaf {
  std::string path;
  ui::MenuItem* item;
};

void walk(ui::MenuItem* m, const std::string& prefix, std::vector<leaf>& out, std::set<std::string>& seen) {
  for (int i = 0; i < m->Count(); i++) {
    ui::MenuItem* c = m->Items(i);
    if (c->IsLine()) continue;
    std::string path = prefix + c->Caption();
    if (c->Count() > 0) {
      walk(c, path + " > ", out, seen);
      continue;
    }
    if (!c->OnClick) continue;
    // Two entries of one submenu with the same caption are told apart by their order.
    for (int k = 2; seen.count(path); k++) path = prefix + c->Caption() + " #" + std::to_string(k);
    seen.insert(path);
    out.push_back({path, c});
  }
}

std::vector<leaf> leaves(TForm1& form) {
  std::vector<leaf> out;
  std::set<std::string> seen;
  walk(form.MainMenu1->Items(), "Main > ", out, seen);
  walk(form.menuarc->Items(), "Thumbnail > ", out, seen);  // the popup of a thumbnail
  form.show_profiles();
  if (profchooser != nullptr) walk(profchooser->MainMenu1->Items(), "Workbench > ", out, seen);
  return out;
}

// ---- the stores, as bytes ----

template <class T>
void put(std::string& s, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string image_bytes(const immagini& a) {
  std::string s;
  put(s, a.nx);
  put(s, a.ny);
  put(s, a.type);
  for (int i = 0; i < a.nx; i++) {
    if (a.re) s.append(reinterpret_cast<const char*>(a.re[i]), sizeof(float) * a.ny);
    if (a.type == 2 && a.im) s.append(reinterpret_cast<const char*>(a.im[i]), sizeof(float) * a.ny);
  }
  double x = 0, y = 0;
  a.get_size(x, y);
  put(s, x);
  put(s, y);
  for (int k = 0; k < 512; k++) put(s, a.get_param(k));
  char name[128] = {};
  a.get_name(name);
  s += name;
  return s;
}

std::string curve_bytes(const profili& p) {
  std::string s;
  put(s, p.get_len());
  for (int i = 0; i < p.get_len(); i++) {
    put(s, p.get_x(i));
    put(s, p.get_y(i));
  }
  s += p.name_text();
  return s;
}

struct snapshot {
  std::vector<std::string> images[2];  // archive lists 1 and 2, one entry per image
  std::vector<std::string> curves;
  std::map<std::string, std::string> other;  // params, options, supercell, waller
};

snapshot take(TForm1& f) {
  snapshot s;
  for (int list = 1; list <= 2; list++) {
    const int n = list == 1 ? f.archive.count() : f.archive.count_all() - f.archive.count();
    // The archive numbers its lists 0 (the first) and 1 (the second).
    for (int i = 0; i < n; i++) s.images[list - 1].push_back(image_bytes(f.archive.get_image_in(i, list - 1)));
  }
  for (int i = 0; i < f.profiles.get_count(); i++) s.curves.push_back(curve_bytes(f.profiles.get_item(i)));
  std::string& params = s.other["parameter table"];
  for (int k = 0; k < Param_cl::n_slots; k++) put(params, f.param_table.get(k));
  put(s.other["options"], f.options());
  std::string& cell = s.other["supercell"];
  put(cell, f.supercell().n_atoms());
  for (const atom_& a : f.supercell().atoms) {
    cell.append(a.symbol, sizeof a.symbol);
    for (double v : {a.x, a.y, a.z, a.dw, a.occupancy}) put(cell, v);
  }
  for (double v : f.supercell().box.lim) put(cell, v);
  for (double v : f.supercell().box.size) put(cell, v);
  put(cell, f.supercell().box.th);
  std::string& dw = s.other["Debye-Waller table"];
  for (int z = 0; z < waller_cl::table_size; z++) put(dw, f.dw_table.get(z));
  return s;
}

// ---- the operands ----

// The standard real image: 37 x 53 pixels over 11.1 x 37.1 nm (0.3 x 0.7 nm), smooth, no zero.
immagini pattern(int rows, int columns, double sx, double sy, bool complex, double phase = 0) {
  immagini a(rows, columns, complex ? 2 : 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) {
      a.re[i][j] = static_cast<float>(2.0 + std::sin(0.31 * i + phase) * std::cos(0.17 * j) + 0.01 * i + 0.003 * j);
      if (complex) a.im[i][j] = static_cast<float>(0.5 + 0.4 * std::cos(0.23 * i - 0.11 * j + phase));
    }
  a.set_size(sx, sy);
  // Lengths in nm and the centre off the middle (column 20, row 11), so that a result that
  // forgets its operand's units or centre shows.
  std::snprintf(a.unit_x, sizeof a.unit_x, "nm");
  std::snprintf(a.unit_y, sizeof a.unit_y, "nm");
  a.centre[0] = 20.0f;
  a.centre[1] = 11.0f;
  return a;
}

immagini filled(int rows, int columns, double v) {
  immagini a(rows, columns, 1);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < columns; j++) a.re[i][j] = static_cast<float>(v);
  a.set_size(0.3 * rows, 0.7 * columns);
  return a;
}

// The second curve runs with another phase, so that arg1 and arg2 differ over the x they share.
profili curve_of(const std::vector<double>& xs, const char* name, double phase = 0) {
  profili p;
  for (double x : xs) p.add_point(x, 2.0 + std::sin(x + phase) + 0.1 * x);
  p.set_name(name);
  return p;
}

std::vector<double> range(int n, double step) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) v.push_back(0.1 + i * step);
  return v;
}

enum class variant {
  standard, pow2, complex, mismatch, real_complex, complex_real, other_pixel, one_pixel, zeros, constant,
  curve_step, curve_disjoint, curve_overlap, curve_falling,
  region_none, region_outside, region_partly, region_whole, region_zero_frequency, region_arg1_only,
  nan_pixel, empty_supercell, signed_real, signed_complex, slot, field
};

const char* variant_name(variant v) {
  switch (v) {
    case variant::standard: return "standard operands";
    case variant::pow2: return "64 x 32 operands over 19.2 x 22.4 A";
    case variant::complex: return "complex operands";
    case variant::mismatch: return "operands that disagree in size";
    case variant::real_complex: return "a real arg1 and a complex arg2";
    case variant::complex_real: return "a complex arg1 and a real arg2";
    case variant::other_pixel: return "arg2 of arg1's count over other pixels";
    case variant::one_pixel: return "1 x 1 image, 1-point curves";
    case variant::zeros: return "all-zero image, 2-point curves";
    case variant::constant: return "constant image, curves with a repeated x";
    case variant::curve_step: return "arg2 curve on another x step";
    case variant::curve_disjoint: return "curves over disjoint x ranges";
    case variant::curve_overlap: return "curves over partly overlapping x ranges";
    case variant::curve_falling: return "curves of falling x";
    case variant::region_none: return "no region set ({0,0,0,0})";
    case variant::region_outside: return "a region wholly off the image";
    case variant::region_partly: return "a region partly off the image";
    case variant::region_whole: return "the region on the whole image";
    case variant::region_zero_frequency: return "the region on the zero frequency of a transform";
    case variant::region_arg1_only: return "a region on arg1 only";
    case variant::nan_pixel: return "a NaN in arg1 (one pixel, one curve point)";
    case variant::empty_supercell: return "an empty supercell (no atoms, no slices)";
    case variant::signed_real: return "signed operands (negative, beyond +-1)";
    case variant::signed_complex: return "signed complex operands (both planes negative, beyond +-1)";
    case variant::slot: return "parameter slot";
    case variant::field: return "typed field";
  }
  return "";
}

bool degenerate(variant v) { return v == variant::one_pixel || v == variant::zeros || v == variant::constant; }
// Variants whose two operands differ in grid or type.
bool disagreeing(variant v) {
  return v == variant::mismatch || v == variant::real_complex || v == variant::complex_real ||
         v == variant::other_pixel || v == variant::curve_step || v == variant::curve_disjoint ||
         v == variant::curve_overlap;
}

// The disagreement a variant puts between the two operands (0: none).
unsigned disagreement_of(variant v) {
  switch (v) {
    case variant::mismatch: return combine::sizes;
    case variant::real_complex: return combine::real_complex;
    case variant::complex_real: return combine::complex_real;
    case variant::other_pixel: return combine::pixels;
    case variant::curve_step: return combine::x_step;
    case variant::curve_disjoint: return combine::x_disjoint;
    case variant::curve_overlap: return combine::x_overlap;
    default: return 0;
  }
}

// A run: the variant, a typed field (of the first dialog or of the tool window) with a bad text, or
// parameter slots set before the command.
struct run_spec {
  variant v = variant::standard;
  int field = -1;
  int own_field = -1;
  std::vector<std::pair<int, float>> slots;  // slot, value
  double dw_scale = 0;                        // the Debye-Waller table scaled by this (0: as it is)
  bool browse = false;                        // the window's pages, lists and arrows browsed before the button
  bool pow2_grid = false;                     // a region variant on the 64 x 32 operands
  bool one_grid = false;                      // the two curves put on arg1's x (net_b::put_on_arg1_grid)
  int calibration = 0;                        // the operands' calibration (calibration_relation::grid)
  // The operands of a typed-field or slot run: the standard ones, or the power-of-two ones where
  // only those reach the command's dialog or its work.
  variant base = variant::standard;
};

run_spec spec_of(variant v) {
  run_spec s;
  s.v = v;
  return s;
}

// Fills the archive and the profile list for the variant and chooses the operands. Every operand
// is chosen (arg2, arg3 and the workbench's arg2 too), so that what a command reads is seen.
void set_operands(TForm1& f, const row& r, variant v, bool pow2_grid = false) {
  auto add = [&f](immagini a, const char* name) {
    a.set_name(name);
    return f.archive.add_image(a);
  };
  immagini first;
  switch (v) {
    case variant::one_pixel: first = filled(1, 1, 3.0); break;
    case variant::zeros: first = filled(37, 53, 0.0); break;
    case variant::constant: first = filled(37, 53, 2.5); break;
    case variant::pow2: first = pattern(64, 32, 19.2, 22.4, false); break;
    case variant::region_none:
    case variant::region_outside:
    case variant::region_partly:
    case variant::region_whole:
    case variant::region_zero_frequency:
    case variant::region_arg1_only:
    case variant::empty_supercell:
      first = pow2_grid ? pattern(64, 32, 19.2, 22.4, false) : pattern(37, 53, 11.1, 37.1, false);
      break;
    default:
      first = pattern(37, 53, 11.1, 37.1, v == variant::complex || v == variant::complex_real || v == variant::signed_complex);
      break;
  }
  if (v == variant::pow2 || pow2_grid) {
    std::snprintf(first.unit_x, sizeof first.unit_x, "A");
    std::snprintf(first.unit_y, sizeof first.unit_y, "A");
  }
  immagini second = v == variant::mismatch       ? pattern(29, 41, 14.5, 20.5, false)
                    : v == variant::real_complex ? pattern(37, 53, 11.1, 37.1, true, 0.7)
                    : v == variant::complex_real ? pattern(37, 53, 11.1, 37.1, false, 0.7)
                    : v == variant::other_pixel  ? pattern(37, 53, 22.2, 55.65, false, 0.7)
                    : degenerate(v)              ? immagini(first)
                    : v == variant::pow2 || pow2_grid
                        ? pattern(64, 32, 19.2, 22.4, false, 0.7)
                        : pattern(37, 53, 11.1, 37.1, v == variant::complex || v == variant::signed_complex, 0.7);
  immagini third = degenerate(v) ? immagini(first)
                   : v == variant::pow2 || pow2_grid
                       ? pattern(64, 32, 19.2, 22.4, false, 1.3)
                       : pattern(37, 53, 11.1, 37.1, v == variant::complex || v == variant::signed_complex, 1.3);
  if (v == variant::pow2 || pow2_grid)
    for (immagini* a : {&second, &third}) {
      std::snprintf(a->unit_x, sizeof a->unit_x, "A");
      std::snprintf(a->unit_y, sizeof a->unit_y, "A");
    }
  if (v == variant::signed_real || v == variant::signed_complex)
    for (immagini* a : {&first, &second, &third}) net_a::make_signed(*a);
  for (int k = 0; immagini* a : {&first, &second, &third}) header_operands::carry(*a, k++);
  // Regions (left, top, right, bottom in columns and rows, the right and bottom one past the end).
  auto region = [](immagini& a, int left, int top, int right, int bottom) {
    a.set_roi(image_rect{left, top, right, bottom});
  };
  const int columns = first.ny, rows = first.nx;
  for (immagini* a : {&first, &second, &third}) {
    switch (v) {
      case variant::region_none: region(*a, 0, 0, 0, 0); break;
      case variant::region_outside: region(*a, 200, 200, 210, 210); break;
      case variant::region_partly: region(*a, columns - 6, rows - 6, columns + 10, rows + 10); break;
      case variant::region_whole: region(*a, 0, 0, a->ny, a->nx); break;
      case variant::region_zero_frequency: region(*a, columns / 2 - 3, rows / 2 - 3, columns / 2 + 3, rows / 2 + 3); break;
      case variant::region_arg1_only:
        if (a == &first) region(*a, 5, 4, 30, 25);
        else region(*a, 0, 0, 0, 0);
        break;
      default: break;
    }
  }
  // One pixel of arg1 (and of its imaginary plane) not a number; one point of the arg1 curve.
  if (v == variant::nan_pixel) {
    first.re[first.nx / 3][first.ny / 4] = std::numeric_limits<float>::quiet_NaN();
    if (first.type == 2) first.im[first.nx / 3][first.ny / 4] = std::numeric_limits<float>::quiet_NaN();
  }
  const int i3 = add(third, "sweep arg3");
  const int i2 = add(second, "sweep arg2");
  const int i1 = add(first, "sweep arg1");
  for (int k = 0; k < 3; k++) {
    f.archive.arg_index[k] = k == 0 ? i1 : k == 1 ? i2 : i3;
    f.archive.arg_list[k] = 1;
  }
  // Curves: a smooth one of 64 points, another of 40; degenerate ones of 1 point, 2 points and a
  // repeated x; the second on another step, a disjoint or partly overlapping range; both falling.
  std::vector<double> xs = range(64, 0.1), xs2 = range(40, 0.1);
  if (v == variant::one_pixel) xs = {0.5}, xs2 = {0.5};
  if (v == variant::zeros) xs = {0.5, 0.9}, xs2 = {0.5, 0.9};
  if (v == variant::constant) xs = {0.1, 0.2, 0.2, 0.3}, xs2 = {0.1, 0.2, 0.2, 0.3};
  if (v == variant::curve_step) xs2 = range(40, 0.25);
  if (v == variant::curve_disjoint)
    for (double& x : xs2) x += 20;
  if (v == variant::curve_overlap)
    for (double& x : xs2) x += 4.5;
  if (v == variant::curve_falling) {
    std::reverse(xs.begin(), xs.end());
    std::reverse(xs2.begin(), xs2.end());
  }
  // The supercell of a command that takes or reads one: 8 atoms of Si and O on a cubic grid of 2 A
  // in a box of 4 A, two slices; empty (no atoms, no slices) as after a start without a sample.
  if (v == variant::empty_supercell) {
    f.edit_supercell() = SliceList();
  } else if (r.takes == operands::supercell || (r.reads & store::supercell)) {
    SliceList& cell = f.edit_supercell();
    cell.atoms.clear();
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 2; k++) {
          atom_ a;
          a.set_symbol((i + j + k) % 2 ? "O" : "Si");
          a.x = 1 + 2 * i, a.y = 1 + 2 * j, a.z = 1 + 2 * k, a.dw = 0.5, a.occupancy = 1;
          cell.atoms.push_back(a);
        }
    for (int k = 0; k < 3; k++) {
      cell.box.size[k] = 4;
      cell.box.lim[k] = 0;
      cell.box.cell.m[k][k] = 2;
    }
    cell.box.th = 2;
    cell.reslice(2);
  }
  const int c1 = f.profiles.get_count();
  profili arg1_curve = curve_of(xs, "sweep curve 1");
  if (v == variant::nan_pixel) {
    profili with_nan;
    for (int k = 0; k < arg1_curve.get_len(); k++)
      with_nan.add_point(arg1_curve.get_x(k), k == 9 ? std::numeric_limits<double>::quiet_NaN() : arg1_curve.get_y(k));
    with_nan.set_name("sweep curve 1");
    arg1_curve = with_nan;
  }
  profili arg2_curve = curve_of(xs2, "sweep curve 2", 0.7);
  if (v == variant::signed_real || v == variant::signed_complex) {
    arg1_curve = net_a::signed_curve(arg1_curve);
    arg2_curve = net_a::signed_curve(arg2_curve);
  }
  f.profiles.add(arg1_curve);
  f.profiles.add(arg2_curve);
  if (profchooser != nullptr) {
    profchooser->arg1 = c1;
    profchooser->arg2 = c1 + 1;
    profchooser->refresh_list();
  }
}

// ---- one run ----

const char* const bad_texts[] = {"abc", "1e40", "nan", "-1", "", "0"};
constexpr int n_bad_texts = static_cast<int>(std::size(bad_texts));

// The typed fields of a form in a fixed order: its visible edits and spin edits.
void fields_of(ui::Component& c, std::vector<ui::Control*>& out) {
  for (int i = 0; i < c.ComponentCount(); i++) {
    ui::Component* sub = c.Components(i);
    auto* edit = dynamic_cast<ui::Edit*>(sub);
    auto* spin = dynamic_cast<ui::SpinEdit*>(sub);
    if (edit != nullptr && edit->accepts_input() && !edit->ReadOnly()) out.push_back(edit);
    if (spin != nullptr && spin->accepts_input()) out.push_back(spin);
    fields_of(*sub, out);
  }
}

struct run_result {
  std::vector<std::string> faults;
  int fields = 0;      // typed fields of the first dialog
  int own_fields = 0;  // typed fields of the tool window whose button it is
  bool added = false, changed = false, told = false;  // of the first run
  std::vector<std::string> messages;
  std::set<std::string> record;  // what the first run read and wrote (report_record's lines)
  std::set<std::string> record_any;     // what any of its runs (bad texts) read and wrote
  std::set<std::string> record_result;  // what the runs that added a result read and wrote
  bool gave = false;                    // one of its runs added a result
  std::set<int> reached;                // runs (bad texts) that added or changed something
  std::vector<int> quiet;         // runs (bad texts) that added, changed and said nothing
  std::vector<std::string> net_b;  // the first run's "netb" lines (net_b::watch)
  std::vector<std::string> calib;  // the first run's "calib" lines (calibration_relation::watch)
};

// How a case starts its command: a click on a menu entry, or a tool window's button with `text`
// typed first into the window's own field `own_field` (when >= 0). A start that cannot be made
// says why.
using starter = std::function<bool(int own_field, const char* text, int& own_fields, std::string& why)>;

bool all_finite(const immagini& a) {
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      if (!std::isfinite(a.re[i][j])) return false;
      if (a.type == 2 && !std::isfinite(a.im[i][j])) return false;
    }
  return true;
}

// Pixels where either plane is not a finite number.
long non_finite_pixels(const immagini& a) {
  long n = 0;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++)
      if (!std::isfinite(a.re[i][j]) || (a.type == 2 && !std::isfinite(a.im[i][j]))) n++;
  return n;
}

// The one NaN pixel of arg1 may stay where it is or reach its neighbours (a crop, a rebin, a local
// filter, a resampling); a result where it reached further holds noise the command should refuse.
constexpr long nan_reach_pixels = 25;
constexpr int nan_reach_points = 3;

// What a result may hold that is not a finite number: nothing, or under the NaN variant a
// neighbourhood of the NaN pixel; a row's reason lets it hold more.
std::string non_finite_fault(const immagini& a, variant v, const row& r, const char* where) {
  const long bad = non_finite_pixels(a);
  if (bad == 0) return {};
  if (v != variant::nan_pixel) return std::string("added ") + where + "an image with pixels that are not finite numbers";
  if (bad <= nan_reach_pixels || r.nan_passes != nullptr) return {};
  return std::string("added ") + where + "an image where arg1's one NaN pixel became " + std::to_string(bad) +
         " of " + std::to_string(static_cast<long>(a.nx) * a.ny) + " pixels that are not finite numbers";
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-3 * std::max(std::fabs(a), std::fabs(b)) + 1e-9; }

// The slots of the parameter table that differ, as " (slots 21: 5 -> 2, ...)"; empty for other stores.
std::string changed_slots(const std::string& store_name, const snapshot& before, const snapshot& after, TForm1& f) {
  if (store_name != "parameter table") return "";
  using value = decltype(f.param_table.get(0));
  const std::string& a = before.other.at(store_name);
  const std::string& b = after.other.at(store_name);
  std::string out;
  for (size_t k = 0; (k + 1) * sizeof(value) <= a.size(); k++) {
    value x, y;
    std::memcpy(&x, a.data() + k * sizeof(value), sizeof x);
    std::memcpy(&y, b.data() + k * sizeof(value), sizeof y);
    if (std::memcmp(&x, &y, sizeof x) != 0)
      out += (out.empty() ? " (slot " : ", slot ") + std::to_string(k) + ": " + std::to_string(x) + " -> " + std::to_string(y);
  }
  return out.empty() ? out : out + ")";
}

std::string text_of(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// What differs between the calibration of an added image and the one its kind builds from arg1's
// (empty when none): same and neighbours keep arg1's grid; transposed exchanges the axes; cropped
// keeps arg1's pixel size; resampled keeps its units over a new pitch; reciprocal has pixels of
// 1 / (n d) per axis (n the result's count, d arg1's pixel) in turned units; polar has radii in
// arg1's row unit; over_extent spans arg1's field.
std::string calibration_fault(const immagini& a, const immagini& op, const geometry& g) {
  using result_geometry::kind;
  if (g.from == geometry::source::own || g.kind == kind::curve) return "";
  const double d0 = op.size_x / op.nx, d1 = op.size_y / op.ny;
  const std::string u0 = op.unit_x, u1 = op.unit_y;
  const std::string got = std::to_string(a.nx) + " x " + std::to_string(a.ny) + " pixels over " + text_of(a.size_x) +
                          " " + a.unit_x + " x " + text_of(a.size_y) + " " + a.unit_y + ", centre (" +
                          text_of(a.centre[0]) + ", " + text_of(a.centre[1]) + ")";
  auto expect = [&](bool ok, const std::string& want) { return ok ? std::string() : got + " for " + want; };
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  // An operand in pixel units (no calibration) gives results on its grid in pixel units; its
  // transforms and polar maps have no lengths to hold against it.
  if (op.in_pixel_units()) {
    if (g.kind == kind::reciprocal || g.kind == kind::polar) return "";
    return expect(a.in_pixel_units(), "pixel units, as arg1 is");
  }
  switch (g.kind) {
    case kind::same:
      return expect(a.nx == op.nx && a.ny == op.ny && near(a.size_x, op.size_x) && near(a.size_y, op.size_y) &&
                        u0 == a.unit_x && u1 == a.unit_y &&
                        (!g.centre_kept || (a.centre[0] == op.centre[0] && a.centre[1] == op.centre[1])),
                    "arg1's grid and centre (column " + text_of(op.centre[0]) + ", row " + text_of(op.centre[1]) +
                        ")");
    case kind::transposed:
      return expect(a.nx == op.ny && a.ny == op.nx && near(a.size_x, op.size_y) && near(a.size_y, op.size_x) &&
                        u1 == a.unit_x && u0 == a.unit_y,
                    "arg1's grid transposed");
    case kind::cropped:
      return expect(near(a.size_x / a.nx, d0) && near(a.size_y / a.ny, d1) && u0 == a.unit_x && u1 == a.unit_y,
                    "arg1's pixels of " + text_of(d0) + " x " + text_of(d1));
    case kind::resampled:
      return expect(positive(a.size_x) && positive(a.size_y) && u0 == a.unit_x && u1 == a.unit_y,
                    "arg1's units over a finite extent");
    case kind::reciprocal:
      return expect(near(a.size_x / a.nx, 1 / (a.nx * d0)) && near(a.size_y / a.ny, 1 / (a.ny * d1)) &&
                        "1/" + u0 == a.unit_x && "1/" + u1 == a.unit_y,
                    "pixels of 1 / (n d) = " + text_of(1 / (a.nx * d0)) + " x " + text_of(1 / (a.ny * d1)) + " 1/" +
                        u0);
    case kind::rebinned: {
      // Each pixel a whole block of arg1's: k d per axis for a whole k >= 1, the extent over the
      // whole blocks (the result's count of them).
      const double k0 = a.size_x / a.nx / d0, k1 = a.size_y / a.ny / d1;
      const auto whole = [](double k) { return std::isfinite(k) && k >= 1 - 1e-6 && near(k, std::round(k)); };
      return expect(whole(k0) && whole(k1) && a.nx * std::round(k0) <= op.nx && a.ny * std::round(k1) <= op.ny &&
                        u0 == a.unit_x && u1 == a.unit_y,
                    "blocks of arg1's pixels of " + text_of(d0) + " x " + text_of(d1) + " (a whole number of them per pixel)");
    }
    case kind::polar:
      // Radii in arg1's row unit (or a power of it, for rows of the squared radius).
      return expect(positive(a.size_x) && positive(a.size_y) && std::string(a.unit_x).rfind(u0, 0) == 0,
                    "radii in " + u0);
    case kind::over_extent:
      return expect(near(a.size_x, op.size_x) && near(a.size_y, op.size_y) && u0 == a.unit_x && u1 == a.unit_y,
                    "arg1's field");
    case kind::curve:
      break;
  }
  return "";
}

// Where a row declared to make an image of its own added one built on arg1's grid (or its
// transform, or its transpose) from the standard operands: the kind it builds, or nullptr. Such a
// row skips the calibration check; the grid of 37 x 53 pixels over 11.1 x 37.1 nm (or 64 x 32
// over 19.2 x 22.4 A) is no image's of its own by chance.
const char* built_from_arg1(const immagini& a, const immagini& arg1, const row& r, variant v) {
  const bool images = r.takes == operands::arg1 || r.takes == operands::arg12 || r.takes == operands::arg123;
  if (!(r.gives == made::own) || !images || (v != variant::standard && v != variant::pow2)) return nullptr;
  // Every new image is in pixel units as such an arg1 is: nothing tells what it is built on.
  if (arg1.in_pixel_units()) return nullptr;
  // A row that takes operands of other sizes or pixels makes each image on its own operand's grid,
  // which no one kind built from arg1 states.
  if (r.combines.excuses(combine::sizes | combine::pixels)) return nullptr;
  if (calibration_fault(a, arg1, made::rearranged).empty()) return "arg1's grid";
  if (calibration_fault(a, arg1, made::transposed).empty()) return "arg1's grid transposed";
  if (calibration_fault(a, arg1, made::reciprocal).empty()) return "the grid of arg1's transform";
  return nullptr;
}

// Every pixel (both planes) equal: an all-zero or constant image.
bool flat_image(const immagini& a) {
  if (a.nx < 1 || a.ny < 1 || a.nx * a.ny < 2) return false;
  const float r0 = a.re[0][0], i0 = a.type == 2 && a.im ? a.im[0][0] : 0.0f;
  for (int i = 0; i < a.nx; i++)
    for (int j = 0; j < a.ny; j++) {
      if (a.re[i][j] != r0) return false;
      if (a.type == 2 && a.im && a.im[i][j] != i0) return false;
    }
  return true;
}

// A curve of three points or more whose y (or x) are all one value.
bool flat_curve(const profili& p) {
  if (p.get_len() < 3) return false;
  bool same_y = true, same_x = true;
  for (int k = 1; k < p.get_len(); k++) {
    same_y = same_y && p.get_y(k) == p.get_y(0);
    same_x = same_x && p.get_x(k) == p.get_x(0);
  }
  return same_y || same_x;
}

// The region variants, run for the commands whose recording shows a region read.
constexpr variant region_variants[] = {variant::region_none,           variant::region_outside,
                                       variant::region_partly,         variant::region_whole,
                                       variant::region_zero_frequency, variant::region_arg1_only};

bool reads_region(const std::set<std::string>& record) {
  return std::any_of(record.begin(), record.end(),
                     [](const std::string& line) { return line.rfind("read region ", 0) == 0; });
}

// Whether the recording shows the supercell read or handed out for a change (an edit in place
// reads it too).
bool uses_supercell(const std::set<std::string>& record) {
  return record.count("read supercell") > 0 || record.count("wrote supercell") > 0 ||
         record.count("read on opening supercell") > 0;
}

// What the recording saw, as report lines: "read arg2", "read region arg1", "read curve 2",
// "read slot 52", "wrote slot 1", "read waller", "wrote waller", "read options", "wrote options",
// "read supercell", "wrote supercell".
void report_record(const access_record::record& rec, const immagini* args[4], std::vector<std::string>& out) {
  for (int k = 1; k <= 3; k++)
    if (rec.arg[k]) out.push_back("read arg" + std::to_string(k));
  for (const void* p : rec.regions) {
    std::string which = "a copy";
    for (int k = 1; k <= 3; k++)
      if (p == args[k]) which = "arg" + std::to_string(k);
    out.push_back("read region " + which);
  }
  for (int c : rec.curves) out.push_back("read curve " + std::to_string(c));
  for (size_t k = 0; k < rec.slots_read.size(); k++)
    if (rec.slots_read.test(k)) out.push_back("read slot " + std::to_string(k));
  for (size_t k = 0; k < rec.slots_written.size(); k++)
    if (rec.slots_written.test(k)) out.push_back("wrote slot " + std::to_string(k));
  for (size_t k = 0; k < rec.slots_read_before.size(); k++)
    if (rec.slots_read_before.test(k)) out.push_back("read on opening slot " + std::to_string(k));
  if (rec.waller_read) out.push_back("read waller");
  if (rec.waller_written) out.push_back("wrote waller");
  if (rec.options_read) out.push_back("read options");
  if (rec.options_written) out.push_back("wrote options");
  if (rec.supercell_read) out.push_back("read supercell");
  if (rec.supercell_written) out.push_back("wrote supercell");
  const char* const before[3] = {"options", "supercell", "waller"};
  for (int k = 0; k < 3; k++)
    if (rec.stores_read_before[k]) out.push_back(std::string("read on opening ") + before[k]);
}

// A window's Ok, which closes it taking what it shows: a button captioned Ok that needs no other
// click first, and is no command of its own under that caption.
bool is_ok_button(const std::string& path) {
  // The move group's "ok" of the slice generator moves the chosen atoms by one step.
  static const std::set<std::string> commands = {"Window slic_gen > ok"};
  return path.rfind("Window ", 0) == 0 && clicked_before(path) == nullptr && !commands.count(path) &&
         (path.ends_with("> Ok") || path.ends_with("> OK") || path.ends_with("> ok"));
}

struct once_result {
  bool added = false;     // an image or a curve was added
  bool changed = false;   // a store (or an image or curve there before) changed
  bool told = false;      // a message box was shown
  std::vector<std::string> messages;
  std::vector<std::string> record;
};

void limit_address_space(TForm1& f, const row& r);
void lift_address_space_limit();

// Runs in the child: the command on the variant's operands, then the promises.
void run_once(TForm1& f, const row& r, const starter& start, const run_spec& spec, int bad,
              std::vector<std::string>& faults, int& fields, int& own_fields, once_result& out) {
  const variant v = spec.v;
  const immagini arg1 = f.archive.get_arg(1);
  const immagini arg2 = r.combines.excuses(combine::on_arg2_grid) ? f.archive.get_arg(2) : immagini();
  const immagini* args[4] = {nullptr, &f.archive.get_arg(1), &f.archive.get_arg(2), &f.archive.get_arg(3)};
  int modal_forms = 0;
  headless::Responder& responder = headless::responder();
  responder.clear();
  responder.on_failure = [&faults](const std::string& m) { faults.push_back("dialog: " + m); };
  responder.fallback = [&](headless::Answer::Kind kind, const std::string& dialog) -> std::optional<headless::Answer> {
    headless::Answer a;
    a.kind = kind;
    if (kind == headless::Answer::Message) out.messages.push_back(dialog);
    if (kind == headless::Answer::Modal) {
      const bool first = modal_forms++ == 0;
      a.result = ui::mrOk;
      a.fill = [&, first](ui::Form& form) {
        std::vector<ui::Control*> typed;
        fields_of(form, typed);
        if (first) fields = static_cast<int>(typed.size());
        if (first && spec.field >= 0 && spec.field < static_cast<int>(typed.size()))
          typed[spec.field]->user_set_text(bad_texts[bad]);
        note_readouts(form, spec.field >= 0 ? bad_texts[bad] : "");
      };
      return a;
    }
    if (kind == headless::Answer::SaveFile) {
      a.files = {"sweep_out"};
      return a;
    }
    return std::nullopt;  // messages take their default button, open dialogs are cancelled
  };
  const snapshot before = take(f);
  std::vector<float> slots_before;
  for (int k = 0; k < Param_cl::n_slots; k++) slots_before.push_back(f.param_table.get(k));
  // The workbench's operands, for the rule of commands that combine curves over other x.
  std::vector<double> arg1_x;
  double arg2_lo = 0, arg2_hi = -1;
  if (profchooser != nullptr && profchooser->arg1 >= 0 && profchooser->arg1 < f.profiles.get_count() &&
      profchooser->arg2 >= 0 && profchooser->arg2 < f.profiles.get_count()) {
    const profili& c1 = f.profiles.get_item(profchooser->arg1);
    const profili& c2 = f.profiles.get_item(profchooser->arg2);
    for (int k = 0; k < c1.get_len(); k++) arg1_x.push_back(c1.get_x(k));
    for (int k = 0; k < c2.get_len(); k++) {
      arg2_lo = k == 0 ? c2.get_x(k) : std::min(arg2_lo, c2.get_x(k));
      arg2_hi = k == 0 ? c2.get_x(k) : std::max(arg2_hi, c2.get_x(k));
    }
  }
  const int messages = headless::messages_shown();
  // The command runs within its own need; the sweep's records and checks after it do not.
  limit_address_space(f, r);
  access_record::record rec;
  for (int k = 1; k <= 3; k++) rec.operand[k] = args[k];
  access_record::active = &rec;
  case_watch watch;  // what the command prints: console, message boxes, read-outs
  try {
    std::string why;
    if (!start(spec.own_field, bad_texts[bad], own_fields, why)) faults.push_back("not started: " + why);
  } catch (const std::exception& e) {
    faults.push_back(std::string("uncaught exception: ") + e.what());
  } catch (...) {
    faults.push_back("uncaught exception");
  }
  lift_address_space_limit();
  access_record::active = nullptr;
  const given bad_input{spec.field >= 0 || spec.own_field >= 0 ? bad_texts[bad] : "", v == variant::nan_pixel};
  report_record(rec, args, out.record);
  const bool told = headless::messages_shown() > messages;
  out.told = told;
  const snapshot after = take(f);
  const int added_images = static_cast<int>(after.images[0].size() + after.images[1].size()) -
                           static_cast<int>(before.images[0].size() + before.images[1].size());
  const int added_curves = static_cast<int>(after.curves.size()) - static_cast<int>(before.curves.size());
  out.added = added_images > 0 || added_curves > 0;
  const bool refused = net_a::refused(r.path, told, out.added, out.messages);
  // A refusal (a message with nothing added, or one that refuses the value, as a dialog that asks
  // again does) may quote the bad input it was given.
  const auto refuses = [&](const std::string& m) {
    return refused || !out.added || m.find("not a finite number") != std::string::npos ||
           m.find("is not a number") != std::string::npos;
  };
  for (const std::string& shown : watch.finish(out.messages, bad_input, refuses))
    faults.push_back(shown);

  // What stayed: the images and curves there before, and the other stores.
  auto kept_images = [&] {
    for (int list = 0; list < 2; list++) {
      if (after.images[list].size() < before.images[list].size()) return false;
      for (size_t i = 0; i < before.images[list].size(); i++)
        if (after.images[list][i] != before.images[list][i]) return false;
    }
    return true;
  };
  auto kept_curves = [&] {
    if (after.curves.size() < before.curves.size()) return false;
    for (size_t i = 0; i < before.curves.size(); i++)
      if (after.curves[i] != before.curves[i]) return false;
    return true;
  };
  const std::string said = out.messages.empty() ? std::string() : " after " + out.messages.front();
  std::vector<std::pair<std::string, unsigned>> others = {{"parameter table", store::params}, {"options", store::options},
                                                          {"supercell", store::supercell},
                                                          {"Debye-Waller table", store::waller}};
  // The stores a tool window keeps of its own, before and after its button's click.
  snapshot before_all = before, after_all = after;
  if (std::string(r.path).rfind("Window ", 0) == 0)
    for (const auto& [name, kept] : last_window_stores()) {
      others.emplace_back(name, kept.flag);
      before_all.other[name] = kept.before;
      after_all.other[name] = kept.after;
    }
  // A command that says no changes nothing, whatever its row lets it change on success.
  for (const auto& [name, flag] : others) {
    if (after_all.other.at(name) == before_all.other.at(name)) continue;
    out.changed = true;
    if (refused)
      faults.push_back("refused, but the " + name + " changed" + changed_slots(name, before_all, after_all, f) + said);
    else if (!(r.changes & flag))
      faults.push_back("the " + name + " changed, which the command's row does not allow" +
                       changed_slots(name, before_all, after_all, f));
  }
  // Ok in a tool window, pressed without an edit, leaves every store bit-identical.
  const std::string path = r.path;
  const bool ok_button = is_ok_button(path);
  if (ok_button && (v == variant::standard || spec.browse)) {
    const std::string when = spec.browse ? " (after browsing the window)" : std::string();
    for (const auto& [name, flag] : others)
      if (after_all.other.at(name) != before_all.other.at(name))
        faults.push_back("Ok without an edit changed the " + name + changed_slots(name, before_all, after_all, f) + when);
    if (!kept_images() || !kept_curves()) faults.push_back("Ok without an edit changed the archive or the profile list" + when);
  }
  if (!kept_images()) {
    out.changed = true;
    if (refused)
      faults.push_back("refused, but an image of the archive changed" + said);
    else if (!(r.changes & (store::archive_edit | store::view)))
      faults.push_back("an image already in the archive changed, which the command's row does not allow");
  }
  if (!kept_curves()) {
    out.changed = true;
    if (refused)
      faults.push_back("refused, but a curve of the list changed" + said);
    else if (!(r.changes & store::profiles_edit))
      faults.push_back("a curve already in the list changed, which the command's row does not allow");
  }

  // Two operands that disagree in a way the row combines: what it adds still carries the
  // calibration its row declares (and, for curves, lies where its rule puts it).
  const bool excused = disagreeing(v) && r.combines.excuses(disagreement_of(v));
  const bool check_calibration = v == variant::standard || v == variant::pow2 || excused ||
                                 std::count(std::begin(region_variants), std::end(region_variants), v) > 0;
  const immagini& grid = excused && r.combines.excuses(combine::on_arg2_grid) ? arg2 : arg1;

  // What was added: from operands that are not degenerate, a result that is all zero, constant or
  // not finite anywhere means nothing (unless the row says why it may be flat).
  const bool meaningful_inputs = !degenerate(v);
  // A flat note excuses only the case it names.
  net_a::run_case this_case;
  this_case.field = spec.field;
  this_case.typed = spec.field >= 0 ? bad_texts[bad] : nullptr;
  this_case.arg1_real = arg1.type != 2 && f.archive.get_arg(2).type != 2;
  this_case.arg1_no_negative = net_a::real_plane_no_negative(arg1);
  for (int k = 0; k < 512; k++) this_case.arg1_header.push_back(arg1.get_param(k));
  this_case.slots = slots_before;
  const bool flat_ok = net_a::flat_excused(r.path, r.flat != nullptr, this_case);
  const int n1 = f.archive.count();
  std::vector<const char*> built_kinds;  // what each added image is built on, of arg1 (nullptr: its own)
  for (int i = static_cast<int>(before.images[0].size()); i < n1; i++) {
    const immagini& a = f.archive.get_image(i);
    if (a.nx < 1 || a.ny < 1) {
      faults.push_back("added an image of no pixel");
      continue;
    }
    if (!all_finite(a)) {
      const std::string wrong = non_finite_fault(a, v, r, "");
      if (!wrong.empty()) faults.push_back(wrong);
    } else if (meaningful_inputs && !flat_ok && flat_image(a))
      faults.push_back("added a " + std::to_string(a.nx) + " x " + std::to_string(a.ny) + " image whose every pixel is " +
                       text_of(a.re[0][0]) + said);
    // A 1 x 1 result is what a pixel-by-pixel command, a crop or a resampling to the same count
    // makes of a 1 x 1 operand; anything else that gives one from a degenerate operand has
    // nothing to work on.
    if (degenerate(v) && a.nx * a.ny == 1 && !(r.gives == made::same) && !(r.gives == made::rearranged) &&
        !(r.gives == made::transposed) && !(r.gives == made::cropped) && !(r.gives == made::resampled) &&
        !(r.gives == made::rebinned) &&
        !(r.gives == made::own))
      faults.push_back("added a 1 x 1 image");
    if (check_calibration) {
      const std::string wrong = calibration_fault(a, grid, r.gives);
      if (!wrong.empty()) faults.push_back("added an image whose calibration is not its kind's: " + wrong);
    }
    built_kinds.push_back(built_from_arg1(a, arg1, r, v));
  }
  // One kind for every image added (a row whose images are of several kinds declares none).
  if (!built_kinds.empty() && built_kinds.front() != nullptr &&
      std::all_of(built_kinds.begin(), built_kinds.end(), [&](const char* k) { return k == built_kinds.front(); }))
    faults.push_back(std::string("declaration: its row declares an image of its own, but it added one on ") +
                     built_kinds.front() + ": declare what it builds, so that its calibration is checked");
  // Images of the second list (where transforms go) carry the row's kind for that list.
  for (int i = static_cast<int>(before.images[1].size()); i < f.archive.count_all() - f.archive.count(); i++) {
    const immagini& a = f.archive.get_image_in(i, 1);
    if (const std::string wrong = non_finite_fault(a, v, r, "to the second list "); !wrong.empty())
      faults.push_back(wrong);
    if (meaningful_inputs && !flat_ok && all_finite(a) && flat_image(a))
      faults.push_back("added to the second list a " + std::to_string(a.nx) + " x " + std::to_string(a.ny) +
                       " image whose every pixel is " + text_of(a.re[0][0]) + said);
    if (!check_calibration) continue;
    const std::string wrong = calibration_fault(a, grid, r.gives2.value_or(r.gives));
    if (!wrong.empty())
      faults.push_back("added to the second list an image whose calibration is not its kind's: " + wrong);
  }
  for (int i = static_cast<int>(before.curves.size()); i < f.profiles.get_count(); i++) {
    const profili& p = f.profiles.get_item(i);
    int bad = 0;
    for (int k = 0; k < p.get_len(); k++) bad += !(std::isfinite(p.get_x(k)) && std::isfinite(p.get_y(k)));
    // One NaN point may reach a few neighbours, but not half the curve or more (1 of 1 included).
    const bool spread = bad > nan_reach_points || 2 * bad >= p.get_len();
    if (bad > 0 && (v != variant::nan_pixel || (spread && r.nan_passes == nullptr)))
      faults.push_back(v == variant::nan_pixel ? "added a curve where arg1's one NaN became " + std::to_string(bad) +
                                                     " of " + std::to_string(p.get_len()) + " points that are not finite numbers"
                                               : "added a curve with points that are not finite numbers");
    else if (bad == 0 && meaningful_inputs && !flat_ok && flat_curve(p))
      faults.push_back("added a curve of " + std::to_string(p.get_len()) + " points whose every " +
                       (p.get_y(1) == p.get_y(0) ? "y is " + text_of(p.get_y(0)) : "x is " + text_of(p.get_x(0))) + said);
    if (excused && r.combines.excuses(combine::on_arg1_x) && !arg1_x.empty())
      for (int k = 0; k < p.get_len(); k++) {
        const double x = p.get_x(k);
        const bool on_arg1 = std::any_of(arg1_x.begin(), arg1_x.end(), [x](double a) { return near(a, x); });
        const double slack = 1e-9 * (std::fabs(arg2_lo) + std::fabs(arg2_hi));
        if (!on_arg1 || x < arg2_lo - slack || x > arg2_hi + slack) {
          faults.push_back("added a curve with a point at x = " + text_of(x) +
                           ", which is not one of arg1's x within arg2's range " + text_of(arg2_lo) + " .. " +
                           text_of(arg2_hi));
          break;
        }
      }
  }
  // A message that says the operands disagree, and a result all the same.
  if (told && out.added && disagreeing(v) && !excused)
    faults.push_back("said" + said + ", and added a result all the same");
  if (disagreeing(v) && !told && out.added && !excused)
    faults.push_back(std::string("combined ") + variant_name(v) + " without a word");
}

rlim_t mapped_now() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// The bytes of the operands a run is given: the three images' planes and the workbench's curves.
rlim_t operand_bytes(TForm1& f) {
  rlim_t n = 0;
  for (int k = 1; k <= 3; k++) {
    const immagini& a = f.archive.get_arg(k);
    n += static_cast<rlim_t>(a.nx) * static_cast<rlim_t>(a.ny) * sizeof(float) * (a.type == 2 ? 2 : 1);
  }
  for (int i = 0; i < f.profiles.get_count(); i++) n += static_cast<rlim_t>(f.profiles.get_item(i).get_len()) * 2 * sizeof(double);
  return n;
}

// The address space a run may map beyond what it maps once its operands are in place: the
// command's own need. A few MB (FFTW's planner wants 8 MB free before it plans; the worker pool
// and FFTW's threads run on the calling thread where no stack can be had) plus a multiple of the
// operands' bytes, and what the row declares beyond that with its reason. A command that asks
// more meets the limit.
constexpr rlim_t headroom = rlim_t{12} << 20;
constexpr rlim_t per_operand_byte = 64;

// A soft limit: the programs a command starts inherit it, and raise it to the hard limit, as their
// memory is not the command's. Set around each run of the command, from what the process maps as
// the run starts (a typed text's run after one that added results included).
void limit_address_space(TForm1& f, const row& r) {
  if (marvitel::testing::kSanitized) return;
  const rlim_t limit = mapped_now() + headroom + per_operand_byte * operand_bytes(f) +
                       (static_cast<rlim_t>(net_b::memory_need(r.path).first) << 20);
  rlimit as{};
  getrlimit(RLIMIT_AS, &as);
  as.rlim_cur = limit;
  setrlimit(RLIMIT_AS, &as);
}

void lift_address_space_limit() {
  rlimit as{};
  getrlimit(RLIMIT_AS, &as);
  as.rlim_cur = as.rlim_max;
  setrlimit(RLIMIT_AS, &as);
}

// The child's work: the operands of the variant, the slots, then the command once, or once per bad
// text typed into the field (each run starts from what the one before left, which a refusal leaves
// as it was).
void run_in_child(TForm1& f, const row& r, const starter& start, const run_spec& spec, std::string& report) {
  set_operands(f, r, spec.v == variant::field || spec.v == variant::slot ? spec.base : spec.v, spec.pow2_grid);
  calibration_relation::prepare(f, static_cast<calibration_relation::grid>(spec.calibration));
  for (const auto& [slot, value] : spec.slots) f.param_table.set(slot, value);
  if (spec.one_grid) net_b::put_on_arg1_grid(f);
  if (spec.dw_scale != 0)
    for (int z = 1; z < waller_cl::table_size; z++) f.dw_table.set(f.dw_table.get(z) * spec.dw_scale, z);
  browse_before_click = spec.browse;
  std::ostringstream o;
  int fields = 0, own_fields = 0;
  const bool typed = spec.field >= 0 || spec.own_field >= 0;
  for (int b = 0; b < (typed ? n_bad_texts : 1); b++) {
    std::vector<std::string> faults;
    once_result once;
    const net_b::watch watch(f);
    const calibration_relation::watch calibration(f);
    random_seed(20261217);  // every case draws the same numbers, so runs that must agree can
    run_once(f, r, start, spec, b, faults, fields, own_fields, once);
    std::string netb_lines;
    watch.after(f, typed ? bad_texts[b] : nullptr, once.added, once.messages, once.record, faults, netb_lines);
    if (b == 0 && !typed) calibration.after(f, once.told && !once.added, netb_lines);
    if (b == 0 || typed) o << netb_lines;
    for (const std::string& fault : faults)
      o << "fault " << (typed ? "\"" + std::string(bad_texts[b]) + "\": " : std::string()) << fault << "\n";
    if (!once.added && !once.changed && !once.told) o << "quiet " << b << "\n";
    for (const std::string& line : once.record) o << (once.added ? "result " : "any ") << line << "\n";
    if (once.added) o << "gave\n";
    if (once.added || once.changed) o << "reached " << b << "\n";
    if (b == 0) {
      o << "added " << once.added << "\n" << "changed " << once.changed << "\n" << "told " << once.told << "\n";
      for (const std::string& m : once.messages) o << "message " << m << "\n";
      for (const std::string& line : once.record) o << line << "\n";
    }
    std::fflush(stdout);
  }
  o << "fields " << fields << "\n";
  o << "own " << own_fields << "\n";
  report = o.str();
}

// Forks, runs one variant in the child and returns its report (faults, what it read, the field
// counts).
run_result run_variant(TForm1& f, const row& r, const starter& start, const run_spec& spec) {
  run_result result;
  int pipe_fds[2];
  // The programs a command starts must not hold the report pipe open past the child's end.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.faults.push_back("no pipe");
    return result;
  }
  char console_name[] = "/tmp/marvitel-sweep-XXXXXX";
  const int console = mkstemp(console_name);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so that whatever it started ends with it.
    setpgid(0, 0);
    close(pipe_fds[0]);
    dup2(console, 1);
    alarm(60);
    std::string report;
    // A failure of the sweep's own records in the child ends the child with it: back in the test
    // framework it would tear down the folder the parent shares.
    try {
      run_in_child(f, r, start, spec, report);
    } catch (const std::exception& e) {
      report = std::string("fault the sweep's own checks failed after the command: ") + e.what() + "\n";
    } catch (...) {
      report = "fault the sweep's own checks failed after the command\n";
    }
    std::fflush(stdout);
    const ssize_t written = write(pipe_fds[1], report.data(), report.size());
    (void)written;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  kill(-pid, SIGKILL);
  if (WIFSIGNALED(status))
    result.faults.push_back(WTERMSIG(status) == SIGALRM ? "ran past a minute"
                                                         : "ended by signal " + std::to_string(WTERMSIG(status)));
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result.faults.push_back("the program ended with status " + std::to_string(WEXITSTATUS(status)));
  // The console: at most a few thousand lines.
  int lines = 0;
  {
    std::ifstream in(console_name);
    for (std::string line; std::getline(in, line);) lines++;
  }
  close(console);
  unlink(console_name);
  if (lines > 5000) result.faults.push_back("printed " + std::to_string(lines) + " console lines");
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("fields ", 0) == 0) result.fields = std::stoi(line.substr(7));
    else if (line.rfind("own ", 0) == 0) result.own_fields = std::stoi(line.substr(4));
    else if (line.rfind("fault ", 0) == 0) result.faults.push_back(line.substr(6));
    else if (line.rfind("quiet ", 0) == 0) result.quiet.push_back(std::stoi(line.substr(6)));
    else if (line.rfind("added ", 0) == 0) result.added = line.substr(6) == "1";
    else if (line.rfind("changed ", 0) == 0) result.changed = line.substr(8) == "1";
    else if (line.rfind("told ", 0) == 0) result.told = line.substr(5) == "1";
    else if (line.rfind("message ", 0) == 0) result.messages.push_back(line.substr(8));
    else if (line.rfind("read ", 0) == 0 || line.rfind("wrote ", 0) == 0) result.record.insert(line);
    else if (line == "gave") result.gave = true;
    else if (line.rfind("netb ", 0) == 0) result.net_b.push_back(line.substr(5));
    else if (line.rfind("calib ", 0) == 0) result.calib.push_back(line.substr(6));
    else if (line.rfind("reached ", 0) == 0) result.reached.insert(std::stoi(line.substr(8)));
    else if (line.rfind("any ", 0) == 0) result.record_any.insert(line.substr(4));
    else if (line.rfind("result ", 0) == 0) {
      result.record_any.insert(line.substr(7));
      result.record_result.insert(line.substr(7));
    }
  }
  return result;
}

// What the recording of every run of a row shows against its declaration: the operands it reads
// and the stores it writes. `record` is what any run read and wrote; `from_results` what the runs
// that gave a result read. An operand the row declares is missed only when no run that gave a
// result read it (a refusal may stop before it reads it); the images a workbench command takes
// from the archive are its own input.
std::vector<std::string> declaration_faults(const row& r, const std::set<std::string>& record,
                                            const std::set<std::string>& from_results, bool gave_result) {
  std::vector<std::string> out;
  auto has = [&](const std::string& line) { return record.count(line) > 0; };
  auto has_in_result = [&](const std::string& line) { return from_results.count(line) > 0; };
  const bool two = r.takes == operands::arg12 || r.takes == operands::arg123;
  const char* declared = r.takes == operands::none      ? "no operand"
                         : r.takes == operands::arg1    ? "one operand (arg1)"
                         : r.takes == operands::arg12   ? "arg1 and arg2"
                         : r.takes == operands::arg123  ? "arg1, arg2 and arg3"
                         : r.takes == operands::curve   ? "the arg1 curve"
                         : r.takes == operands::curves2 ? "the arg1 and arg2 curves"
                                                        : "the supercell";
  const bool curve_row = r.takes == operands::curve || r.takes == operands::curves2;
  if (has("read arg1") && r.takes == operands::none)
    out.push_back("declaration: reads arg1, but its row declares no operand");
  if (has("read arg2") && !two && !curve_row)
    out.push_back(std::string("declaration: reads arg2, but its row declares ") + declared);
  if (has("read arg3") && r.takes != operands::arg123 && !curve_row)
    out.push_back(std::string("declaration: reads arg3, but its row declares ") + declared);
  if (two && !has_in_result("read arg2") && gave_result)
    out.push_back(std::string("declaration: its row declares ") + declared + ", but it reads no arg2");
  if (r.takes == operands::arg123 && !has_in_result("read arg3") && gave_result)
    out.push_back(std::string("declaration: its row declares ") + declared + ", but it reads no arg3");
  if (has("read curve 2") && r.takes != operands::curves2)
    out.push_back(std::string("declaration: reads the workbench's arg2 curve, but its row declares ") + declared);
  if (r.takes == operands::curves2 && !has_in_result("read curve 2") && gave_result)
    out.push_back(std::string("declaration: its row declares ") + declared + ", but it reads no arg2 curve");
  std::string written;
  for (const std::string& line : record)
    if (line.rfind("wrote slot ", 0) == 0) written += (written.empty() ? "" : ", ") + line.substr(11);
  if (!written.empty() && !(r.changes & store::params))
    out.push_back("declaration: stores parameter slots " + written + ", but its row declares no change of the table");
  if (has("wrote waller") && !(r.changes & store::waller))
    out.push_back("declaration: stores the Debye-Waller table, but its row declares no change of it");
  if (has("wrote options") && !(r.changes & store::options))
    out.push_back("declaration: changes the options, but its row declares no change of them");
  if (has("wrote supercell") && !(r.changes & store::supercell))
    out.push_back("declaration: changes the supercell, but its row declares no change of it");
  // The stores read besides the operands, both ways. A store handed out for a change counts as
  // read as well (an edit in place reads what it changes), and so does one a tool window read as it
  // opened (its buttons work on what it shows); one read is declared in `reads`, the supercell also
  // by taking it as the operand.
  struct read_store {
    unsigned flag;
    const char* line;
    const char* name;
  };
  for (const read_store& s : {read_store{store::options, "options", "the options"},
                              read_store{store::supercell, "supercell", "the supercell"},
                              read_store{store::waller, "waller", "the Debye-Waller table"}}) {
    const bool declared = (r.reads & s.flag) || (s.flag == store::supercell && r.takes == operands::supercell);
    const bool read = has(std::string("read ") + s.line);
    const bool used = read || has(std::string("wrote ") + s.line) || has(std::string("read on opening ") + s.line);
    if (read && !declared)
      out.push_back(std::string("declaration: reads ") + s.name + ", but its row declares no read of it");
    if (declared && !used)
      out.push_back(std::string("declaration: its row declares a read of ") + s.name + ", but no run read it" +
                    (s.flag == store::supercell && r.takes == operands::supercell ? " (it takes the supercell)" : ""));
  }
  return out;
}

// Parameter settings for the slots a command reads: each at 0 and negative, and the pairs past a
// physical limit (an extent of 0, probe grids of 200 and 16 pixels, detector and aperture inner at
// or past outer, a detector ring past the band limit).
struct slot_setting {
  std::vector<std::pair<int, float>> values;
  std::string what;
};

std::vector<slot_setting> slot_settings(TForm1& f, const std::set<std::string>& record) {
  std::vector<int> read;
  for (const std::string& line : record)
    if (line.rfind("read slot ", 0) == 0) read.push_back(std::stoi(line.substr(10)));
  std::sort(read.begin(), read.end());
  // The slots with a physical limit first, then the others, at most 8 slots in all.
  const std::set<int> limited = {4, 5, 6, 11, 22, 52, 53, 54, 55};
  std::stable_partition(read.begin(), read.end(), [&](int k) { return limited.count(k) > 0; });
  if (read.size() > 8) read.resize(8);
  std::vector<slot_setting> out;
  auto add = [&](std::vector<std::pair<int, float>> values, const std::string& what) {
    out.push_back({std::move(values), what});
  };
  const std::set<int> chosen(read.begin(), read.end());
  for (int k : read) {
    const float now = f.param_table.get(k);
    const std::string name = "slot " + std::to_string(k);
    if (now != 0) add({{k, 0.0f}}, name + " at 0");
    add({{k, now > 0 ? -now : now < 0 ? now : -1.0f}}, name + " negative");
  }
  if (chosen.count(54) || chosen.count(55)) {
    add({{54, 200.0f}, {55, 200.0f}}, "slots 54, 55 (probe grid) at 200 pixels");
    add({{54, 16.0f}, {55, 16.0f}}, "slots 54, 55 (probe grid) at 16 pixels");
  }
  if (chosen.count(4) || chosen.count(5)) {
    add({{4, 300.0f}, {5, 220.0f}}, "slot 4 (detector inner) 300 past slot 5 (outer) 220");
    add({{4, 4000.0f}, {5, 5000.0f}}, "slots 4, 5 (detector ring) past the band limit");
  }
  if (chosen.count(6) || chosen.count(11)) add({{11, 20.0f}, {6, 11.9f}}, "slot 11 (aperture inner) 20 past slot 6 (outer) 11.9");
  if (chosen.count(22)) add({{22, 50000.0f}}, "slot 22 (objective aperture) past the band limit");
  return out;
}

// The message quotes the value the slot holds (as the dialog field that shows the slot does):
// the number standing alone.
bool names_value(const std::string& message, const std::string& value) {
  for (size_t at = message.find(value); at != std::string::npos; at = message.find(value, at + 1)) {
    const auto part_of_number = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-'; };
    const bool alone_before = at == 0 || !part_of_number(message[at - 1]);
    const bool alone_after = at + value.size() >= message.size() || !part_of_number(message[at + value.size()]) ||
                             (message[at + value.size()] == '.' && (at + value.size() + 1 >= message.size() ||
                                                                    !std::isdigit(static_cast<unsigned char>(message[at + value.size() + 1]))));
    if (alone_before && alone_after) return true;
  }
  return false;
}

// The message names slot k: "slot 54", "slots 54, 55" or the number standing alone.
bool names_slot(const std::string& message, int k) {
  const std::string n = std::to_string(k);
  for (size_t at = message.find(n); at != std::string::npos; at = message.find(n, at + 1)) {
    const bool alone_before = at == 0 || !std::isdigit(static_cast<unsigned char>(message[at - 1]));
    const bool alone_after =
        at + n.size() >= message.size() || !std::isdigit(static_cast<unsigned char>(message[at + n.size()]));
    if (alone_before && alone_after &&
        (message.find("slot") != std::string::npos || message.find("parameter") != std::string::npos))
      return true;
  }
  return false;
}

// ---- how many commands each variant family reaches ----

// Per family: commands it ran on, and those of them where it reached the command's work. Each case
// adds its own to these counts and, under ctest (a process per case), to a file of its own in the
// build's folder for them, which CommandSweepReach.DISABLED_Counts sums after the last case.
std::map<std::string, std::pair<int, int>>& reach_counts() {
  static std::map<std::string, std::pair<int, int>> counts;
  return counts;
}

void note_reach(const std::string& path, const std::map<std::string, bool>& reach) {
  std::string lines;
  for (const auto& [family, yes] : reach) {
    auto& [ran, reached] = reach_counts()[family];
    ran++;
    reached += yes ? 1 : 0;
    lines += std::string(yes ? "1\t" : "0\t") + family + "\n";
  }
  const char* dir = MARVITEL_SWEEP_REACH_DIR;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  char name[32];
  std::snprintf(name, sizeof name, "%016zx.txt", std::hash<std::string>{}(path));
  std::ofstream(std::filesystem::path(dir) / name) << lines;
}

// The counts, one line per family; a family that ran on ten commands or more and reached none is
// named at the end.
std::string reach_report(const std::map<std::string, std::pair<int, int>>& counts, std::vector<std::string>& idle) {
  std::string out;
  for (const auto& [family, n] : counts) {
    char line[200];
    std::snprintf(line, sizeof line, "%-48s reached %4d of %4d commands\n", family.c_str(), n.second, n.first);
    out += line;
    if (n.first >= 10 && n.second == 0) idle.push_back(family);
  }
  return out;
}

// Prints the counts when one process ran more than one case (the whole binary, not ctest).
class ReachPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    int cases = 0;
    for (const auto& [family, n] : reach_counts()) cases = std::max(cases, n.first);
    if (cases < 2) return;
    std::vector<std::string> idle;
    std::printf("Commands each variant family of the sweep reached:\n%s", reach_report(reach_counts(), idle).c_str());
    for (const std::string& family : idle) std::printf("  %s reached no command\n", family.c_str());
  }
};
const auto* const reach_printer = ::testing::AddGlobalTestEnvironment(new ReachPrinter);

// Sums the files the cases of a ctest run left (run after them all) and prints the counts; fails
// when a family reached no command, as it then checks nothing.
TEST(CommandSweepReach, DISABLED_Counts) {
  const char* dir = MARVITEL_SWEEP_REACH_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sweep ran";
  std::map<std::string, std::pair<int, int>> counts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.size() > 2) {
        auto& [ran, reached] = counts[line.substr(2)];
        ran++;
        reached += line[0] == '1' ? 1 : 0;
      }
  }
  std::vector<std::string> idle;
  std::printf("Commands each variant family of the sweep reached:\n%s", reach_report(counts, idle).c_str());
  for (const std::string& family : idle) ADD_FAILURE() << family << " reached no command";
}

// ---- the test cases ----

class CommandSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    ::testing::internal::GetCapturedStdout();
    form = Form1;
  }
  void TearDown() override {
    headless::responder().fallback = nullptr;
    ::testing::internal::CaptureStdout();
    form->Free();
    ::testing::internal::GetCapturedStdout();
  }
  TForm1* form = nullptr;
};

class SweepOne : public CommandSweep {
 public:
  explicit SweepOne(const row* r) : r_(r) {}
  void TestBody() override {
    if (r_->not_started != nullptr) GTEST_SKIP() << "not started: " << r_->not_started;
    ::testing::internal::CaptureStdout();
    const std::vector<leaf> all = leaves(*form);
    ::testing::internal::GetCapturedStdout();
    // A menu entry, or the button of a tool window opened by its menu entry.
    const window* w = window_of(r_->path);
    const std::string entry = w != nullptr ? w->opened_by.front() : r_->path;
    ui::MenuItem* item = nullptr;
    for (const leaf& l : all)
      if (l.path == entry) item = l.item;
    ASSERT_NE(item, nullptr) << "no menu entry " << entry;
    starter start = [item, thumbnail = std::string(r_->path).rfind("Thumbnail > ", 0) == 0](int, const char*, int&,
                                                                                             std::string&) {
      if (thumbnail) open_thumbnail_popup();
      item->Click();
      return true;
    };
    if (w != nullptr)
      start = [item, w, path = std::string(r_->path)](int own_field, const char* text, int& own_fields,
                                                       std::string& why) {
        return start_window_button(item, *w, path, own_field, text, own_fields, why);
      };
    std::vector<std::string> faults;
    const std::string path = r_->path;
    // What every run read and wrote, and what the runs that gave a result read.
    std::set<std::string> read_any, read_result;
    bool gave = false;
    auto note = [&](const run_result& res, const std::string& what) {
      gave = gave || res.gave;
      for (const std::string& f : res.faults) faults.push_back(what + ": " + f);
      read_any.insert(res.record_any.begin(), res.record_any.end());
      read_result.insert(res.record_result.begin(), res.record_result.end());
    };
    const run_result first = run_variant(*form, *r_, start, run_spec{});
    note(first, variant_name(variant::standard));
    // Per variant family, whether a run of it reached the command's work (added or changed something).
    std::map<std::string, bool> reach;
    auto reached = [&reach](const std::string& family, bool yes) { reach[family] = reach[family] || yes; };
    reached(variant_name(variant::standard), !first.reached.empty());
    const bool images = r_->takes == operands::arg1 || r_->takes == operands::arg12 || r_->takes == operands::arg123;
    const bool two = r_->takes == operands::arg12 || r_->takes == operands::arg123;
    const bool curves = r_->takes == operands::curve || r_->takes == operands::curves2;
    std::vector<variant> others;
    if (images) others.insert(others.end(), {variant::pow2, variant::complex});
    if (images || curves) others.insert(others.end(), {variant::one_pixel, variant::zeros, variant::constant, variant::nan_pixel});
    if (images) others.push_back(variant::signed_complex);
    if (images || curves) others.push_back(variant::signed_real);
    if (two) others.insert(others.end(), {variant::mismatch, variant::real_complex, variant::complex_real, variant::other_pixel});
    if (curves) others.push_back(variant::curve_falling);
    if (r_->takes == operands::curves2)
      others.insert(others.end(), {variant::curve_step, variant::curve_disjoint, variant::curve_overlap});
    // A run that adds nothing, changes nothing and says nothing, where the standard operands gave a
    // result, refused without saying why.
    auto silent = [&](const run_result& res, const std::string& what, bool typed = false) {
      if (!first.added || !res.faults.empty()) return;
      for (int b : res.quiet)
        faults.push_back(what + (typed ? " \"" + std::string(bad_texts[b]) + "\"" : std::string()) +
                         ": added nothing and said nothing");
    };
    // What the runs read of the regions: the standard one, and the 64 x 32 one for a command that
    // takes only sizes of a power of two.
    bool region_read = reads_region(first.record), region_read_pow2 = false;
    // A command that works on power-of-two operands only gets its dialog and its slots tried on them.
    run_result pow2_run;
    std::map<variant, std::vector<std::string>> netb_of;  // each variant's "netb" lines
    for (variant v : others) {
      const run_result res = run_variant(*form, *r_, start, spec_of(v));
      netb_of[v] = res.net_b;
      if (v == variant::pow2) pow2_run = res;
      note(res, variant_name(v));
      reached(variant_name(v), !res.reached.empty());
      silent(res, variant_name(v));
      if (v == variant::pow2) region_read_pow2 = reads_region(res.record);
    }
    // The calibration relations (calibration_relation.cpp): pixels 3 times larger, an extent of
    // exactly 1 A, pixel units.
    if (images) {
      bool values = first.fields == 0 && first.own_fields == 0 && r_->reads == none_else;
      for (const std::string& line : first.record) values = values && line.rfind("read slot", 0) != 0;
      const char* parked = calibration_relation::parked(path);
      bool parked_seen = false;
      const auto run_grid = [&](calibration_relation::grid g) {
        run_spec spec;
        spec.calibration = static_cast<int>(g);
        const run_result res = run_variant(*form, *r_, start, spec);
        // Its faults only: what these runs read is not the row's declaration's business.
        if (parked != nullptr)
          parked_seen = parked_seen || !res.faults.empty();
        else
          for (const std::string& f : res.faults) faults.push_back(std::string(calibration_relation::grid_name(g)) + ": " + f);
        return res.calib;
      };
      const std::vector<std::string> relation = calibration_relation::faults(*r_, first.calib, values, run_grid);
      if (parked == nullptr)
        faults.insert(faults.end(), relation.begin(), relation.end());
      else if (relation.empty() && !parked_seen)
        faults.push_back(std::string("its parked calibration fault (") + parked + ") no longer shows: take the note out");
    }
    // Curves combined on arg1's x: each y as the same curves put on arg1's x give it.
    if (r_->combines.excuses(combine::on_arg1_x))
      for (variant v : {variant::curve_step, variant::curve_overlap}) {
        if (!netb_of.count(v) || !r_->combines.excuses(disagreement_of(v))) continue;
        run_spec spec = spec_of(v);
        spec.one_grid = true;
        const run_result res = run_variant(*form, *r_, start, spec);
        note(res, std::string(variant_name(v)) + ", put on arg1's x");
        for (const std::string& fault : net_b::curve_rule_faults(netb_of[v], res.net_b))
          faults.push_back(std::string(variant_name(v)) + ": " + fault);
      }
    // Every region variant, for every command seen to read a region (and for no other: a command
    // that never looks at a region gives the standard run's result on each).
    if (region_read || region_read_pow2)
      for (variant v : region_variants) {
        run_spec spec = spec_of(v);
        spec.pow2_grid = !region_read;
        const run_result res = run_variant(*form, *r_, start, spec);
        const std::string what = std::string(variant_name(v)) + (spec.pow2_grid ? " (64 x 32)" : "");
        note(res, what);
        reached(variant_name(v), !res.reached.empty());
        silent(res, what);
        netb_of[v] = res.net_b;
      }
    // Every command seen to read the supercell, on an empty one (as after a start without a
    // sample): a refusal that says why and changes nothing, or a result that means something.
    if (uses_supercell(first.record) || uses_supercell(pow2_run.record)) {
      run_spec spec = spec_of(variant::empty_supercell);
      spec.pow2_grid = !uses_supercell(first.record);
      run_result res = run_variant(*form, *r_, start, spec);
      // A button the window keeps disabled without a sample refuses the empty supercell.
      std::erase_if(res.faults, [](const std::string& f) { return f.rfind("not started: the button is hidden", 0) == 0; });
      note(res, variant_name(variant::empty_supercell));
      reached(variant_name(variant::empty_supercell), !res.reached.empty());
      silent(res, variant_name(variant::empty_supercell));
    }
    if (images)
      if (const std::string why = net_a::refused_on_every_standard_operand(
              r_->path, net_a::refused(r_->path, first.told, first.added, first.messages),
              net_a::refused(r_->path, pow2_run.told, pow2_run.added, pow2_run.messages),
              first.messages, pow2_run.messages);
          !why.empty())
        faults.push_back(why);
    if (netb_of.count(variant::region_none) && netb_of.count(variant::region_whole))
      for (const std::string& fault : net_b::region_none_faults(path, netb_of[variant::region_none], netb_of[variant::region_whole]))
        faults.push_back(fault);
    const bool on_pow2 = first.reached.empty() && first.fields == 0 && (pow2_run.fields > 0 || !pow2_run.reached.empty());
    const run_result& base_run = on_pow2 ? pow2_run : first;
    const variant base = on_pow2 ? variant::pow2 : variant::standard;
    for (int k = 0; k < first.own_fields && k < 6; k++) {
      run_spec spec = spec_of(variant::field);
      spec.own_field = k;
      const run_result res = run_variant(*form, *r_, start, spec);
      note(res, "window field " + std::to_string(k + 1) + " typed as");
      for (const std::string& fault : net_b::typed_faults(path, "window field " + std::to_string(k + 1), first.net_b, res.net_b))
        faults.push_back("window field " + std::to_string(k + 1) + " typed as " + fault);
      for (int b = 0; b < n_bad_texts; b++)
        reached("window field typed \"" + std::string(bad_texts[b]) + "\"", res.reached.count(b) > 0);
    }
    for (int k = 0; k < base_run.fields && k < 6; k++) {
      run_spec spec = spec_of(variant::field);
      spec.field = k;
      spec.base = base;
      const run_result res = run_variant(*form, *r_, start, spec);
      note(res, "field " + std::to_string(k + 1) + " typed as");
      for (const std::string& fault : net_b::typed_faults(path, "field " + std::to_string(k + 1), base_run.net_b, res.net_b))
        faults.push_back("field " + std::to_string(k + 1) + " typed as " + fault);
      for (int b = 0; b < n_bad_texts; b++)
        reached("dialog field typed \"" + std::string(bad_texts[b]) + "\"", res.reached.count(b) > 0);
      silent(res, "field " + std::to_string(k + 1) + " typed as", true);
    }
    // Every slot the command reads, at 0, negative and past its physical limit: a refusal naming
    // the slot, or a result that means something (the promises above).
    if (path.rfind("Window ", 0) != 0)
      for (const slot_setting& set : slot_settings(*form, base_run.record)) {
        run_spec spec = spec_of(variant::slot);
        spec.slots = set.values;
        spec.base = base;
        const run_result res = run_variant(*form, *r_, start, spec);
        note(res, set.what);
        reached("parameter slots at 0, negative or past a limit", !res.reached.empty());
        silent(res, set.what);
        // A refusal the standard operands meet as well (a missing program, memory) is not the slot's.
        const bool same_as_standard = base_run.told && !base_run.added && !base_run.messages.empty() &&
                                      !res.messages.empty() && res.messages.front() == base_run.messages.front();
        if (res.told && !res.added && !same_as_standard) {
          bool named = false;
          // The slot by number, or the dialog field that shows it, quoting the value.
          for (const std::string& m : res.messages)
            for (const auto& [slot, value] : set.values)
              named = named || names_slot(m, slot) || names_value(m, text_of(value));
          if (!named)
            faults.push_back(set.what + ": refused without naming the slot" +
                             (res.messages.empty() ? std::string() : " (" + res.messages.front() + ")"));
        }
      }
    // Ok without an edit: after browsing the window's pages, lists and arrows, and with the stores
    // holding values of many digits.
    const bool ok_button = is_ok_button(path);
    if (ok_button) {
      run_spec spec;
      spec.browse = true;
      const run_result browsed = run_variant(*form, *r_, start, spec);
      note(browsed, "browsed");
      reached("Ok after browsing the window", !browsed.reached.empty());
      // A run where Ok said something the start-up values did not make it say: refused.
      auto refused_ok = [&](const run_result& res) {
        return std::any_of(res.messages.begin(), res.messages.end(), [&](const std::string& m) {
          return std::find(first.messages.begin(), first.messages.end(), m) == first.messages.end();
        });
      };
      if (refused_ok(browsed))
        faults.push_back("Ok after browsing the window and back said " + browsed.messages.back() +
                         ", where Ok took the start-up values without browsing");
      std::vector<int> read;
      for (const std::string& line : first.record) {
        if (line.rfind("read slot ", 0) == 0) read.push_back(std::stoi(line.substr(10)));
        if (line.rfind("read on opening slot ", 0) == 0) read.push_back(std::stoi(line.substr(21)));
      }
      // Values of many digits chosen per slot so that Ok accepts them all together (found by
      // halving the slots a refusal names no slot of), then the window browsed with them: Ok keeps
      // every one bit for bit. The Debye-Waller table (slot -1 here) is scaled as a whole.
      // Slots that start at a value other than a whole number, and that Ok refused at that value
      // scaled by a factor close to 1, per variant: refused both up and down, the field refuses
      // the value it shows.
      std::map<int, int> refused_near_start;
      for (int digits = 0; digits < 2; digits++) {
        std::vector<net_b::many_digit_choice> choices = net_b::many_digit_choices(*form, read, digits);
        // A window may copy the whole table as it opens, past the recording: it is scaled for every Ok.
        choices.push_back({-1, {static_cast<float>(net_b::many_digit_factor(digits))}});
        auto spec_of_values = [&](const std::vector<std::pair<int, float>>& values) {
          run_spec s;
          for (const auto& [k, value] : values) {
            if (k >= 0) s.slots.emplace_back(k, value);
            else s.dw_scale = net_b::many_digit_factor(digits);
          }
          return s;
        };
        auto held_of = [](const std::vector<std::pair<int, float>>& values) {
          std::string held;
          for (const auto& [k, value] : values) {
            char b[48];
            std::snprintf(b, sizeof b, "%.9g", value);
            held += (held.empty() ? "" : ", ") + (k >= 0 ? "slot " + std::to_string(k) + " = " + b
                                                         : std::string("the Debye-Waller table x ") + b);
          }
          return held;
        };
        std::vector<std::pair<int, float>> chosen;
        std::function<void(std::vector<net_b::many_digit_choice>)> add = [&](std::vector<net_b::many_digit_choice> group) {
          if (group.empty()) return;
          std::vector<std::pair<int, float>> trial = chosen;
          for (const net_b::many_digit_choice& c : group) trial.emplace_back(c.slot, c.values.front());
          const run_result res = run_variant(*form, *r_, start, spec_of_values(trial));
          note(res, "stores of many digits (" + held_of(trial) + ")");
          if (!refused_ok(res)) {
            chosen = trial;
            return;
          }
          if (group.size() == 1) {
            group.front().values.erase(group.front().values.begin());
            if (!group.front().values.empty()) add(group);
            return;
          }
          const auto half = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
          add(std::vector<net_b::many_digit_choice>(group.begin(), half));
          add(std::vector<net_b::many_digit_choice>(half, group.end()));
        };
        add(choices);
        for (const net_b::many_digit_choice& c : choices) {
          const float v = c.slot >= 0 ? form->param_table.get(c.slot) : 0.0f;
          const bool kept = std::any_of(chosen.begin(), chosen.end(), [&](const auto& p) { return p.first == c.slot; });
          if (c.slot >= 0 && v != std::round(v) && !kept && ++refused_near_start[c.slot] == 2)
            faults.push_back("Ok refuses slot " + std::to_string(c.slot) + " at its start-up value " + text_of(v) +
                             " scaled up or down by about 1e-5: the field refuses what it shows");
        }
        const std::string what = "stores of many digits (" + held_of(chosen) + ")";
        reached(digits == 0 ? "Ok with stores of the digits 1.23456789" : "Ok with stores of the digits 0.000123456",
                !chosen.empty());
        if (chosen.empty()) continue;
        run_spec browse_many = spec_of_values(chosen);
        browse_many.browse = true;
        const run_result res = run_variant(*form, *r_, start, browse_many);
        note(res, what + " after browsing the window");
        if (refused_ok(res))
          faults.push_back(what + ": Ok after browsing the window and back said " + res.messages.back() +
                           ", where Ok took these values without browsing");
      }
    }
    for (const std::string& d : declaration_faults(*r_, read_any, read_result, gave))
      if (!net_b::series_read(path, d)) faults.push_back(d);
    note_reach(r_->path, reach);
    if (const char* known = r_->known_fault != nullptr ? r_->known_fault : net_a::known_fault(r_->path)) {
      if (!faults.empty()) GTEST_SKIP() << "known fault: " << known << " (seen: " << faults.front() << ")";
      ADD_FAILURE() << r_->path << ": its known fault (" << known << ") no longer shows: remove it from the row";
      return;
    }
    for (const std::string& f : faults) ADD_FAILURE() << r_->path << ": " << f;
  }

 private:
  const row* r_;
};

// Prints, for every row started, the stores its standard run reads besides its operands against
// what its row declares, as lines to paste into the tables' read lists (a row that differs is
// named: "reads: <path>: options supercell waller (declared: ...)"). Run by hand when rows change.
TEST_F(CommandSweep, DISABLED_PrintStoreReads) {
  ::testing::internal::CaptureStdout();
  const std::vector<leaf> all = leaves(*form);
  ::testing::internal::GetCapturedStdout();
  std::vector<const row*> rows;
  for (const row& r : table()) rows.push_back(&r);
  for (const row& r : window_table()) rows.push_back(&r);
  auto names = [](unsigned flags) {
    std::string out;
    if (flags & store::options) out += " options";
    if (flags & store::supercell) out += " supercell";
    if (flags & store::waller) out += " waller";
    return out.empty() ? std::string(" none") : out;
  };
  for (const row* r : rows) {
    if (r->not_started != nullptr) continue;
    const window* w = window_of(r->path);
    const std::string entry = w != nullptr ? w->opened_by.front() : r->path;
    ui::MenuItem* item = nullptr;
    for (const leaf& l : all)
      if (l.path == entry) item = l.item;
    if (item == nullptr) continue;
    starter start = [item, thumbnail = std::string(r->path).rfind("Thumbnail > ", 0) == 0](int, const char*, int&,
                                                                                            std::string&) {
      if (thumbnail) open_thumbnail_popup();
      item->Click();
      return true;
    };
    if (w != nullptr)
      start = [item, w, path = std::string(r->path)](int own_field, const char* text, int& own_fields, std::string& why) {
        return start_window_button(item, *w, path, own_field, text, own_fields, why);
      };
    const run_result res = run_variant(*form, *r, start, run_spec{});
    unsigned seen = 0, used = 0;
    for (const auto& [line, flag] : {std::pair<const char*, unsigned>{"options", store::options},
                                     {"supercell", store::supercell}, {"waller", store::waller}}) {
      if (res.record_any.count(std::string("read ") + line)) seen |= flag;
      if (res.record_any.count(std::string("wrote ") + line) ||
          res.record_any.count(std::string("read on opening ") + line))
        used |= flag;
    }
    const unsigned declared = r->reads | (r->takes == operands::supercell ? unsigned{store::supercell} : 0u);
    if ((seen & ~declared) != 0 || (declared & ~(seen | used)) != 0)
      std::printf("reads: %s:%s (declared:%s)\n", r->path, names(seen).c_str(), names(declared).c_str());
  }
}

// The calibration check itself: arg1 of 37 x 53 pixels of 0.3 x 0.7 nm. Its transform has pixels
// of 1 / (37 x 0.3) = 0.0900901 and 1 / (53 x 0.7) = 0.0269542 1/nm; a crop keeps 0.3 x 0.7 nm; a
// transposed grid spans 37.1 x 11.1 nm. A result off by any of these is named.
TEST(CommandSweepCheck, CalibrationCheckNamesWhatDiffersFromTheKind) {
  const immagini op = pattern(37, 53, 11.1, 37.1, false);
  auto image = [](int rows, int columns, double sx, double sy, const char* ux, const char* uy) {
    immagini a(rows, columns, 1);
    a.set_size(sx, sy);
    std::snprintf(a.unit_x, sizeof a.unit_x, "%s", ux);
    std::snprintf(a.unit_y, sizeof a.unit_y, "%s", uy);
    return a;
  };
  immagini same = image(37, 53, 11.1, 37.1, "nm", "nm");
  same.centre[0] = 20.0f;
  same.centre[1] = 11.0f;
  EXPECT_EQ(calibration_fault(same, op, made::same), "");
  same.centre[0] = 0.0f;
  EXPECT_NE(calibration_fault(same, op, made::same), "");
  EXPECT_EQ(calibration_fault(same, op, made::rearranged), "");
  EXPECT_NE(calibration_fault(image(37, 53, 11.1, 37.1, "A", "A"), op, made::rearranged), "");
  EXPECT_EQ(calibration_fault(image(37, 53, 37 * 0.0900901, 53 * 0.0269542, "1/nm", "1/nm"), op, made::reciprocal), "");
  EXPECT_NE(calibration_fault(image(37, 53, 37 * 0.0900901, 53 * 0.0269542, "nm", "nm"), op, made::reciprocal), "");
  // The transform of the pixel grid's extents (the fault of a pixel-unit transform): 37 / 11.1 1/nm.
  EXPECT_NE(calibration_fault(image(37, 53, 37 / 37.1, 53 / 11.1, "1/nm", "1/nm"), op, made::reciprocal), "");
  EXPECT_EQ(calibration_fault(image(10, 11, 3.0, 7.7, "nm", "nm"), op, made::cropped), "");
  EXPECT_NE(calibration_fault(image(10, 11, 11.1, 37.1, "nm", "nm"), op, made::cropped), "");
  EXPECT_EQ(calibration_fault(image(53, 37, 37.1, 11.1, "nm", "nm"), op, made::transposed), "");
  EXPECT_NE(calibration_fault(image(53, 37, 11.1, 37.1, "nm", "nm"), op, made::transposed), "");
  EXPECT_EQ(calibration_fault(image(18, 18, 5.4, 360, "nm", "deg"), op, made::polar), "");
  EXPECT_NE(calibration_fault(image(18, 18, 5.4, 360, "A", "deg"), op, made::polar), "");
  EXPECT_EQ(calibration_fault(image(5, 9, 1.0, 2.0, "A", "A"), op, made::own), "");
}

// FFTW's threads come from the project's worker pool: under an address-space limit that leaves no
// room for a thread's stack, propaga_sum on a 2048 x 1024 complex wave ends (a result or a
// refusal) with the program alive, where FFTW's own spawner waited for ever. A result keeps the
// mean intensity of the wave (each tilted propagation is unitary, Parseval), computed here from
// the pixels in double precision.
TEST_F(CommandSweep, PropagaSumUnderAnAddressSpaceLimitEndsWithTheProgramAlive) {
  if (marvitel::testing::kSanitized) GTEST_SKIP() << "an address-space limit conflicts with the sanitizer";
  ::testing::internal::CaptureStdout();
  const std::vector<leaf> all = leaves(*form);
  ::testing::internal::GetCapturedStdout();
  ui::MenuItem* item = nullptr;
  for (const leaf& l : all)
    if (l.path == "Main > Special > Propaga > propaga_sum") item = l.item;
  ASSERT_NE(item, nullptr);
  immagini wave = pattern(2048, 1024, 204.8, 102.4, true);
  double mean = 0;
  for (int i = 0; i < wave.nx; i++)
    for (int j = 0; j < wave.ny; j++) mean += double(wave.re[i][j]) * wave.re[i][j] + double(wave.im[i][j]) * wave.im[i][j];
  mean /= double(wave.nx) * wave.ny;
  wave.set_name("wave");
  form->archive.arg_index[0] = form->archive.add_image(wave);
  form->archive.arg_list[0] = 1;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    alarm(120);
    // A default stack larger than the room left, so that no thread can be started.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{512} << 20);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
    const rlim_t limit = mapped_now() + (rlim_t{200} << 20);
    rlimit as{limit, limit};
    if (setrlimit(RLIMIT_AS, &as) != 0) _exit(90);
    headless::Responder& responder = headless::responder();
    responder.clear();
    responder.on_failure = [](const std::string&) {};
    responder.fallback = [](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
      headless::Answer a;
      a.kind = kind;
      if (kind != headless::Answer::Modal) return std::nullopt;
      a.result = ui::mrOk;  // the defaults: defocus 5e9, tilt spread 1e-7
      return a;
    };
    const int before = form->archive.count(), messages = headless::messages_shown();
    item->Click();
    const bool told = headless::messages_shown() > messages;
    if (form->archive.count() == before) _exit(told ? 0 : 3);  // refused, saying why
    const immagini& r = form->archive.get_image(form->archive.count() - 1);
    double sum = 0;
    for (int i = 0; i < r.nx; i++)
      for (int j = 0; j < r.ny; j++) sum += r.re[i][j];
    const double got = sum / (double(r.nx) * r.ny);
    _exit(r.nx == 2048 && r.ny == 1024 && std::fabs(got - mean) <= 1e-3 * mean ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << (WTERMSIG(status) == SIGALRM ? " (froze)" : "");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: nothing added and nothing said, 4: a result of another size or mean intensity";
}

// Every note (a known fault, a reason for a constant result) names a row of the tables.
TEST(CommandSweepCheck, EveryNoteNamesARow) {
  (void)table();
  (void)window_table();
  std::string unmatched;
  for (const std::string& p : unmatched_notes()) unmatched += "  " + p + "\n";
  std::set<std::string> paths;
  for (const row& r : table()) paths.insert(r.path);
  for (const row& r : window_table()) paths.insert(r.path);
  for (const std::string& p : net_b::memory_need_paths())
    if (!paths.count(p)) unmatched += "  " + p + " (memory need)\n";
  EXPECT_EQ(unmatched, "");
}

// Every command of the menus stands in the table (and every row names a command that exists).
TEST_F(CommandSweep, TableHoldsEveryCommand) {
  ::testing::internal::CaptureStdout();
  const std::vector<leaf> all = leaves(*form);
  ::testing::internal::GetCapturedStdout();
  std::set<std::string> listed, present;
  for (const row& r : table()) listed.insert(r.path);
  std::string missing;
  for (const leaf& l : all) {
    present.insert(l.path);
    if (!listed.count(l.path)) missing += "  {\"" + l.path + "\"},\n";
  }
  EXPECT_EQ(missing, "") << "commands missing from the sweep's table";
  for (const row& r : table()) EXPECT_TRUE(present.count(r.path)) << "the table lists no such command: " << r.path;
  EXPECT_GT(all.size(), 100u);
}

std::string case_name(const std::string& path) {
  std::string out;
  bool upper = true;
  for (unsigned char c : path) {
    if (std::isalnum(c)) {
      out += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      upper = false;
    } else {
      upper = true;
      if (c == '>') out += '_';
    }
  }
  return out;
}

// Every button of every tool window stands in the window table, and every row names a button that
// exists; a button the user cannot reach as the window opens stands with the reason.
TEST_F(CommandSweep, TableHoldsEveryWindowButton) {
  ::testing::internal::CaptureStdout();
  const std::vector<leaf> all = leaves(*form);
  ::testing::internal::GetCapturedStdout();
  std::map<std::string, const row*> listed;
  for (const row& r : window_table()) listed[r.path] = &r;
  std::set<std::string> present;
  std::string missing;
  for (const window& w : windows()) {
    ui::MenuItem* item = nullptr;
    for (const leaf& l : all)
      if (l.path == w.opened_by.front()) item = l.item;
    if (item == nullptr) {
      ADD_FAILURE() << "no menu entry " << w.opened_by.front() << " opens " << w.form_name;
      continue;
    }
    std::string why;
    const std::vector<window_button> buttons = walk_window(item, w, why);
    EXPECT_EQ(why, "") << w.form_name;
    for (const window_button& b : buttons) {
      present.insert(b.path);
      auto it = listed.find(b.path);
      if (it == listed.end())
        missing += "  {\"" + b.path + "\"}," + (b.reachable ? "" : "  // hidden") + "\n";
      else if (!b.reachable && it->second->not_started == nullptr && clicked_before(b.path) == nullptr)
        ADD_FAILURE() << b.path << " is hidden or disabled as its window opens: its row must say why it is not started";
    }
  }
  EXPECT_EQ(missing, "") << "window buttons missing from the sweep's table";
  for (const row& r : window_table())
    EXPECT_TRUE(present.count(r.path)) << "the table lists no such button: " << r.path;
}

const bool registered = [] {
  std::set<std::string> names;
  std::vector<const row*> rows;
  for (const row& r : table()) rows.push_back(&r);
  for (const row& r : window_table()) rows.push_back(&r);
  for (const row* rp : rows) {
    const row& r = *rp;
    std::string name = case_name(r.path);
    for (int k = 2; names.count(name); k++) name = case_name(r.path) + "_" + std::to_string(k);
    names.insert(name);
    const row* p = &r;
    ::testing::RegisterTest("CommandSweep", name.c_str(), nullptr, r.path, __FILE__, __LINE__,
                            [p]() -> CommandSweep* { return new SweepOne(p); });
  }
  return true;
}();

}  // namespace

// The standard operands, for the window sweep's walk.
void standard_operands(TForm1& f) { set_operands(f, row{"standard"}, variant::standard); }

}  // namespace sweep
