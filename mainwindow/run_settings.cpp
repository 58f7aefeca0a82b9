// SPDX-License-Identifier: GPL-3.0-or-later
// Settings kept for the command that waits for a program; the user's changes made meanwhile are
// held back until the command ends.
#include "mainwindow/run_settings.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace {

run_settings* watching = nullptr;

// Bit for bit: a slot holding NaN is not changed by being read.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same(const waller_cl& a, const waller_cl& b) {
  for (int z = 1; z < waller_cl::table_size; z++)
    if (std::bit_cast<std::uint64_t>(a.get(z)) != std::bit_cast<std::uint64_t>(b.get(z))) return false;
  return true;
}

bool same(const loop_cl& a, const loop_cl& b) {
  float af, at, as, bf, bt, bs;
  a.get_range(af, at, as);
  b.get_range(bf, bt, bs);
  return a.get_kind() == b.get_kind() && same(af, bf) && same(at, bt) && same(as, bs);
}

// "slot 131 (label)" with the label's padding dropped.
std::string slot_name(const Param_cl& p, int slot) {
  char label[16] = "";
  p.get_label(slot, label);
  std::string text = label;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return "slot " + std::to_string(slot) + (text.empty() ? "" : " (" + text + ")");
}

}  // namespace

run_settings::run_settings(Param_cl& params, option_block& options, loop_cl* loops, waller_cl& waller)
    : params_(params), options_(options), loops_(loops), waller_(waller) {
  watching = this;
  os::set_run_watcher({[this] { started(); }, [this] { turned(); }, [this] { ended(); }});
}

run_settings::~run_settings() {
  if (watching != this) return;
  watching = nullptr;
  os::set_run_watcher({});
}

run_settings::command::command(run_settings& settings) : settings_(settings) { settings_.depth_++; }

run_settings::command::~command() {
  if (--settings_.depth_ == 0) settings_.apply_pending();
}

run_settings::values run_settings::live() const {
  values v{params_, options_, {}, waller_};
  for (int k = 0; k < n_loops; k++) v.loops[k] = loops_[k];
  return v;
}

void run_settings::restore(const values& v) {
  params_ = v.params;
  options_ = v.options;
  for (int k = 0; k < n_loops; k++) loops_[k] = v.loops[k];
  waller_.copy(v.waller);
}

// The program starts: the command's settings are kept; the windows show the user's changes held
// back from earlier waits of the same command.
void run_settings::started() {
  if (depth_ == 0) return;
  waiting_ = true;
  run_ = live();
  for (const auto& [slot, value] : pending_params_) params_.set(slot, value);
  if (pending_options_) options_ = *pending_options_;
  for (const auto& [k, loop] : pending_loops_) loops_[k] = loop;
  if (pending_waller_) waller_.copy(*pending_waller_);
  shown_ = live();
}

// After a turn of the event loop: one line for what the user changed in it.
void run_settings::turned() {
  if (!waiting_) return;
  const std::string& program = os::running_program();
  std::vector<int> slots;
  for (int s = 0; s < Param_cl::n_slots; s++)
    if (!same(params_.get(s), shown_->params.get(s))) slots.push_back(s);
  if (slots.size() == 1) {
    std::printf("Parameters: %s set to %g while %s runs; the change applies to the next run\n",
                slot_name(params_, slots[0]).c_str(), params_.get(slots[0]), program.c_str());
  } else if (!slots.empty()) {
    std::string list;
    for (size_t i = 0; i < slots.size() && i < 8; i++) list += (i > 0 ? ", " : "") + std::to_string(slots[i]);
    if (slots.size() > 8) list += ", ...";
    std::printf("Parameters: %zu slots (%s) changed while %s runs; the change applies to the next run\n",
                slots.size(), list.c_str(), program.c_str());
  }
  if (!(options_ == shown_->options))
    std::printf("Options: changed while %s runs; the change applies to the next run\n", program.c_str());
  for (int k = 0; k < n_loops; k++)
    if (!same(loops_[k], shown_->loops[k]))
      std::printf("Parameters: loop %d changed while %s runs; the change applies to the next run\n", k + 1,
                  program.c_str());
  if (!same(waller_, shown_->waller))
    std::printf("Parameters: the Debye-Waller table changed while %s runs; the change applies to the next run\n",
                program.c_str());
  std::fflush(stdout);
  shown_ = live();
}

// The program has ended: what differs from the command's settings is held back, and the command
// goes on with its own.
void run_settings::ended() {
  if (!waiting_) return;
  waiting_ = false;
  turned();
  for (int s = 0; s < Param_cl::n_slots; s++) {
    if (same(params_.get(s), run_->params.get(s)))
      pending_params_.erase(s);
    else
      pending_params_[s] = params_.get(s);
  }
  if (options_ == run_->options)
    pending_options_.reset();
  else
    pending_options_ = options_;
  for (int k = 0; k < n_loops; k++) {
    if (same(loops_[k], run_->loops[k]))
      pending_loops_.erase(k);
    else
      pending_loops_[k] = loops_[k];
  }
  if (same(waller_, run_->waller))
    pending_waller_.reset();
  else
    pending_waller_ = waller_;
  restore(*run_);
}

void run_settings::apply_pending() {
  for (const auto& [slot, value] : pending_params_) params_.set(slot, value);
  if (pending_options_) options_ = *pending_options_;
  for (const auto& [k, loop] : pending_loops_) loops_[k] = loop;
  if (pending_waller_) waller_.copy(*pending_waller_);
  pending_params_.clear();
  pending_waller_.reset();
  pending_options_.reset();
  pending_loops_.clear();
}
