// SPDX-License-Identifier: GPL-3.0-or-later
// A new user's way from a crystal file to a simulated image, through the window's menus: File >
// OpenCells on the silicon CIF (the unit-cell generator builds the cell), Sample > slice_gen (two
// slices, the thickness of the cell), Parameters > beam/det (200 kV, Cs 1.2 mm, the Scherzer
// defocus, a 4 x 4 cell window on 128 pixels, no thermal runs) and Sim_driver > TEM > autoslice.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menu_fixture.h"
#include "platform/headless/answers.h"
#include "sample/windows/slic_gen.h"
#include "sample/windows/uc_gen.h"
#include "simulation/windows/cond_form.h"
#include "../support/paths.h"

namespace story_testing {

namespace mt = marvitel::testing;

constexpr double kSiliconA = 5.4307;                  // the CIF's lattice constant
const double kD220 = kSiliconA / std::sqrt(8.0);      // 1.9200 A

class CrystalStory : public menu_testing::MenuFixture {
 protected:
  void open_silicon() {
    mt::respond_open_file(testpaths::shared("realdata/cif/pt_Si.cif"));
    mt::respond_modal<TUC_GEN>("UC_GEN", [](TUC_GEN& g) { g.Button1->Click(); });
    run({"File", "OpenCells"});
  }
  void slice(int slices, const char* thickness) {
    mt::respond_modal<Tslic_gen>(
        "slic_gen",
        [slices, thickness](Tslic_gen& w) {
          w.nsset->SetValue(slices);
          // The CIF gives no Debye-Waller factors: the table's are taken.
          mt::respond_message(ui::mrYes, "Webye waller factor =0");
          w.slicebutton->Click();
          w.th_set->SetText(thickness);
        },
        ui::mrOk);
    run({"Sample", "slice_gen"});
  }
  void microscope() {
    mt::respond_modal<Tcond>("cond", [](Tcond& w) {
      w.ebeamset->user_set_text("200");
      w.Csset->user_set_text("1.2");
      w.Button11->Click();  // Scherzer
      w.setpixprobe->user_set_text("128");
      w.setpixprobe_y->user_set_text("128");
      w.npixpot->user_set_text("128");
      w.setnrepx->SetValue(4);
      w.setnrepy->SetValue(4);
      w.dimxprobe->user_set_text("21.7228");
      w.dimyprobe->user_set_text("21.7228");
      w.useTDS->SetChecked(false);
    });
    run({"Parameters", "beam/det"});
  }
  // The silicon cell opened, sliced in four and the microscope set.
  void prepare() {
    open_silicon();
    slice(2, "5.4307");
    microscope();
  }
  // Sim_driver > TEM > autoslice; the image it appended (null when none was).
  immagini* tem_image() {
    const int before = form->archive.count();
    last_console = run({"Sim_driver", "TEM", "autoslice"});
    if (form->archive.count() != before + 1) return nullptr;
    return &form->archive.get_image(before);
  }
  std::string last_console;
};

}  // namespace story_testing
