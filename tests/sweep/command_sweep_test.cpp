// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep over every command a user can start from the menus of the main window and of the
// profile workbench. Each command runs in a child process forked from a main window holding the
// standard operands, once per operand variant (standard, complex, operands that disagree, 1 x 1,
// all zero, constant) and once per typed field of its first dialog with "abc", "1e40", "nan", "-1"
// and an empty text. After each run the child checks what the command left behind:
//   - the program goes on: no signal, no uncaught exception, under an address-space limit;
//   - a refusal (a message and nothing added) leaves every store bit-identical;
//   - every store the command's row does not name is left bit-identical (Ok without an edit
//     changes nothing);
//   - what it adds is finite, not empty, and carries the calibration its row declares;
//   - two operands that disagree are refused unless the row says how they combine;
//   - a degenerate operand gives no 1 x 1 or non-finite result;
//   - no more than a few thousand console lines, no run past a minute.
// Every command is its own test case (CommandSweep.<path>), and CommandSweep.TableHoldsEveryCommand
// fails when a menu holds a command that the table does not list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "mainwindow/form1.h"
#include "platform/headless/headless_backend.h"
#include "platform/ui/controls.h"
#include "profiletools/profchooser.h"
#include "tests/support/sanitizer.h"
#include "tests/sweep/command_sweep.h"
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
  put(s.other["options"], f.options);
  std::string& cell = s.other["supercell"];
  put(cell, f.supercell.n_atoms());
  for (const atom_& a : f.supercell.atoms) {
    cell.append(a.symbol, sizeof a.symbol);
    for (double v : {a.x, a.y, a.z, a.dw, a.occupancy}) put(cell, v);
  }
  for (double v : f.supercell.box.lim) put(cell, v);
  for (double v : f.supercell.box.size) put(cell, v);
  put(cell, f.supercell.box.th);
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

profili curve_of(const std::vector<double>& xs, const char* name) {
  profili p;
  for (double x : xs) p.add_point(x, 2.0 + std::sin(x) + 0.1 * x);
  p.set_name(name);
  return p;
}

std::vector<double> range(int n, double step) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) v.push_back(0.1 + i * step);
  return v;
}

enum class variant { standard, complex, mismatch, one_pixel, zeros, constant, field };

const char* variant_name(variant v) {
  switch (v) {
    case variant::standard: return "standard operands";
    case variant::complex: return "complex operands";
    case variant::mismatch: return "operands that disagree";
    case variant::one_pixel: return "1 x 1 image, 1-point curves";
    case variant::zeros: return "all-zero image, 2-point curves";
    case variant::constant: return "constant image, curves with a repeated x";
    case variant::field: return "typed field";
  }
  return "";
}

bool degenerate(variant v) { return v == variant::one_pixel || v == variant::zeros || v == variant::constant; }

