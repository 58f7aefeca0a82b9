// SPDX-License-Identifier: GPL-3.0-or-later
// A command that waits for a suite program reads after the wait what it had before it: settings
// changed meanwhile through the menus (Parameters > scanning, Extra > Options, Parameters > set >
// load) apply to the next run, and the image appended is the one the program wrote. File > Exit, a
// Bloch command of the main window and the spin window's run are refused while a program runs,
// whichever window started it, before they write or remove a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mainwindow/optionmask.h"
#include "mainwindow/scannings.h"
#include "platform/headless/answers.h"
#include "platform/headless/headless_backend.h"
#include "platform/os/process.h"
#include "strain/windows/bwcalc.h"
#include "strain/windows/spin_form.h"
#include "tem_commands_fixture.h"
#include "tests/support/console_to_file.h"
#include "tests/support/copper_cell.h"

namespace mt = marvitel::testing;
namespace fs = std::filesystem;
using tem_testing::TemCommands;

namespace {

using testfiles::ConsoleToFile;

// The float image of a TIFF file read with nothing of the project: the first directory holding
// 32-bit floats (sample format 3), its strips in order. Little-endian files only (as written here).
struct float_plane {
  std::uint32_t width = 0, height = 0;
  std::vector<float> values;
};

float_plane read_float_tiff(const std::string& path) {
  const std::string b = testfiles::slurp(path);
  float_plane out;
  auto u16 = [&](size_t at) { return at + 2 <= b.size() ? std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8) : 0; };
  auto u32 = [&](size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  if (b.size() < 8 || b.compare(0, 2, "II") != 0) return out;
  for (std::uint32_t dir = u32(4); dir != 0 && dir + 2 <= b.size();) {
    const int n = u16(dir);
    std::uint32_t w = 0, h = 0, bits = 0, format = 1, strips = 0, offsets = 0, counts = 0;
    for (int e = 0; e < n; e++) {
      const size_t at = dir + 2 + 12u * static_cast<size_t>(e);
      const std::uint16_t tag = u16(at), type = u16(at + 2);
      const std::uint32_t count = u32(at + 4);
      const std::uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
      if (tag == 256) w = value;
      if (tag == 257) h = value;
      if (tag == 258) bits = value;
      if (tag == 339) format = value;
      if (tag == 273) strips = count, offsets = value;
      if (tag == 279) counts = value;
    }
    if (bits == 32 && format == 3) {
      out.width = w, out.height = h;
      for (std::uint32_t s = 0; s < strips; s++) {
        const std::uint32_t off = strips == 1 ? offsets : u32(offsets + 4 * s);
        const std::uint32_t len = strips == 1 ? counts : u32(counts + 4 * s);
        for (std::uint32_t k = 0; k + 4 <= len && off + k + 4 <= b.size(); k += 4) {
          float f;
          std::memcpy(&f, b.data() + off + k, 4);
          out.values.push_back(f);
        }
      }
      return out;
    }
    dir = u32(dir + 2 + 12u * static_cast<size_t>(n));
  }
  return out;
}

// The image equals the file's float plane value for value (the file's rows run along x).
void expect_same_pixels(const immagini& image, const std::string& path, float factor = 1.0f) {
  const float_plane file = read_float_tiff(path);
  ASSERT_EQ(file.values.size(), static_cast<size_t>(image.nx) * static_cast<size_t>(image.ny)) << path;
  ASSERT_EQ(std::min(file.width, file.height), static_cast<std::uint32_t>(std::min(image.nx, image.ny)));
  double largest = 0;
  for (int i = 0; i < image.nx; i++)
    for (int j = 0; j < image.ny; j++) {
      const float v = file.values[static_cast<size_t>(j) * static_cast<size_t>(image.nx) + static_cast<size_t>(i)];
      largest = std::max(largest, std::fabs(double(v)));
      EXPECT_NEAR(image.re[i][j], factor * v, 1e-6 * std::fabs(v) + 1e-30) << path << " pixel " << i << "," << j;
    }
  EXPECT_GT(largest, 0.0) << path << " holds no signal";
}

class RunOwnsSettings : public TemCommands {
 protected:
  void SetUp() override {
    TemCommands::SetUp();
    ::Application.set_main_form(form);
  }
  void TearDown() override {
    headless::set_turn_watcher(nullptr);
    ::Application.set_main_form(nullptr);
    TemCommands::TearDown();
  }
  // Runs `act` once, at the third turn of the event loop while `program` runs.
  void act_during(const std::string& program, std::function<void()> act) {
    turns_ = 0;
    acted_ = false;
    headless::set_turn_watcher([this, program, act] {
      if (os::running_program() != program || acted_) return;
      if (++turns_ < 3) return;
      acted_ = true;
      act();
    });
  }
  // Chooses the menu item as a user does; false when it was refused or could not run.
  bool choose(const std::vector<std::string>& path) {
    ui::MenuItem* item = find(form->MainMenu1->Items(), path);
    EXPECT_NE(item, nullptr) << path.back();
    return item != nullptr && item->user_click();
  }
  // Runs the menu command with the console in console.txt; returns the console.
  std::string run_logged(const std::vector<std::string>& path) {
    {
      ConsoleToFile console("console.txt");
      find(form->MainMenu1->Items(), path)->Click();
    }
    headless::set_turn_watcher(nullptr);
    return testfiles::slurp("console.txt");
  }
  int turns_ = 0;
  bool acted_ = false;
};

}  // namespace

