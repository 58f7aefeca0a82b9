// SPDX-License-Identifier: GPL-3.0-or-later
// The fit relation of the sweep: a table of the workbench's fit commands with the number of free
// parameters each fits drives three checks through the workbench's menus:
//   - on a curve of one point fewer than it needs, the fit refuses (a message, nothing added);
//   - on data holding no peak or step in their x range (flat, or a straight ramp), a fit whose
//     model has a centre or a step either refuses or reports that centre within the range;
//   - every iterative filter that needs an intensity (maximum entropy, Richardson-Lucy) refuses data
//     holding a negative value, with nothing added.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/responder.h"
#include "profiletools/profchooser.h"

namespace {

struct fit_row {
  const char* path;        // captions below the workbench's menu, " > " between them
  int least;               // points it needs: its free parameters (and one for a scale it divides out)
  const char* centre;      // the memo label of its fitted centre or step ("" when its model has none)
  std::vector<const char*> answers = {};  // typed into its first dialog (answer1, answer2, ...)
  bool template_arg2 = false;             // arg2 is the template of a custom model
};

const std::vector<fit_row>& fit_table() {
  static const std::vector<fit_row> rows = {
      {"Analysis > fitting curves > polinomial > parabolic fit", 3, ""},
      {"Analysis > fitting curves > polinomial > linear fit", 2, ""},
      {"Analysis > fitting curves > polinomial > polinomial", 4, "", {"3"}},
      {"Analysis > fitting curves > rational > a1+a2/(x+a3)^n", 3, ""},
      {"Analysis > fitting curves > rational > a1+a2/(x+a3)^a4", 4, ""},
      {"Analysis > fitting curves > gaussian > gauss fit", 4, "xmed ="},
      {"Analysis > fitting curves > gaussian > gauss fit (-)", 4, "xmed ="},
      {"Analysis > fitting curves > gaussian > multigauss", 7, "xmed =", {"0", "2"}},
      {"Analysis > fitting curves > exp", 3, ""},
      {"Analysis > fitting curves > interfaces > err_funct", 4, "x ="},
      {"Analysis > fitting curves > interfaces > atan", 4, "x ="},
      {"Analysis > fitting curves > Circle", 3, ""},
      {"Analysis > fitting curves > Lorentzian > lorentz1", 4, "xmed ="},
      {"Analysis > fitting curves > sqrt based > sqrt*poly", 4, "", {"3"}},
      {"Analysis > fitting curves > Custom > custom lin fit", 7, "", {"7"}, true},
      {"Analysis > fitting curves > Custom > custom peak", 7, "", {"7"}, true},
      // Defocus and aperture are free by default; the series and the model are compared each
      // scaled to its maximum.
      {"Simulation > fit > fit_focus", 3, "", {"0.3"}},
  };
  return rows;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t next; (next = path.find(" > ", at)) != std::string::npos; at = next + 3) out.push_back(path.substr(at, next - at));
  out.push_back(path.substr(at));
  return out;
}

class FitRelation : public ::testing::Test {
 protected:
  void SetUp() override {
    cmdline_image().argc = 1;
    cmdline_image().first_argument = "";
    ::testing::internal::CaptureStdout();
    Form1 = new TForm1(&::Application);
    main = Form1;
    main->show_profiles();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(profchooser, nullptr);
  }
  void TearDown() override {
    headless::responder().fallback = nullptr;
    ::testing::internal::CaptureStdout();
    main->Free();
    ::testing::internal::GetCapturedStdout();
  }

  struct outcome {
    bool added = false, told = false;
    std::vector<std::string> messages, memo;
  };

  // arg1 (and the template arg2) chosen, the command clicked, its first dialog answered with Ok.
  outcome run(const std::string& path, const profili& arg1, const std::vector<const char*>& answers = {},
              bool template_arg2 = false) {
    outcome out;
    const int first = main->profiles.add(arg1) - 1;
    profili shape;
    for (int i = 0; i < 21; ++i) shape.add_point(i - 10, std::exp(-0.1 * (i - 10) * (i - 10)));
    shape.set_name("template");
    const int second = main->profiles.add(shape) - 1;
    profchooser->arg1 = first;
    profchooser->arg2 = template_arg2 ? second : first;
    profchooser->refresh_list();
    const int before = main->profiles.get_count();
    const int memo_before = profchooser->notem->Lines().Count();
    headless::Responder& responder = headless::responder();
    responder.clear();
    bool first_dialog = true;
    responder.fallback = [&](headless::Answer::Kind kind, const std::string& dialog) -> std::optional<headless::Answer> {
      headless::Answer a;
      a.kind = kind;
      if (kind == headless::Answer::Message) out.messages.push_back(dialog);
      if (kind == headless::Answer::Modal) {
        a.result = ui::mrOk;
        const bool fill = first_dialog;
        first_dialog = false;
        a.fill = [&answers, fill](ui::Form& form) {
          auto* q = dynamic_cast<Tquest_form*>(&form);
          if (!fill || q == nullptr) return;
          ui::MaskEdit* edits[4] = {q->answer1, q->answer2, q->answer3, q->answer4};
          for (size_t i = 0; i < answers.size() && i < 4; ++i) edits[i]->SetText(answers[i]);
        };
        return a;
      }
      return std::nullopt;
    };
    const int shown = headless::messages_shown();
    ui::MenuItem* item = profchooser->MainMenu1->Items();
    for (const std::string& caption : split_path(path)) {
      ui::MenuItem* next = nullptr;
      for (int i = 0; item != nullptr && i < item->Count() && next == nullptr; ++i)
        if (item->Items(i)->Caption() == caption) next = item->Items(i);
      item = next;
    }
    EXPECT_NE(item, nullptr) << "no workbench entry " << path;
    if (item == nullptr) return out;
    ::testing::internal::CaptureStdout();
    item->Click();
    ::testing::internal::GetCapturedStdout();
    responder.fallback = nullptr;
    out.told = headless::messages_shown() > shown;
    out.added = main->profiles.get_count() > before;
    for (int i = memo_before; i < profchooser->notem->Lines().Count(); ++i) out.memo.push_back(profchooser->notem->Lines()[i]);
    return out;
  }

