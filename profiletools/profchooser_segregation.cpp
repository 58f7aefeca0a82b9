// SPDX-License-Identifier: GPL-3.0-or-later
// Simulation menu of the workbench: segregation profiles of a grown layer, a diffusion walk and
// the estimate from random samplings of a profile. Results are appended without a refresh.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <string>

#include "profiletools/composition.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_questions.h"

namespace {

// Particle-steps a diffusion walk may take: a few seconds of work.
constexpr double kDiffusionWork = 2e8;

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
  // Proposed: half of a monolayer floats on (0 floats nothing on: a floating curve of 0).
  q.row(1, "segr efficency", "0.5").row(2, "inv point2", "1");  // the second answer is not read
  // The fraction of a monolayer's atoms that floats on to the next: from 0 to 1.
  double x = 0;
  if (!q.run([&] { return q.real(1, 0, 1, x); })) return;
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
  // Each particle walks 100 steps and is placed among the points: the particles times that work
  // is bounded so that the walk ends within seconds.
  const int most = std::max(1, static_cast<int>(kDiffusionWork / (100.0 + start->get_len())));
  double time = 0;
  int walkers = 0;
  if (!q.run([&] { return q.real(1, 0, DBL_MAX, time) && q.whole(2, 1, most, walkers); })) return;
  const profili P(*start), D(*diffusion);
  // The diffusion coefficient is read at the walkers' places, between arg2's points: arg2 must
  // cover arg1's range.
  auto x_range = [](const profili& c, double& lo, double& hi) {
    lo = hi = c.get_len() > 0 ? c.get_x(0) : 0.0;
    for (int i = 1; i < c.get_len(); ++i) {
      lo = std::min(lo, c.get_x(i));
      hi = std::max(hi, c.get_x(i));
    }
  };
  double plo = 0, phi = 0, dlo = 0, dhi = 0;
  x_range(P, plo, phi);
  x_range(D, dlo, dhi);
  if (P.get_len() < 2 || D.get_len() < 2 || !(dlo <= plo && phi <= dhi)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "diffuse: arg2 (%.60s) covers x %g to %g, which does not hold arg1's range %g to %g (both need 2 "
                  "points at least): nothing was added",
                  D.name_text(), dlo, dhi, plo, phi);
    warn(text);
    return;
  }
  profili r;
  diffuse_walk(P, D, r, 100, walkers, time);
  append(r, false);
}

void Tprofchooser::POestimate1Click(ui::Component*) {
  profili* src = operand(1);
  if (src == nullptr) return;
  workbench_question q;
  q.row(2, "n cells");  // the first row keeps its caption and is not read
  // Cells beyond the points of arg1 are taken as all of them.
  int n = 0;
  if (!q.run([&] { return q.whole(2, 1, std::max(src->get_len(), 1), n); })) return;
  const profili F(*src);
  profili r;
  for (int v = 0; v < 100; v += 5) {
    const double estimate = po_estimate(F, v * 0.01, n, 15);
    std::printf("int=%f\n", estimate);
    r.add_point(v, estimate);
  }
  append(r, false);
}