// "1 dimensional" ticked in Parameters > scanning while a 2-D autostem runs: the run appends the
// image its program wrote; the line scan is the next run's.
TEST_F(RunOwnsSettings, ScanKindTickedDuringAnImageScanAppliesToTheNextRun) {
  long_autostem(2);
  const int before = images();
  act_during("autostem", [&] {
    mt::respond_modal<Tscannings>("scannings", [](Tscannings& s) { s.dime1_2->SetChecked(true); }, ui::mrOk);
    EXPECT_TRUE(choose({"Parameters", "scanning"}));
    EXPECT_EQ(form->param_table.get(131), 1.f);  // the dialog stored it at once
  });
  const std::string console = run_logged({"Sim_driver", "STEM", "autostem"});
  EXPECT_TRUE(acted_) << console;
  EXPECT_NE(console.find("slot 131"), std::string::npos) << console;
  EXPECT_NE(console.find("while autostem runs; the change applies to the next run\n"), std::string::npos) << console;
  ASSERT_EQ(images(), before + 1) << console;
  const immagini& added = form->archive.get_image(before);
  EXPECT_EQ(added.nx, 16);
  EXPECT_EQ(added.ny, 16);
  expect_same_pixels(added, "detected.tif");
  EXPECT_EQ(form->param_table.get(131), 1.f);  // the user's choice stands after the run
}

