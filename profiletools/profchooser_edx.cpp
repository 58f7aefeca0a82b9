// SPDX-License-Identifier: GPL-3.0-or-later
// EDX quantification on the workbench: the tool buttons that open a line picker and that fit
// gaussians on the spectrum's background at the chart markers, then turn the peak areas of the
// selected lines into an atomic composition written to "report.txt".
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>
#include <numbers>

#include "platform/ui/application.h"
#include "profiletools/atomform.h"
#include "profiletools/profchooser.h"
#include "profiletools/profchooser_fit_support.h"
#include "profiletools/profchooser_questions.h"
#include "sample/element_table.h"

using workbench_fit::format;
using workbench_fit::memo;

namespace {
// Most markers a fit takes (the parameter vector holds 3 n + 1 values).
constexpr int MAX_EDX_PEAKS = 100;
}  // namespace

void Tprofchooser::build_edx_tools() {
  auto tool = [this](const char* name, const char* caption, const char* hint, int left) {
    ui::ToolButton* b = ui::make<ui::ToolButton>(this, ToolBar1, name, left, 2, 56, 24);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
  };
  EDX2 = tool("EDX2", "EDX lines", "EDX line picker", 352);
  EDX1 = tool("EDX1", "EDX fit", "fit the peaks at the markers and write the composition", 410);
  EDX2->OnClick = ui::bind(this, &Tprofchooser::EDX2Click);
  EDX1->OnClick = ui::bind(this, &Tprofchooser::EDX1Click);
}

void Tprofchooser::EDX2Click(ui::Component*) {
  atom_picker = new TAtomform(&::Application);
  atom_picker->Show();
}

void Tprofchooser::EDX1Click(ui::Component*) {
  std::vector<double> mx, my;
  const int n = marker_points(mx, my);
  workbench_question q;
  q.row(1, "backbround", "0").row(2, "width", "50").check(0, "fix width", 0).check(2, "fix pos", 0);
  double background = 0, width = 50;
  // A gaussian's width is positive (its area is A |s| sqrt(pi)).
  if (!q.run([&] { return q.real(1, -DBL_MAX, DBL_MAX, background) && q.real(2, DBL_MIN, DBL_MAX, width); })) return;
  profili* a = operand(1);
  if (a == nullptr) return;
  // Each chart marker starts one peak: without one there is nothing to fit but a constant.
  if (n == 0) {
    warn("EDX fit: no chart markers: place a marker on each peak to fit first; nothing added");
    return;
  }
  if (n > MAX_EDX_PEAKS) {
    warn(format("at most %d chart markers can be fitted", MAX_EDX_PEAKS).c_str());
    return;
  }
  if (n > 0 && width == 0.0) {
    warn("the width must not be 0");  // a gaussian of width 0 is 0/0 at its centre
    return;
  }
  const int na = 3 * n + 1;
  std::vector<double> p(static_cast<size_t>(na) + 1, 0.0);
  p[1] = background;
  for (int k = 1; k <= n; ++k) {
    p[3 * k - 1] = my[k - 1];
    p[3 * k] = mx[k - 1];
    p[3 * k + 1] = width;
  }
  const profili data(*a);  // appending may move the list's profiles
  profili start(data);
  start.gauss_back_curve(p.data(), na);
  append(start, false);
  data.fit_edx(p.data(), na, q.checked(0), q.checked(2));
  profili fitted(data);
  fitted.gauss_back_curve2(p.data(), na);
  append(fitted, false);
  memo(*this, format("const=%g\n", p[1]));

  const double root_pi = std::sqrt(std::numbers::pi);
  std::vector<double> area(static_cast<size_t>(n) + 1, 0.0);
  std::vector<EDXpk> line(static_cast<size_t>(n) + 1);
  double total = 0;
  for (int k = 1; k <= n; ++k) {
    area[k] = p[3 * k - 1] * std::fabs(p[3 * k + 1]) * root_pi;
    line[k] = edx_lines.nearest_line(p[3 * k]);
    std::printf("cs=%g \n", line[k].cs());
    if (line[k].selected) total += area[k] / line[k].cs();
  }
  // A selected line whose peak was fitted with no positive area (a dip, or a term that ran to
  // nothing) gives no amount: the composition would hold a negative share.
  for (int k = 1; k <= n; ++k)
    if (line[k].selected && !(area[k] > 0)) {
      for (int j = 1; j <= n; ++j)
        memo(*this, format("A =%g\n xmed =%g\n sig =%g\n", p[3 * j - 1], p[3 * j], std::fabs(p[3 * j + 1])));
      warn(format("EDX fit: the peak at %g has the fitted area %g, not above 0: no composition can be given and "
                  "report.txt is not written",
                  p[3 * k], area[k])
               .c_str());
      return;
    }
  // The composition is each selected line's share of the total: without a positive total there is
  // none, and report.txt is not written.
  if (n > 0 && (!(total > 0) || !std::isfinite(total))) {
    warn(format("EDX fit: the selected lines' total area over cross section is %g; no composition can be "
                "given and report.txt is not written (select the lines of the fitted peaks)",
                total)
             .c_str());
    return;
  }
  std::FILE* report = std::fopen("report.txt", "w");
  if (report == nullptr) warn("cannot create report.txt: the composition is shown but not saved");
  for (int k = 1; k <= n; ++k) {
    memo(*this, format("A =%g\n xmed =%g\n sig =%g\n", p[3 * k - 1], p[3 * k], std::fabs(p[3 * k + 1])));
    char symbol[3];
    symbol_from_z(line[k].atomic_number, symbol);
    std::printf("CHECKpeak %d %s %d\n", k - 1, symbol, line[k].selected);
    if (!line[k].selected) continue;
    const double comp = area[k] / line[k].cs() / total;
    if (report)
      std::fprintf(report, "Energy= %g KeV (%s %c) Area=%g Comp=%g\n", p[3 * k] / 1000, symbol, line[k].line, area[k], comp);
    std::printf("Energy= %g KeV (%s %c) Comp=%g\n", p[3 * k] / 1000, symbol, line[k].line, comp);
  }
  if (report) std::fclose(report);
}
