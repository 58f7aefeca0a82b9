// SPDX-License-Identifier: GPL-3.0-or-later
// Question dialogs that offer a computed default show it with every digit, so that Ok without an
// edit runs the command on the default itself, not on a rounded text ("%3.1f", "%5.4f", "%5.4g").
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/mainwindow/menu_fixture.h"

namespace {

using marvitel::testing::respond_modal;

class DialogDefaults : public menu_testing::MenuFixture {};

// A 64 x 64 image of 7.3 x 7.3 units: a pixel is 7.3 / 64 = 0.11406 units, which no short decimal
// holds. The region is 10 pixels wide (columns 20 to 30).
TEST_F(DialogDefaults, OkWithoutAnEditUsesTheDefaultWithEveryDigit) {
  struct dialog_case {
    const char* what;
    std::vector<std::string> menu;  // empty: the tolerance dialog of a picked grid
    double expected;                // the default, computed from the calibration
    bool read_as_float;             // the command reads the field as a float
    const char* rounded;            // what the dialog once showed
  } cases[] = {
      // The minimal distance of Search: 1.9 units in pixels, 1.9 / 7.3 * 64, read as a float.
      {"minimal distance", {"Tools", "Maxima", "position", "Search"}, static_cast<float>(1.9 / 7.3 * 64), true,
       "16.7"},
      // Low pass and single spot: half the region's width in units, 5 * 7.3 / 64, a float widened.
      {"low pass", {"Operations", "Fourier", "Freq. filter (FT)", "low pass"}, static_cast<float>(5 * 7.3 / 64), false,
       "0.5703"},
      {"single spot", {"Operations", "Fourier", "Freq. filter (FT)", "single spot"},
       static_cast<float>(5 * 7.3 / 64), false, "0.5703"},
      // The link tolerances of a grid: half the minimal distance 16.657534f.
      {"tolerance", {}, 0.5 * static_cast<double>(static_cast<float>(1.9 / 7.3 * 64)), false, "8.3288"},
  };
  for (const dialog_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The new image is arg1.
    put("lattice", 64, 64, [](int i, int j) { return (i * 7 + j * 3) % 11 + (i == 30 && j == 25 ? 100 : 0); },
        nullptr, 7.3, 7.3);
    immagini& image = form->archive.get_arg(1);
    image.set_roi({20, 20, 30, 30});
    std::string shown;
    respond_modal<Tquest_form>("", [&shown](Tquest_form& q) {
      shown = q.answer1->Text();
      // single spot: no recentring on the brightest pixel, so the radius alone decides.
      if (q.checks[4]->Visible()) q.checks[4]->SetChecked(false);
    });
    const int images = form->archive.count() + form->archive.count2;
    if (c.menu.empty()) {
      max_list& maxima = form->max_lists[0];
      maxima.min_distance = static_cast<float>(1.9 / 7.3 * 64);
      form->lattice_vectors[0] = vettore(20, 0);
      form->lattice_vectors[1] = vettore(0, 20);
      form->search_links_along_picks();
    } else {
      run(c.menu);
    }
    if (c.read_as_float)
      EXPECT_EQ(std::strtof(shown.c_str(), nullptr), static_cast<float>(c.expected)) << shown;
    else
      EXPECT_EQ(std::strtod(shown.c_str(), nullptr), c.expected) << shown;
    EXPECT_NE(std::strtod(c.rounded, nullptr), c.expected);
    if (c.menu.size() == 4 && c.menu[3] == "Search") {
      EXPECT_EQ(form->max_lists[0].min_distance, static_cast<float>(c.expected));  // the distance searched with
    } else if (!c.menu.empty()) {
      EXPECT_EQ(form->archive.count() + form->archive.count2, images + 1);  // the filter ran
    }
  }
}

}  // namespace