// "new version" unticked in Extra > Options while autostem2 runs: its result (named by the
// generation the run started with) is appended.
TEST_F(RunOwnsSettings, NewVersionUntickedDuringARunAppliesToTheNextRun) {
  long_autostem(3);
  const int before = images();
  act_during("autostem2", [&] {
    mt::respond_modal<Toptionmask>("optionmask", [](Toptionmask& o) { o.newversion->SetChecked(false); }, ui::mrOk);
    EXPECT_TRUE(choose({"Extra", "Options"}));
    EXPECT_EQ(form->options().n_version, 0);
  });
  const std::string console = run_logged({"Sim_driver", "STEM", "autostem"});
  EXPECT_TRUE(acted_) << console;
  EXPECT_NE(console.find("Options: changed while autostem2 runs; the change applies to the next run\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("not found"), std::string::npos) << console;
  ASSERT_EQ(images(), before + 1) << console;
  // The thickness series, on from the start (every 1 A), records the first of the two supercells
  // of the 11 A first: the exit face is the program's second image.
  expect_same_pixels(form->archive.get_image(before), "detected000001.tif");
  EXPECT_EQ(form->options().n_version, 0);
}

// Parameters > set > load during Sim_driver > STEM > loop, with a table of three runs per value:
// the value's image is the mean of the one run it started with, and says so in its header.
TEST_F(RunOwnsSettings, ParameterSetLoadedDuringALoopKeepsItsRunsPerValue) {
  Param_cl& P = form->param_table;
  P.set(129, 64);
  P.set(130, 64);
  P.set(1, 100);
  P.set(3, 3);
  ASSERT_EQ(P.save_file("three.par"), 0);
  P.set(3, 1);
  form->loops[0].set(1, 100, 100, 100);  // one value of the defocus, the one the table holds
  form->loops[2].set(0, 33, 200, 5.82f);
  form->loops[3].set(0, 1, 1, 1);
  form->edit_options().n_version = 2;
  act_during("stemslic", [&] {
    mt::respond_open_file("three.par");
    EXPECT_TRUE(choose({"Parameters", "set", "load"}));
    EXPECT_EQ(form->param_table.get(3), 3.f);
    mt::respond_message(ui::mrOk, "completed in");  // the loop's closing message, once it ends
  });
  const std::string console = run_logged({"Sim_driver", "STEM", "loop"});
  EXPECT_TRUE(acted_) << console;
  EXPECT_NE(console.find("slot 3"), std::string::npos) << console;
  EXPECT_NE(console.find("while stemslic runs; the change applies to the next run\n"), std::string::npos) << console;
  immagini mean;
  ASSERT_EQ(mean.read_t32("scanim1.tif"), 0) << console;
  EXPECT_FLOAT_EQ(mean.params[33], 1.f);
  EXPECT_FALSE(fs::exists("scanim2.tif"));
  // One run: the mean is the program's image itself, not three of them added.
  expect_same_pixels(mean, "detected.tif");
  EXPECT_EQ(P.get(3), 3.f);  // the loaded table stands after the loop
}

// File > Exit while a program runs is refused as the close box is; the run goes on to its result.
TEST_F(RunOwnsSettings, ExitIsRefusedWhileAProgramRuns) {
  long_autostem(2);
  const int before = images();
  act_during("autostem", [&] {
    mt::respond_message(ui::mrOk, "autostem is still running: close the window once it has ended");
    EXPECT_TRUE(choose({"File", "Exit"}));  // the command ran, and refused
  });
  const std::string console = run_logged({"Sim_driver", "STEM", "autostem"});
  EXPECT_TRUE(acted_) << console;
  ASSERT_EQ(images(), before + 1) << console;
  expect_same_pixels(form->archive.get_image(before), "detected.tif");
}

// nolt2 started from the Bloch-wave window: Sim_driver > Bloch > Read1 is refused before it
// rewrites input.inp or removes the result; the spin window's run is refused before it writes its
// probe and answers. The window's own run ends with its table.
TEST_F(RunOwnsSettings, BlochAndSpinRunsAreRefusedWhileTheBlochToolRuns) {
  testfiles::set_primitive_cubic_copper(form->crystal_cell);
  form->param_table.set(18, 200);
  form->enable_menu_item("BWcalc1");
  ASSERT_TRUE(choose({"Windows", "BWcalc"}));
  TBWcalc& w = *BWcalc;
  w.ZA1->SetText("0"), w.ZA2->SetText("0"), w.ZA3->SetText("1"), w.Nbeams->SetText("700");
  ASSERT_TRUE(choose({"Special", "Spinsim"}));
  Tspinform& spin = *spinform;
  std::string input_during, blo_during;
  act_during("nolt2", [&] {
    input_during = testfiles::slurp("input.inp");
    mt::respond_message(ui::mrOk, "Sim_driver > Bloch > Read1 cannot start while nolt2 is running: wait until it has ended");
    EXPECT_FALSE(choose({"Sim_driver", "Bloch", "Read1"}));
    EXPECT_EQ(testfiles::slurp("input.inp"), input_during);
    mt::respond_message(ui::mrOk, "simula doub cannot start while nolt2 is running: wait until it has ended");
    EXPECT_FALSE(spin.Button2->user_click());
    EXPECT_FALSE(fs::exists("probe.tif"));
    EXPECT_FALSE(fs::exists("anspin2"));
    // Reached past the button (a handler called directly): still refused before it writes anything.
    mt::respond_message(ui::mrOk, "the spin run was not started: nolt2 is still running");
    spin.Button2Click(nullptr);
    EXPECT_FALSE(fs::exists("probe.tif"));
    EXPECT_FALSE(fs::exists("anspin2"));
    mt::respond_message(ui::mrOk, "TEM cannot start while nolt2 is running: wait until it has ended");
    EXPECT_FALSE(w.Button1->user_click());
  });
  {
    ConsoleToFile console("console.txt");
    EXPECT_TRUE(w.Button1->user_click());
  }
  headless::set_turn_watcher(nullptr);
  const std::string console = testfiles::slurp("console.txt");
  EXPECT_TRUE(acted_) << console;
  EXPECT_FALSE(input_during.empty());
  EXPECT_TRUE(fs::exists("nolt2000.blo")) << console;
  EXPECT_EQ(w.BW_list->RowCount(), 701) << console;
  spin.Free();
}