// Fills the archive and the profile list for the variant and chooses the operands.
void set_operands(TForm1& f, const row& r, variant v) {
  const bool two = r.takes == operands::arg12 || r.takes == operands::arg123;
  auto add = [&f](immagini a, const char* name) {
    a.set_name(name);
    return f.archive.add_image(a);
  };
  immagini first;
  switch (v) {
    case variant::one_pixel: first = filled(1, 1, 3.0); break;
    case variant::zeros: first = filled(37, 53, 0.0); break;
    case variant::constant: first = filled(37, 53, 2.5); break;
    default: first = pattern(37, 53, 11.1, 37.1, v == variant::complex); break;
  }
  immagini second = v == variant::mismatch ? pattern(29, 41, 14.5, 20.5, false)
                    : degenerate(v)        ? immagini(first)
                                           : pattern(37, 53, 11.1, 37.1, v == variant::complex, 0.7);
  immagini third = degenerate(v) ? immagini(first) : pattern(37, 53, 11.1, 37.1, v == variant::complex, 1.3);
  const int i3 = add(third, "sweep arg3");
  const int i2 = add(second, "sweep arg2");
  const int i1 = add(first, "sweep arg1");
  f.archive.arg_index[0] = i1;
  f.archive.arg_list[0] = 1;
  if (two) {
    f.archive.arg_index[1] = i2;
    f.archive.arg_list[1] = 1;
    f.archive.arg_index[2] = i3;
    f.archive.arg_list[2] = 1;
  }
  // Curves: a smooth one of 64 points, another of 40; degenerate ones of 1 point, 2 points and a
  // repeated x.
  std::vector<double> xs = range(64, 0.1), xs2 = range(40, 0.1);
  if (v == variant::one_pixel) xs = {0.5}, xs2 = {0.5};
  if (v == variant::zeros) xs = {0.5, 0.9}, xs2 = {0.5, 0.9};
  if (v == variant::constant) xs = {0.1, 0.2, 0.2, 0.3}, xs2 = {0.1, 0.2, 0.2, 0.3};
  // The supercell: 8 atoms of Si and O on a cubic grid of 2 A in a box of 4 A, two slices.
  if (r.takes == operands::supercell) {
    f.supercell.atoms.clear();
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 2; k++) {
          atom_ a;
          a.set_symbol((i + j + k) % 2 ? "O" : "Si");
          a.x = 1 + 2 * i, a.y = 1 + 2 * j, a.z = 1 + 2 * k, a.dw = 0.5, a.occupancy = 1;
          f.supercell.atoms.push_back(a);
        }
    for (int k = 0; k < 3; k++) {
      f.supercell.box.size[k] = 4;
      f.supercell.box.lim[k] = 0;
      f.supercell.box.cell.m[k][k] = 2;
    }
    f.supercell.box.th = 2;
    f.supercell.reslice(2);
  }
  f.profiles.add(curve_of(xs, "sweep curve 1"));
  f.profiles.add(curve_of(xs2, "sweep curve 2"));
  if (profchooser != nullptr) {
    profchooser->arg1 = 0;
    profchooser->arg2 = r.takes == operands::curves2 ? 1 : -1;
    profchooser->refresh_list();
  }
}

// ---- one run ----

const char* const bad_texts[] = {"abc", "1e40", "nan", "-1", ""};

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

