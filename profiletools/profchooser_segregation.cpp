// SPDX-License-Identifier: GPL-3.0-or-later
// Simulation menu of the workbench: segregation profiles of a grown layer, a diffusion walk and
// the estimate from random samplings of a profile. Results are appended without a refresh.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "profiletools/composition.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

namespace {

// The thermal-diffuse, segregation and calibration rows of the menu, in their order.
constexpr std::array<const char*, 7> family_order = {"cross_section", "segregation1", "SDcalib1",  "saturation1",
                                                     "diffuse1",      "POestimate1",  "strainserie1"};

int family_rank(const std::string& name) {
  for (size_t i = 0; i < family_order.size(); ++i)
    if (name == family_order[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

void Tprofchooser::add_segregation_rows(std::vector<ui::MenuRow>& rows) {
  auto h = [this](void (Tprofchooser::*handler)(ui::Component*)) { return ui::bind(this, handler); };
  rows.push_back({"segregation1", "segrega", h(&Tprofchooser::segregation1Click)});
  rows.push_back({"diffuse1", "diffuse", h(&Tprofchooser::diffuse1Click)});
  rows.push_back({"POestimate1", "P.O. estimate", h(&Tprofchooser::POestimate1Click)});
  // The family's rows keep the places they hold among the other rows, taken in menu order.
  std::vector<size_t> places;
  std::vector<ui::MenuRow> family;
  for (size_t i = 0; i < rows.size(); ++i)
    if (family_rank(rows[i].name) >= 0) {
      places.push_back(i);
      family.push_back(std::move(rows[i]));
    }
  std::stable_sort(family.begin(), family.end(), [](const ui::MenuRow& a, const ui::MenuRow& b) {
    return family_rank(a.name) < family_rank(b.name);
  });
  for (size_t k = 0; k < places.size(); ++k) rows[places[k]] = std::move(family[k]);
}

void Tprofchooser::segregation1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.row(1, "segr efficency").row(2, "inv point2", "1");  // the second answer is not read
  if (!q.run()) return;
  const double x = q.number(1);
  const profili F(*src);
  profili incorporated, floating;
  segregation_incorporated(incorporated, F, x);
  segregation_floating(floating, F, x);
  char name[64];
  std::snprintf(name, sizeof name, "segregated %3.2f", x);
  incorporated.set_name(name);
  std::snprintf(name, sizeof name, "floating of  %3.2f", x);
  floating.set_name(name);
  append(incorporated, false);
  append(floating, false);
}

void Tprofchooser::diffuse1Click(ui::Component*) {
  profili* start = operand(1);
  profili* diffusion = start ? operand(2) : nullptr;
  if (diffusion == nullptr) return;
  workbench_question q;
  q.row(1, "diff time(s)").row(2, "n part");
  if (!q.run()) return;
  const double time = q.number(1);
  const int walkers = q.integer(2);
  if (time < 0 || walkers < 0) {
    warn("diffusion time and number of particles must not be negative");
    return;
  }
  const profili P(*start), D(*diffusion);
  profili r;
  diffuse_walk(P, D, r, 100, walkers, time);
  append(r, false);
}

void Tprofchooser::POestimate1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.row(2, "n cells");  // the first row keeps its caption and is not read
  if (!q.run()) return;
  const int n = q.integer(2);
  const profili F(*src);
  profili r;
  for (int v = 0; v < 100; v += 5) {
    const double estimate = po_estimate(F, v * 0.01, n, 15);
    std::printf("int=%f\n", estimate);
    r.add_point(v, estimate);
  }
  append(r, false);
}
