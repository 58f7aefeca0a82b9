// SPDX-License-Identifier: GPL-3.0-or-later
// The settings a command's programs run with. While a program runs the windows stay usable and
// the user may change the parameter table, the options, the loops or the Debye-Waller table; such a
// change applies to the
// next run. The command that waits reads after each wait what it had before it (the program
// generation, the scan kind, the runs per value, every slot its answer files and its reading of
// the result use), and the user's changes come back when the command ends. Each change is told on
// the console at the turn it is made, in one line ending "applies to the next run".
#pragma once

#include <map>
#include <optional>

#include "mainwindow/option_block.h"
#include "simulation/loop_cl.h"
#include "simulation/param_cl.h"
#include "simulation/waller_cl.h"

class run_settings {
 public:
  static constexpr int n_loops = 4;
  // Watches the waits of run_program (os::set_run_watcher) for the given settings, until destroyed.
  run_settings(Param_cl& params, option_block& options, loop_cl* loops, waller_cl& waller);
  ~run_settings();
  run_settings(const run_settings&) = delete;
  run_settings& operator=(const run_settings&) = delete;

  // Held by a command that starts programs for its whole length (holds nest; the outermost one
  // counts). Outside a held command a wait keeps nothing back.
  class command {
   public:
    explicit command(run_settings& settings);
    ~command();
    command(const command&) = delete;
    command& operator=(const command&) = delete;

   private:
    run_settings& settings_;
  };

 private:
  struct values {
    Param_cl params;
    option_block options;
    loop_cl loops[n_loops];
    waller_cl waller;
  };
  values live() const;
  void restore(const values& v);
  void started();
  void turned();
  void ended();
  void apply_pending();

  Param_cl& params_;
  option_block& options_;
  loop_cl* loops_;
  waller_cl& waller_;
  int depth_ = 0;
  bool waiting_ = false;
  std::optional<values> run_;    // what the command had when its program started
  std::optional<values> shown_;  // what the windows held at the last turn of the wait
  std::map<int, float> pending_params_;
  std::optional<option_block> pending_options_;
  std::map<int, loop_cl> pending_loops_;
  std::optional<waller_cl> pending_waller_;
};