  TForm1* main = nullptr;
};

profili sampled(int n, const std::function<double(double)>& f) {
  profili p;
  for (int i = 0; i < n; ++i) p.add_point(i, f(i));
  p.set_name("data");
  return p;
}

// The value after the last `label` in the memo's lines (NaN when none).
double memo_value(const std::vector<std::string>& memo, const std::string& label) {
  double v = std::nan("");
  for (const std::string& line : memo)
    for (size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1))
      v = std::atof(line.c_str() + at + label.size());
  return v;
}

TEST_F(FitRelation, EveryFitRefusesFewerPointsThanItsFreeParameters) {
  for (const fit_row& r : fit_table()) {
    const int n = r.least - 1;
    // A peak over a background, so that any fit would have something to take.
    const outcome o = run(r.path, sampled(n, [n](double x) { return 1 + 3 * std::exp(-std::pow((x - 0.5 * (n - 1)) / 1.5, 2)); }),
                          r.answers, r.template_arg2);
    EXPECT_FALSE(o.added) << r.path << " on " << n << " points added a fit of " << r.least << " parameters";
    EXPECT_TRUE(o.told) << r.path << " on " << n << " points said nothing";
  }
}

TEST_F(FitRelation, AFittedCentreOrStepLiesWithinTheDataOrNoFitIsAdded) {
  // Over x = 0..39: no peak and no step (flat), and a straight ramp whose best peak or step lies
  // beyond either end.
  const std::vector<std::pair<const char*, profili>> data = {
      {"flat", sampled(40, [](double) { return 2.0; })},
      {"ramp", sampled(40, [](double x) { return 1.0 + 0.05 * x; })},
  };
  for (const fit_row& r : fit_table()) {
    if (*r.centre == '\0') continue;
    for (const auto& [what, curve] : data) {
      const outcome o = run(r.path, curve, r.answers, r.template_arg2);
      if (!o.added) {
        EXPECT_TRUE(o.told) << r.path << " on the " << what << " curve added nothing and said nothing";
        continue;
      }
      const double centre = memo_value(o.memo, r.centre);
      EXPECT_TRUE(centre >= -39.0 && centre <= 78.0)
          << r.path << " on the " << what << " curve added a fit whose centre is " << centre << ", far outside 0..39";
    }
  }
}

// A clean peak off the window's middle: the start of the peak fits must find it, not the wings.
TEST_F(FitRelation, PeakFitsFindAPeakOffTheWindowsMiddle) {
  // A peak at -3.3 of height 5 (and one at 2) over a background of 1, sampled from -5.4 to 5.
  struct peak {
    const char* path;
    std::function<double(double)> shape;  // of (x - centre) / width
  };
  const std::vector<peak> peaks = {
      {"Analysis > fitting curves > gaussian > gauss fit", [](double t) { return std::exp(-t * t); }},
      {"Analysis > fitting curves > Lorentzian > lorentz1", [](double t) { return 1.0 / (1.0 + t * t); }},
  };
  for (const peak& p : peaks)
    for (double centre : {-3.3, 2.0}) {
      profili data;
      for (int i = 0; i <= 104; ++i) {
        const double x = -5.4 + 0.1 * i;
        data.add_point(x, 1.0 + 5.0 * p.shape((x - centre) / 0.6));
      }
      data.set_name("peak");
      const outcome o = run(p.path, data);
      ASSERT_TRUE(o.added) << p.path;
      EXPECT_NEAR(memo_value(o.memo, "xmed ="), centre, 1e-3) << p.path;
      EXPECT_NEAR(memo_value(o.memo, "A ="), 5.0, 1e-3) << p.path;
      EXPECT_NEAR(memo_value(o.memo, "sig ="), 0.6, 1e-3) << p.path;
    }
}

TEST_F(FitRelation, TheExponentialFitReportsOnlyWhatItFits) {
  const outcome o = run("Analysis > fitting curves > exp", sampled(30, [](double x) { return 0.5 + 2.0 * std::exp(-x / 4.0); }));
  ASSERT_TRUE(o.added);
  for (const std::string& line : o.memo) EXPECT_EQ(line.find("sig"), std::string::npos) << line;
}

TEST_F(FitRelation, IterativeFiltersOfIntensitiesRefuseNegativeData) {
  // The workbench's deconvolution and Abel inversion by maximum entropy on a curve holding -1.
  const profili negative = sampled(32, [](double x) { return x == 7 ? -1.0 : 1.0 + 0.1 * x; });
  for (const char* path : {"Analysis > deconv", "Tools > abel inverse > MEM"}) {
    const outcome o = run(path, negative);
    EXPECT_FALSE(o.added) << path;
    EXPECT_TRUE(o.told) << path;
  }
  // One point: no ring to reconstruct.
  const outcome one = run("Tools > abel inverse > MEM", sampled(1, [](double) { return 3.0; }));
  EXPECT_FALSE(one.added);
  EXPECT_TRUE(one.told);
}

}  // namespace
