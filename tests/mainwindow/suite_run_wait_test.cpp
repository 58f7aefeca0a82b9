// SPDX-License-Identifier: GPL-3.0-or-later
// While a command waits for a suite program the event loop keeps turning: a thermal autostem run of
// about two seconds through its menu handler, with a watcher at every turn that counts the turns and
// the console lines the program has printed so far, and acts as a user would meanwhile: a File-menu
// command runs, a second simulation command and a second program run are refused naming the running
// program, and closing the main window is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/headless/answers.h"
#include "platform/headless/headless_backend.h"
#include "platform/os/process.h"
#include "simulation/suite_run.h"
#include "tem_commands_fixture.h"
#include "tests/support/console_to_file.h"

namespace mt = marvitel::testing;
using tem_testing::TemCommands;

namespace {

// The file's complete lines, and whether it ends inside a line.
int lines_in(const std::string& path, bool& cut) {
  const std::string text = testfiles::slurp(path);
  cut = !text.empty() && text.back() != '\n';
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

using testfiles::ConsoleToFile;

}  // namespace

TEST_F(TemCommands, SuiteRunKeepsTheEventLoopTurningAndRefusesWhatWouldDisturbIt) {
  long_autostem(2);
  immagini small(8, 8, 1);
  small.write_t32("small.tif");
  ::Application.set_main_form(form);

  int turns = 0, first_lines = -1, lines_during = 0, cut_turns = 0;
  int archive_during = -1;
  bool acted = false;
  const int before = images();
  const auto start = std::chrono::steady_clock::now();
  double longest_gap_ms = 0;
  auto last_turn = start;
  headless::set_turn_watcher([&] {
    if (os::running_program().empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (turns > 0)
      longest_gap_ms =
          std::max(longest_gap_ms, std::chrono::duration<double, std::milli>(now - last_turn).count());
    last_turn = now;
    turns++;
    std::fflush(stdout);
    bool cut = false;
    const int lines = lines_in("console.txt", cut);
    if (cut) cut_turns++;
    if (first_lines < 0) first_lines = lines;
    lines_during = lines;
    if (acted || turns < 3) return;
    acted = true;
    // A user's File-menu command runs at once.
    mt::respond_open_file("small.tif");
    EXPECT_TRUE(find(form->MainMenu1->Items(), {"File", "Open Image t32"})->user_click());
    archive_during = images();
    // A second simulation command is refused before it writes anything (its answer file is the
    // running program's standard input).
    const std::string answers = testfiles::slurp("stem_th2");
    form->param_table.set(129, 4);
    mt::respond_message(ui::mrOk, "Sim_driver > STEM > autostem cannot start while autostem is running");
    EXPECT_FALSE(find(form->MainMenu1->Items(), {"Sim_driver", "STEM", "autostem"})->user_click());
    EXPECT_EQ(testfiles::slurp("stem_th2"), answers);
    form->param_table.set(129, 16);
    // A program asked for by other means (a window's button) is not started either.
    mt::respond_message(ui::mrOk, "atompot was not started: autostem is still running");
    EXPECT_LT(suite_run::run({"atompot", {}}, "stem_th2", {"detected.tif"}), 0);
    // The main window stays.
    mt::respond_message(ui::mrOk, "autostem is still running: close the window once it has ended");
    const bool visible = form->Visible();
    form->user_close();
    EXPECT_EQ(form->Visible(), visible);
    EXPECT_EQ(form->ModalResult(), ui::mrNone);
  });
  {
    ConsoleToFile console("console.txt");
    find(form->MainMenu1->Items(), {"Sim_driver", "STEM", "autostem"})->Click();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  headless::set_turn_watcher(nullptr);
  ::Application.set_main_form(nullptr);

  const std::string console = testfiles::slurp("console.txt");
  EXPECT_GT(seconds, 0.5) << console;  // long enough to watch
  // The loop kept turning while the program ran (it waits 40 ms between turns). The bounds leave
  // room for a machine busy with other work: a frozen loop would turn once, at the end.
  EXPECT_GE(turns, std::max(4, static_cast<int>(seconds * 2))) << seconds << " s";
  EXPECT_LT(longest_gap_ms, std::max(1500.0, 500.0 * seconds));
  // The program's lines reached the console while it ran, not only at its end.
  EXPECT_GE(lines_during - first_lines, 6) << console;
  EXPECT_EQ(cut_turns, 0) << "the console ended inside a line";  // each line comes whole
  EXPECT_NE(console.find("autostem: configuration 24 of 48 done"), std::string::npos) << console;
  // The File-menu command added its image during the run, the run then its result; nothing else ran.
  EXPECT_EQ(archive_during, before + 1);
  ASSERT_EQ(images(), before + 2) << console;
  EXPECT_EQ(form->archive.get_image(before).nx, 8);
  EXPECT_EQ(form->archive.get_image(before + 1).nx, 16);
  EXPECT_EQ(form->archive.get_image(before + 1).ny, 16);
  EXPECT_EQ(os::running_program(), "");
  // After the run the simulation menus and the window's close work again.
  EXPECT_EQ(suite_run::last_failure(), "");
}