// Runs in the child: the command on the variant's operands, then the promises. Lines of the report
// go to `out`.
void run_once(TForm1& f, const row& r, const starter& start, variant v, int field, int own_field, int bad,
              std::vector<std::string>& faults, int& fields, int& own_fields) {
  const immagini arg1 = f.archive.get_arg(1);
  int modal_forms = 0;
  headless::Responder& responder = headless::responder();
  responder.clear();
  responder.on_failure = [&faults](const std::string& m) { faults.push_back("dialog: " + m); };
  responder.fallback = [&](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
    headless::Answer a;
    a.kind = kind;
    if (kind == headless::Answer::Modal) {
      const bool first = modal_forms++ == 0;
      a.result = ui::mrOk;
      a.fill = [&, first](ui::Form& form) {
        std::vector<ui::Control*> typed;
        fields_of(form, typed);
        if (first) fields = static_cast<int>(typed.size());
        if (first && field >= 0 && field < static_cast<int>(typed.size())) typed[field]->user_set_text(bad_texts[bad]);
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
  const int messages = headless::messages_shown();
  try {
    std::string why;
    if (!start(own_field, bad_texts[bad], own_fields, why)) faults.push_back("not started: " + why);
  } catch (const std::exception& e) {
    faults.push_back(std::string("uncaught exception: ") + e.what());
  } catch (...) {
    faults.push_back("uncaught exception");
  }
  const bool told = headless::messages_shown() > messages;
  const snapshot after = take(f);
  const int added_images = static_cast<int>(after.images[0].size() + after.images[1].size()) -
                           static_cast<int>(before.images[0].size() + before.images[1].size());
  const int added_curves = static_cast<int>(after.curves.size()) - static_cast<int>(before.curves.size());
  const bool refused = told && added_images <= 0 && added_curves <= 0;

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
  const std::pair<const char*, unsigned> others[] = {{"parameter table", store::params}, {"options", store::options},
                                                     {"supercell", store::supercell},
                                                     {"Debye-Waller table", store::waller}};
  // A command whose row lets it change a store may tell something (a notice, a partial result)
  // while it does; any other that tells and adds nothing has refused.
  for (const auto& [name, flag] : others) {
    if (after.other.at(name) == before.other.at(name)) continue;
    if (refused && !(r.changes & flag))
      faults.push_back(std::string("refused, but the ") + name + " changed");
    else if (!(r.changes & flag))
      faults.push_back(std::string("the ") + name + " changed, which the command's row does not allow");
  }
  // Ok in a tool window, pressed without an edit, leaves every store bit-identical.
  const std::string path = r.path;
  const bool ok_button = path.rfind("Window ", 0) == 0 && clicked_before(path) == nullptr &&
                         (path.ends_with("> Ok") || path.ends_with("> OK") || path.ends_with("> ok"));
  if (ok_button && v == variant::standard) {
    for (const auto& [name, flag] : others)
      if (after.other.at(name) != before.other.at(name))
        faults.push_back(std::string("Ok without an edit changed the ") + name + changed_slots(name, before, after, f));
    if (!kept_images() || !kept_curves()) faults.push_back("Ok without an edit changed the archive or the profile list");
  }
  if (!kept_images()) {
    if (refused && !(r.changes & (store::archive_edit | store::view)))
      faults.push_back("refused, but an image of the archive changed");
    else if (!(r.changes & (store::archive_edit | store::view)))
      faults.push_back("an image already in the archive changed, which the command's row does not allow");
  }
  if (!kept_curves()) {
    if (refused && !(r.changes & store::profiles_edit))
      faults.push_back("refused, but a curve of the list changed");
    else if (!(r.changes & store::profiles_edit))
      faults.push_back("a curve already in the list changed, which the command's row does not allow");
  }

  // What was added.
  const int n1 = f.archive.count();
  for (int i = static_cast<int>(before.images[0].size()); i < n1; i++) {
    const immagini& a = f.archive.get_image(i);
    if (a.nx < 1 || a.ny < 1) {
      faults.push_back("added an image of no pixel");
      continue;
    }
    if (!all_finite(a)) faults.push_back("added an image with pixels that are not finite numbers");
    // A 1 x 1 result is what a pixel-by-pixel command, a crop or a resampling to the same count
    // makes of a 1 x 1 operand; anything else that gives one from a degenerate operand has
    // nothing to work on.
    if (degenerate(v) && a.nx * a.ny == 1 && !(r.gives == made::same) && !(r.gives == made::rearranged) &&
        !(r.gives == made::transposed) && !(r.gives == made::cropped) && !(r.gives == made::resampled) &&
        !(r.gives == made::own))
      faults.push_back("added a 1 x 1 image");
    if (v == variant::standard) {
      const std::string wrong = calibration_fault(a, arg1, r.gives);
      if (!wrong.empty()) faults.push_back("added an image whose calibration is not its kind's: " + wrong);
    }
  }
  // Images of the second list (where transforms go) carry the row's kind for that list.
  if (v == variant::standard)
    for (int i = static_cast<int>(before.images[1].size()); i < f.archive.count_all() - f.archive.count(); i++) {
      const std::string wrong = calibration_fault(f.archive.get_image_in(i, 1), arg1, r.gives2.value_or(r.gives));
      if (!wrong.empty())
        faults.push_back("added to the second list an image whose calibration is not its kind's: " + wrong);
    }
  for (int i = static_cast<int>(before.curves.size()); i < f.profiles.get_count(); i++) {
    const profili& p = f.profiles.get_item(i);
    bool finite = true;
    for (int k = 0; k < p.get_len(); k++) finite = finite && std::isfinite(p.get_x(k)) && std::isfinite(p.get_y(k));
    if (!finite) faults.push_back("added a curve with points that are not finite numbers");
  }
  if (v == variant::mismatch && !told && (added_images > 0 || added_curves > 0) && r.combines == nullptr)
    faults.push_back("combined a 37 x 53 arg1 with a 29 x 41 arg2 without a word");

}

// The child's work: the operands of the variant, then the command once, or once per bad text typed
// into the field (each run starts from what the one before left, which a refusal leaves as it was).
void run_in_child(TForm1& f, const row& r, const starter& start, variant v, int field, int own_field,
                  std::string& report) {
  set_operands(f, r, v);
  std::ostringstream o;
  int fields = 0, own_fields = 0;
  const bool typed = field >= 0 || own_field >= 0;
  for (int b = 0; b < (typed ? 5 : 1); b++) {
    std::vector<std::string> faults;
    run_once(f, r, start, v, field, own_field, b, faults, fields, own_fields);
    for (const std::string& fault : faults)
      o << "fault " << (typed ? "\"" + std::string(bad_texts[b]) + "\": " : std::string()) << fault << "\n";
    std::fflush(stdout);
  }
  o << "fields " << fields << "\n";
  o << "own " << own_fields << "\n";
  report = o.str();
}

// Forks, runs one variant in the child and returns its report (faults and the field count).
run_result run_variant(TForm1& f, const row& r, const starter& start, variant v, int field = -1, int own_field = -1) {
  run_result result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    result.faults.push_back("no pipe");
    return result;
  }
  char console_name[] = "/tmp/marvitel-sweep-XXXXXX";
  const int console = mkstemp(console_name);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(console, 1);
    if (!marvitel::testing::kSanitized) {
      const rlim_t limit = rlim_t{8} << 30;
      rlimit as{limit, limit};
      setrlimit(RLIMIT_AS, &as);
    }
    alarm(60);
    std::string report;
    run_in_child(f, r, start, v, field, own_field, report);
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
    if (line.rfind("own ", 0) == 0) result.own_fields = std::stoi(line.substr(4));
    if (line.rfind("fault ", 0) == 0) result.faults.push_back(line.substr(6));
  }
  return result;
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
    starter start = [item](int, const char*, int&, std::string&) {
      item->Click();
      return true;
    };
    if (w != nullptr)
      start = [item, w, path = std::string(r_->path)](int own_field, const char* text, int& own_fields,
                                                       std::string& why) {
        return start_window_button(item, *w, path, own_field, text, own_fields, why);
      };
    std::vector<std::string> faults;
    auto note = [&faults](const run_result& res, const std::string& what) {
      for (const std::string& f : res.faults) faults.push_back(what + ": " + f);
    };
    const run_result first = run_variant(*form, *r_, start, variant::standard);
    note(first, variant_name(variant::standard));
    // Degenerate operands where the command takes operands: images (1 x 1, all zero, constant) or
    // curves (1 point, 2 points, a repeated x); a complex image and disagreeing images for images.
    const bool images = r_->takes == operands::arg1 || r_->takes == operands::arg12 || r_->takes == operands::arg123;
    const bool curves = r_->takes == operands::curve || r_->takes == operands::curves2;
    std::vector<variant> others;
    if (images) others.push_back(variant::complex);
    if (images || curves) others.insert(others.end(), {variant::one_pixel, variant::zeros, variant::constant});
    if (r_->takes == operands::arg12 || r_->takes == operands::arg123) others.push_back(variant::mismatch);
    for (variant v : others) note(run_variant(*form, *r_, start, v), variant_name(v));
    for (int k = 0; k < first.own_fields && k < 6; k++)
      note(run_variant(*form, *r_, start, variant::field, -1, k), "window field " + std::to_string(k + 1) + " typed as");
    for (int k = 0; k < first.fields && k < 6; k++)
      note(run_variant(*form, *r_, start, variant::field, k), "field " + std::to_string(k + 1) + " typed as");
    if (r_->known != nullptr) {
      if (!faults.empty()) GTEST_SKIP() << r_->known << " (seen: " << faults.front() << ")";
      return;
    }
    for (const std::string& f : faults) ADD_FAILURE() << r_->path << ": " << f;
  }

 private:
  const row* r_;
};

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
